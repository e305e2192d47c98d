// The built-in Russian table, the table parser's handling of bad input, and the check that
// every key the sources hand to the lookup has a Russian value.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/MeasureUnitTables.h"
#include "base/ResourceFile.h"
#include "base/ResourceRegistry.h"
#include "base/TextCodec.h"
#include "common/TestEnv.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "shell/LangModule.h"
#include "SourceTree.h"

namespace fs = std::filesystem;

namespace {

TLangModule::TSetup RussianSetup(const std::string& table = "Translation_RU") {
  TLangModule::TSetup setup;
  setup.TableResource = table;
  return setup;
}

std::string Utf16Be(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return bytes;
}
const std::string kBom("\xFE\xFF", 2);

bool HasCyrillicLetter(const std::string& utf8) {
  for (char16_t u : Utf8ToUtf16(utf8)) {
    if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451) return true;
  }
  return false;
}

bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

size_t Utf16Length(const std::string& utf8) { return Utf8ToUtf16(utf8).size(); }

// The keys the program needs, kept beside the tests: the user-interface texts and the unit
// texts of the tables.
std::vector<std::string> RequiredKeys() {
  TResourceFile file("RequiredTranslationKeys.txt");
  std::vector<std::string> keys;
  std::string line;
  while (file.ReadLine(line) > 0) keys.push_back(line);
  return keys;
}

TEST(Translation, TheShippedTableHasEveryKeyOnceWithARussianValue) {
  const TLangModule lang(RussianSetup());
  const std::vector<std::string>& keys = lang.Keys();
  ASSERT_FALSE(keys.empty()) << "the resource Translation_RU is not built in";
  // Texts that read the same in Russian.
  const std::set<std::string> sameInRussian = {"°"};
  // Units go on the keypad's unit buttons and into seven-character unit fields.
  const std::set<std::string> units = {"GHz", "MHz", "kHz", "Hz", "s", "ms", "us", "ns", "ps", "m", "cm",
                                       "mm",  "mi",  "ft",  "in", "dB", "dB/m", "dBm", "mW", "H", "mH", "uH",
                                       "nH",  "pH",  "F",   "mF", "uF", "nF", "pF", "°", "Ohm", "S"};
  std::set<std::string> seen;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    const std::string& value = lang.Values()[i];
    EXPECT_TRUE(seen.insert(key).second) << "\"" << key << "\" occurs twice";
    // A key of blanks and signs alone (a file name before its reason) has no word to translate.
    const bool hasLetter = std::any_of(key.begin(), key.end(), IsLatinLetter);
    if (!sameInRussian.count(key) && hasLetter) {
      EXPECT_TRUE(HasCyrillicLetter(value)) << key << " = " << value;
    }
    // Captions have room for 31 characters; messages (long keys, or keys with blanks to fill
    // in) go into boxes that wrap, and their blanks stay for the program to fill.
    const bool message = Utf16Length(key) > 27 || key.find("%1") != std::string::npos;
    if (!message) {
      EXPECT_LE(Utf16Length(value), units.count(key) ? 7u : 31u) << key << " = " << value;
    }
    for (const char* blank : {"%1", "%2", "%3"}) {
      EXPECT_EQ(key.find(blank) == std::string::npos, value.find(blank) == std::string::npos) << key << " = " << value;
    }
  }
  const std::vector<std::string> required = RequiredKeys();
  ASSERT_GE(required.size(), 421u);
  for (const std::string& key : required) EXPECT_TRUE(seen.count(key)) << "no Russian value for \"" << key << "\"";
  for (const std::string& unit : units) EXPECT_TRUE(seen.count(unit)) << unit;
}

TEST(Translation, TellingRowsOfTheShippedTable) {
  const TLangModule lang(RussianSetup());
  const struct {
    const char* key;
    const char* value;
  } rows[] = {
      {"Measurement", "Тип измерения"},
      {"Not Ready", "Не готов"},
      {"System Cal Failure", "Сбой заводской калибровки"},
      {"ON", "Вкл."},
      {"Hold", "Стоп"},
      {"GHz", "ГГц"},
      {"MHz", "МГц"},
      {"kHz", "кГц"},
      {"Hz", "Гц"},
      {"dB", "дБ"},
      {"°", "°"},
  };
  for (const auto& row : rows) EXPECT_EQ(lang.Translate(row.key), row.value) << row.key;
}

TEST(Translation, UnitTablesFilledThroughTheModuleHoldRussianTexts) {
  const TLangModule lang(RussianSetup());
  const TMeasureUnitTables tables([&lang](const std::string& s) { return lang.Translate(s); });
  std::vector<std::string> frequency;
  for (const TMeasureUnit& u : tables.OfKind(ukFrequency)) frequency.push_back(u.Text);
  EXPECT_EQ(frequency, (std::vector<std::string>{"ГГц", "МГц", "кГц", "Гц"}));
  double value = 2.4e9;
  unsigned index = 0;
  EXPECT_EQ(FormatWithUnit(value, index, tables.OfKind(ukFrequency)), "2.4 ГГц");
  // Every translated unit fits its field uncut.
  for (int kind = 0; kind < TMeasureUnitTables::TableCount; ++kind) {
    const TMeasureUnitTables english;
    for (size_t i = 0; i < tables.OfKind(kind).size(); ++i) {
      EXPECT_EQ(tables.OfKind(kind)[i].Text, lang.Translate(english.OfKind(kind)[i].Text)) << kind << " " << i;
    }
  }
}

TEST(Translation, BadLinesAreSkippedAndGoodOnesKept) {
  const std::u16string lines[] = {
      u"\"Alpha\"=\"Альфа\"",
      u"\"Alpha\"=\"Другая\"",          // duplicate: the first value is used
      u"\"Beta\" \"Бета\"",             // no '='
      u"Gamma=Гамма",                   // no quotes
      u"\"Delta\"=\"Дельта",            // no closing quote
      u"Delta\"=\"Дельта\"",            // no opening quote
      u"\"Epsilon\"=\"\"",              // empty value
      u"\"\"=\"Пусто\"",                // empty key
      u"\"=\"",                         // the quotes around '=' are the outer ones
      u"\"\"",
      u"\"",
      u"=",
      u"\"a=b\"=\"x\"",                 // the first '=' is not between quotes
      u"\"Zeta\" = \"Зета\"",           // blanks around '='
      u"\"Eta\"=\"Э\tта\"",             // a control character
      u"\"Theta\"=\"\xD800\"",          // a broken surrogate pair
      u"\xFEFF",                        // a stray byte-order mark makes an empty line
      u"\"Iota\"=\"Йота \"=\" и \"\"",  // quotes and '=' inside the value are the value's
      u"\"Omega\"=\"Омега\"",
  };
  std::u16string text;
  for (const std::u16string& line : lines) text += line + u"\r\n\r\n";
  RegisterResourceCopy("TranslationTest_Bad", kBom + Utf16Be(text));
  const TLangModule lang(RussianSetup("TranslationTest_Bad"));
  EXPECT_EQ(lang.Keys(), (std::vector<std::string>{"Alpha", "Alpha", "Iota", "Omega"}));
  EXPECT_EQ(lang.Translate("Alpha"), "Альфа");
  EXPECT_EQ(lang.Translate("Iota"), "Йота \"=\" и \"");
  EXPECT_EQ(lang.Translate("Omega"), "Омега");
  for (const char* english : {"Beta", "Gamma", "Delta", "Epsilon", "", "a=b", "Zeta", "Eta", "Theta"}) {
    EXPECT_EQ(lang.Translate(english), english);
  }
}

TEST(Translation, CutAndEmptyResources) {
  const std::string good = Utf16Be(u"\"Alpha\"=\"Альфа\"\r\n\"Omega\"=\"Омега\"");
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"cut inside the last unit", kBom + good + "\x04", {"Alpha", "Omega"}},
      {"cut inside the last line", kBom + good.substr(0, good.size() - 4) + "\x04", {"Alpha"}},
      {"no byte-order mark", good, {"Alpha", "Omega"}},
      {"a byte-order mark alone", kBom, {}},
      {"half a byte-order mark", kBom.substr(0, 1), {}},
      {"empty", "", {}},
      {"starts with a line break", kBom + Utf16Be(u"\r\n") + good, {"Alpha", "Omega"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "TranslationTest_Cut" + std::to_string(n++);
    RegisterResourceCopy(name, c.bytes);
    const TLangModule lang(RussianSetup(name));
    EXPECT_EQ(lang.Keys(), c.keys) << c.what;
  }
}

TEST(Translation, RandomBytesLoseNoGoodLine) {
  std::mt19937 random(20240611);
  std::string bytes(1 << 20, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  bytes += Utf16Be(u"\r\n\"Alpha\"=\"Альфа\"\r\n");
  RegisterResourceCopy("TranslationTest_Random", bytes);
  const TLangModule lang(RussianSetup("TranslationTest_Random"));
  EXPECT_EQ(lang.Translate("Alpha"), "Альфа");
  ASSERT_EQ(lang.Keys().size(), lang.Values().size());
  for (size_t i = 0; i < lang.Keys().size(); ++i) {
    EXPECT_FALSE(lang.Keys()[i].empty());
    EXPECT_FALSE(lang.Values()[i].empty());
    EXPECT_TRUE(IsValidUtf8(lang.Keys()[i]) && IsValidUtf8(lang.Values()[i]));
  }
}

// Runs the key check on a small source tree of its own; gives the exit code and the output.
int RunKeyCheck(const fs::path& top, const fs::path& table, std::string& output) {
  const std::string command = "/usr/bin/python3 '" TERVAN_SOURCE_DIR "/tools/check_translations.py' '" +
                              top.string() + "' '" + table.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[512];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The check's output names each of found and none of passed.
void ExpectReported(const std::string& output, std::initializer_list<const char*> found,
                    std::initializer_list<const char*> passed) {
  for (const char* text : found) EXPECT_NE(output.find(text), std::string::npos) << text << " not found in\n" << output;
  for (const char* text : passed) EXPECT_EQ(output.find(text), std::string::npos) << text << " reported in\n" << output;
}

TEST(Translation, TheKeyCheckFailsOnAKeyWithoutARussianValue) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path top = testenv::Root() / "keycheck";
  fs::remove_all(top);
  fs::create_directories(top / "dialogs");
  fs::create_directories(top / "tests" / "dialogs");
  std::ofstream(top / "dialogs" / "SomeDialog.cpp")
      << "void f() {\n"
         "  Caption(LangModule->Translate(\"Known\"));\n"
         "  Caption(TranslateText( \"Say \\\"Hi\\\"\" ));\n"
         "  // Translate(\"In a comment\") is no call\n"
         "  /* TranslateAnsi(\"Nor here\") */\n"
         "  const char* key = TranslationKey(\"Marked\");\n"
         "  Caption(Translate(name));\n"
         "}\n";
  // Tests may look up texts that are no keys.
  std::ofstream(top / "tests" / "dialogs" / "SomeDialogTest.cpp") << "Translate(\"Not a key\");\n";
  const fs::path table = top / "table.txt";
  std::ofstream(table) << "# note\n\"Known\"=\"Известно\"\n\"Say \"Hi\"\"=\"Скажи\"\n";

  std::string output;
  EXPECT_EQ(RunKeyCheck(top, table, output), 1) << output;
  EXPECT_NE(output.find("dialogs/SomeDialog.cpp:6: \"Marked\""), std::string::npos) << output;
  EXPECT_EQ(output.find("Known"), std::string::npos) << output;
  EXPECT_EQ(output.find("comment"), std::string::npos) << output;
  EXPECT_EQ(output.find("Nor here"), std::string::npos) << output;
  EXPECT_EQ(output.find("Not a key"), std::string::npos) << output;

  std::ofstream(table, std::ios::app) << "\"Marked\"=\"Отмечено\"\n";
  EXPECT_EQ(RunKeyCheck(top, table, output), 0) << output;

  std::ofstream(table, std::ios::trunc) << "\"Known\"=\"\"\n\"Say \"Hi\"\"=\"Скажи\"\n\"Marked\"=\"Отмечено\"\n";
  EXPECT_EQ(RunKeyCheck(top, table, output), 1) << "an empty value is no value";
  fs::remove_all(top);
}

// English texts that reach a message box, a caption, a status label or a failure shown on
// the screen without the lookup are found; looked-up, kept and automation texts are not.
TEST(Translation, TheCheckFindsTextsShownWithoutTheLookup) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path top = testenv::Root() / "bypasscheck";
  fs::remove_all(top);
  fs::create_directories(top / "widgets");
  fs::create_directories(top / "automation");
  std::ofstream(top / "widgets" / "Shown.cpp")
      << "void f(const std::string& typed) {\n"
         "  ui::MessageBox::Get().Show(\"File not found: \" + typed);\n"
         "  ui::MessageBox::Get().Show(TranslateFormat(\"Known %1\", {typed}));\n"
         "  ui::MessageBox::Get().Ask(TranslateText(\"Known\"), \"Some Title\",\n"
         "                            ui::MessageBox::Buttons::Ok);\n"
         "  ui::MessageBox::Get().Ask(typed + \" already exist.\\n\\r\" + \"Do you want to replace it?\", \"\",\n"
         "                            ui::MessageBox::Buttons::YesNo);\n"
         "  lbStatus->SetCaption(\"Loading\" + Suffix(\"x\"));\n"
         "  lbSweep->SetCaption(FormatNumberWithUnit(4, TranslateText(\"ms\"), 0) + \" %\");\n"
         "  MakeButton(this, \"btOk\", TranslateText(\"Known\"));\n"
         "  MakeButton(this, \"btBack\", \"Back\");\n"
         "  // ui::MessageBox::Get().Show(\"In a comment\");\n"
         "  throw EAbort(\"Bad value\", 224);\n"
         "}\n"
         "void g() { throw EAbort(\"The state is damaged\"); }\n"
         "void h() { throw AbortWith(\"Known\", {}); }\n";
  // The automation layer's texts go to clients, which parse them in English.
  std::ofstream(top / "automation" / "Node.cpp") << "void f() { throw EAbort(\"Query only\"); }\n";
  const fs::path table = top / "table.txt";
  std::ofstream(table) << "\"Known\"=\"Известно\"\n\"Known %1\"=\"Известно %1\"\n\"ms\"=\"мс\"\n";

  std::string output;
  EXPECT_EQ(RunKeyCheck(top, table, output), 1) << output;
  ExpectReported(output,
                 {"widgets/Shown.cpp:2: \"File not found: \"", "widgets/Shown.cpp:4: \"Some Title\"",
                  "widgets/Shown.cpp:8: \"Loading\"", "widgets/Shown.cpp:11: \"Back\"",
                  "widgets/Shown.cpp:15: \"The state is damaged\""},
                 {"Known", "already exist", "replace it", "\"x\"", "btOk", "btBack", "%", "In a comment", "Bad value",
                  "Query only"});

  // Through the lookup, every one of them passes.
  std::ofstream(top / "widgets" / "Shown.cpp", std::ios::trunc)
      << "void f(const std::string& typed) {\n"
         "  ui::MessageBox::Get().Show(TranslateFormat(\"Known %1\", {typed}));\n"
         "  lbStatus->SetCaption(TranslateText(\"Known\"));\n"
         "}\n";
  EXPECT_EQ(RunKeyCheck(top, table, output), 0) << output;
  fs::remove_all(top);
}

// A reason the program holds in English for the SCPI clients (a failure's what(), a file
// result's message, a reason's English form) put into a shown text or into a blank of a
// translated message is found; the reason's shown form and the failure itself as a value pass.
TEST(Translation, RussianMessagesCheckFindsEnglishReasonsInShownTexts) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path top = testenv::Root() / "reasoncheck";
  fs::remove_all(top);
  const std::pair<const char*, const char*> files[] = {
      {"dialogs/Reasons.cpp",
       "void f(const std::exception& e, const platform::FileResult& r, const TReason& why) {\n"
       "  ui::MessageBox::Get().Show(e.what());\n"
       "  ui::MessageBox::Get().Show(TranslateFormat(\"Known %1\", {r.message}));\n"
       "  throw AbortWith(\"Known %1\", {why.English});\n"
       "  ui::Application::Report(TranslateText(\"Known\") + \": \" + e.what());\n"
       "  ui::MessageBox::Get().Show(ReasonOf(e).OnScreen());\n"
       "  throw AbortWith(\"Known %1\", {e});\n"
       "  ui::MessageBox::Get().Show(TranslateFormat(\"Known %1\", {FileReason(r).OnScreen()}));\n"
       "}\n"},
      // What goes to the clients stays English.
      {"automation/Node.cpp", "void f(const std::exception& e) { throw EAbort(e.what(), 200); }\n"},
      {"table.txt", "\"Known\"=\"Известно\"\n\"Known %1\"=\"Известно %1\"\n"}};
  for (const auto& [name, text] : files) {
    fs::create_directories((top / name).parent_path());
    std::ofstream(top / name) << text;
  }
  std::string output;
  EXPECT_EQ(RunKeyCheck(top, top / "table.txt", output), 1) << output;
  ExpectReported(output,
                 {"dialogs/Reasons.cpp:2: \"e.what()\"", "dialogs/Reasons.cpp:3: \"r.message\"",
                  "dialogs/Reasons.cpp:4: \"why.English\"", "dialogs/Reasons.cpp:5: \"e.what()\""},
                 {"Reasons.cpp:6", "Reasons.cpp:7", "Reasons.cpp:8", "Node.cpp"});
  fs::remove_all(top);
}

// Every refusal of the file layer reads in Russian on the screen, the file's name kept, and
// stays as it was in English.
TEST(Translation, RussianMessagesForEveryFileRefusal) {
  TLangModule lang(RussianSetup());
  TScopedServices services;
  services->LangModule = &lang;
  const fs::path dir = testenv::Root() / "filereasons";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "small") << std::string(100, 'x');
  std::ofstream(dir / "large").close();
  fs::resize_file(dir / "large", 3u << 20);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string bytes;
  const platform::FileResult results[] = {
      platform::AtomicFile::read((dir / "missing").string(), bytes),
      platform::AtomicFile::read((dir / "small" / "inside").string(), bytes),
      platform::AtomicFile::read((dir / "folder").string(), bytes),
      platform::AtomicFile::read((dir / "pipe").string(), bytes),
      platform::AtomicFile::read((dir / "small").string(), bytes, 10),
      platform::AtomicFile::read((dir / "large").string(), bytes, 1u << 20),
      platform::AtomicFile::write((dir / "folder").string(), "x"),
      platform::AtomicFile::write("", "x"),
      platform::AtomicFile::write((dir / "nowhere" / "x").string(), "x"),
      platform::AtomicFile::remove((dir / "folder").string()),
  };
  for (const platform::FileResult& result : results) {
    ASSERT_FALSE(result.ok);
    const TReason reason = FileReason(result);
    EXPECT_EQ(reason.English, result.message);
    std::string own = reason.OnScreen();
    const size_t open = own.find("«");
    const size_t close = own.find("»");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << own;
    own.erase(open, close - open);
    EXPECT_TRUE(HasCyrillicLetter(own)) << reason.OnScreen();
    EXPECT_FALSE(std::any_of(own.begin(), own.end(), IsLatinLetter)) << reason.OnScreen();
  }
  fs::remove_all(dir);
}

}  // namespace
