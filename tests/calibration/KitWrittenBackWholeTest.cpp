// A kit file the program writes at its end over the one it read holds the run's change in the
// line of the changed key and every other byte as it was: the user's comments, keys no reader
// of the program knows, the spelling of untouched values, the line ends and the encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/TextCodec.h"
#include "calibration/CalKitsModule.h"
#include "calibration/KitTestSupport.h"
#include "common/FileBytes.h"

namespace {

namespace fs = std::filesystem;
using kittest::KitTest;
using kittest::TestFolder;

class KitFile : public KitTest {};

// The kit at position 3 ("07RX22B-310 -F-") as a user keeps it: measured values spelled as an
// older program wrote them, comments, a key of the lab's own, blanks around an '='.
std::string HandKit(const std::string& name, bool comments, bool touchstoneKeys) {
  std::string text;
  if (comments) text += "; my kit, measured 2026-03\n";
  if (!name.empty()) text += "[CalKit]\nName=" + name + "\n";
  const char* sections[] = {"Short", "Open", "Load", "Thru"};
  const char* names[] = {"Short -F-", "Open -F-", "Load", "Thru"};
  const char* delays[] = {"5.0368E-11", "4.1095E-11", "0", "0"};
  for (int i = 0; i < 4; ++i) {
    if (comments && i == 1) text += "; open std from lab\n";
    text += std::string("[") + sections[i] + "]\nName=" + names[i] + "\n";
    if (comments && i == 1) text += "Serial=A123\n";
    text += i == 1 ? "C0 = 8.5E-14\n" : "C0=0\n";
    text += "C1=0\nC2=0\nC3=0\nL0=0\nL1=0\nL2=0\nL3=0\n";
    text += std::string("OffsetDelay=") + delays[i] + "\nOffsetZ0=50\nOffsetLoss=0\nUseDatabaseStd=0\n";
    if (touchstoneKeys) text += "TouchstoneFile=\n";
    text += "\n";
  }
  return text;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Utf16BE(const std::string& utf8) {
  std::string out = EncodeUtf16LE(utf8, true);
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

// ASCII and the Cyrillic letters, as a Windows editor saves them in its 8-bit code page.
std::string Cp1251(const std::string& utf8) {
  std::string out;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u == 0x401 || u == 0x451 || u == 0x2116) {  // Ё ё №, apart from the alphabet
      out += static_cast<char>(u == 0x401 ? 0xA8 : u == 0x451 ? 0xB8 : 0xB9);
    } else {
      EXPECT_TRUE(u >= 0x410 && u <= 0x44F) << "no such letter in the test's code page";
      out += static_cast<char>(0xC0 + (u - 0x410));
    }
  }
  return out;
}

TEST_F(KitFile, KitWrittenBackWhole) {
  using Encode = std::function<std::string(const std::string& utf8)>;
  const Encode utf16LE = [](const std::string& t) { return EncodeUtf16LE(t, true); };
  const Encode crlfUtf8Marked = [](const std::string& t) { return "\xEF\xBB\xBF" + WithCrLf(t); };
  struct Case {
    const char* what;
    std::string text;       // the file as UTF-8; empty: the program writes it in a run of its own
    Encode encode;          // the text as the file's bytes
    std::string changedLine;  // the line the change rewrites
    std::vector<std::pair<std::string, std::string>> also;  // further lines as they change
    std::string appended = {};                               // lines added at the end
    // Names given instead of the delay's change: the kit's and its Open standard's.
    std::string kitName = {}, openName = {};
  };
  const std::string newDelay = "OffsetDelay=4.2e-11";
  const std::string handDelay = "OffsetDelay=4.1095E-11";
  const std::vector<Case> cases = {
      {"the program's own kit file", "", utf16LE, "OffsetDelay=4.1095e-11", {}},
      {"hand-edited, UTF-8 with its mark, CR LF", HandKit("Набор лаб", true, true), crlfUtf8Marked, handDelay, {}},
      {"hand-edited, UTF-8, LF", HandKit("Набор лаб", true, true), [](const std::string& t) { return t; }, handDelay, {}},
      {"hand-edited, Windows-1251, CR LF", HandKit("Набор лаб", true, true),
       [](const std::string& t) { return Cp1251(WithCrLf(t)); }, handDelay, {}},
      {"hand-edited, UTF-16 LE with its mark, CR LF", HandKit("Набор лаб", true, true),
       [](const std::string& t) { return EncodeUtf16LE(WithCrLf(t), true); }, handDelay, {}},
      {"hand-edited, UTF-16 BE with its mark, LF", HandKit("Набор лаб", true, true), Utf16BE, handDelay, {}},
      // The keys the file lacks are read as the values they had at the read again: none is
      // added to a standard or a kit the run did not change.
      {"an older kit without the Touchstone keys", HandKit("Old kit", false, false),
       [](const std::string& t) { return t; }, handDelay, {}},
      {"a kit without its name", HandKit("", true, true), crlfUtf8Marked, handDelay, {}},
      {"hand-edited, Windows-1251, CR LF, kit and standard renamed in Cyrillic", HandKit("Набор лаб", true, true),
       [](const std::string& t) { return Cp1251(WithCrLf(t)); }, "Name=Набор лаб",
       {{"Name=Open -F-", "Name=Открытый Ёё №2"}}, {}, "Новый кит", "Открытый Ёё №2"},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string folder = TestFolder("kits" + std::to_string(n));
    const std::string path = folder + "/CalKit03.dat";
    std::string text = c.text;
    if (text.empty()) {
      // A run that renames the kit leaves its file as the program writes it.
      {
        TCalKitsModule first(folder);
        first.GetKits().GetItem(2)->SetName("Bench kit");
      }
      const std::string bytes = testenv::ReadBytes(path);
      ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
      text = DecodeUtf16Bytes(std::string_view(bytes).substr(2), false);
      ASSERT_EQ(c.encode(text), bytes);
    } else {
      testenv::WriteBytes(path, c.encode(text));
    }
    std::string expected = text;
    ASSERT_EQ(expected.find(c.changedLine), expected.rfind(c.changedLine)) << "the changed line is not one";
    ASSERT_NE(expected.find(c.changedLine), std::string::npos);
    expected.replace(expected.find(c.changedLine), c.changedLine.size(), c.kitName.empty() ? newDelay : "Name=" + c.kitName);
    for (const auto& [from, to] : c.also) {
      for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
        expected.replace(at, from.size(), to);
    }
    expected += c.appended;

    std::vector<std::string> said;
    {
      TCalKitsModule run(folder);
      EXPECT_TRUE(run.TakeNotes().empty());
      run.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
      TCalKit& kit = *run.GetKits().GetItem(2);
      if (c.kitName.empty()) {
        kit.GetStandard(1)->SetOffset(0, 4.2e-11);
      } else {
        kit.GetStandard(1)->Name = c.openName;
        kit.SetName(c.kitName);
      }
    }
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(testenv::ReadBytes(path), c.encode(expected));

    // And the program reads it back with the change.
    TCalKitsModule again(folder);
    EXPECT_TRUE(again.TakeNotes().empty());
    const TCalKit& read = *again.GetKits().GetItem(2);
    if (c.kitName.empty()) {
      EXPECT_EQ(read.GetStandard(1)->GetOffsetDelay(), 4.2e-11);
    } else {
      EXPECT_EQ(read.Name, c.kitName);
      EXPECT_EQ(read.GetStandard(1)->Name, c.openName);
    }
  }

  // A name a Windows-1251 file cannot hold (a letter of another script, a sign beyond its
  // table): the file is left as it is, and said.
  for (const std::string name : {"Набор 2 ✓", "Набор 套件", "Kit \xF0\x9F\x94\xA7"}) {
    SCOPED_TRACE(name);
    const std::string folder = TestFolder("kits-cp1251-" + std::to_string(name.size()));
    const std::string path = folder + "/CalKit03.dat";
    const std::string bytes = Cp1251(HandKit("Набор лаб", true, true));
    testenv::WriteBytes(path, bytes);
    std::vector<std::string> said;
    {
      TCalKitsModule run(folder);
      run.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
      run.GetKits().GetItem(2)->SetName(name);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot take this run's changes to the kit \"" + name + "\""), std::string::npos) << said[0];
    EXPECT_EQ(testenv::ReadBytes(path), bytes);
  }
}

}  // namespace
