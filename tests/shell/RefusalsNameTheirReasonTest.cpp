// A refused file is refused for what is really wrong with it, in the one wording every reader
// uses ("The <kind> "<path>" is refused: <why>; nothing was changed"), in English and in the
// built-in Russian table: a Touchstone file in UTF-16 or with CR alone at its line ends, a kit
// or limit line file that holds none, a file that is a loop of links or a folder, a keyword named
// as the format spells it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "calibration/CalKit.h"
#include "calibration/CalStd.h"
#include "calibration/Calibr.h"
#include "common/TestEnv.h"
#include "model/FileReadContract.h"
#include "model/ClientLoad.h"
#include "model/FixtParam.h"
#include "base/ProgramPaths.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "platform/SettingsStore.h"
#include "traces/LimitLine.h"
#include "shell/LangModule.h"

namespace {
// A namespace of its own: the test programs are built as unity sources.
namespace refusals {

namespace fs = std::filesystem;

fs::path Folder() {
  const fs::path dir = testenv::Root() / "refusals";
  fs::create_directories(dir);
  return dir;
}

std::string Write(const std::string& name, const std::string& bytes) {
  const fs::path path = Folder() / name;
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// A link that points at itself: every open of it ends in a loop of links.
std::string LinkLoop(const std::string& name) {
  const fs::path path = Folder() / name;
  fs::remove(path);
  fs::create_symlink(path.filename(), path);
  return path.string();
}

// Text as UTF-16, little-endian with its byte-order mark, as some tools save it.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

const std::string kTouchstone = "! made elsewhere\n# MHz S RI R 50\n100 0.1 0.2\n200 0.1 0.3\n";

std::string CrOnly(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return text;
}

TReason NetworkRefusal(const std::string& path) {
  TFixtParam network;
  network.LoadOnePort(path, 11);
  EXPECT_EQ(network.GetCount(), 0);
  return NetworkLoadRefusal(network, path);
}

TReason KitRefusal(const std::string& path) {
  TCalKit kit(nullptr, "Kit");
  for (const char* name : {"Short", "Open", "Load", "Thru"}) new TCalStd(&kit, name, TCalStdValues{});
  try {
    kit.LoadFromFile(path);
  } catch (const std::exception& e) {
    return ReasonOf(e);
  }
  ADD_FAILURE() << "the kit file was taken";
  return {};
}

TReason LimitLineRefusal(const std::string& path) {
  TLimitLine line(nullptr);
  try {
    line.LoadFile(path);
  } catch (const std::exception& e) {
    return ReasonOf(e);
  }
  ADD_FAILURE() << "the limit line file was taken";
  return {};
}

// A standard's own network, chosen for it: refused as every network file is.
TReason StandardRefusal(const std::string& path) {
  TCalKit kit(nullptr, "Kit");
  TCalStd& open = *new TCalStd(&kit, "Open", TCalStdValues{});
  try {
    open.SetTouchstoneFile(path);
  } catch (const std::exception& e) {
    EXPECT_TRUE(open.GetTouchstoneFile().empty()) << "the standard keeps its former file";
    return ReasonOf(e);
  }
  ADD_FAILURE() << "the standard took the file";
  return {};
}

TReason CalibrationRefusal(const std::string& path) { return TCalibr().LoadFromFile(path).Reason; }

// Text as UTF-16 without its byte-order mark, in either order, as some tools save it.
std::string Utf16NoMark(const std::string& ascii, bool bigEndian) {
  std::string bytes;
  for (char c : ascii) {
    if (bigEndian) bytes.push_back('\0');
    bytes.push_back(c);
    if (!bigEndian) bytes.push_back('\0');
  }
  return bytes;
}

// Bytes no text holds: random junk with a CR before its first LF (from a fixed seed), zeros.
std::string Junk() {
  std::string bytes = "\x9C\xE0\xB1\r";
  unsigned seed = 12345;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>((seed >> 16) & 0xFF));
  }
  return bytes;
}
const std::string kZeros(64, '\0');
// A picture's signature alone, and with the start of its header.
const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);
const std::string kPng = kPngHead + std::string("\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\b\x02\0\0\0", 21);

const std::string kIniText = "[Channel]\r\nPoints=201\r\nStart=1000000\r\nStop=2000000\r\n";

// Every kind the program reads as an ini document, each through the one reader they share.
const std::vector<std::pair<TReadKind, std::pair<const char*, const char*>>> kIniKinds = {
    {TReadKind::State, {"instrument state", "состояние прибора"}},
    {TReadKind::LimitLine, {"limit line", "линия допуска"}},
    {TReadKind::RippleLine, {"ripple limit line", "линия допуска неравномерности"}},
    {TReadKind::SegmentTable, {"segment table", "таблица сегментов"}},
    {TReadKind::CalKit, {"calibration kit", "калибровочный набор"}},
    {TReadKind::CableList, {"cable list", "список кабелей"}},
};

std::function<TReason(const std::string&)> IniRefusal(TReadKind kind) {
  return [kind](const std::string& path) {
    TMemIniFile ini("");
    try {
      TFileReadContract::LoadIni(kind, path, ini);
    } catch (const std::exception& e) {
      return ReasonOf(e);
    }
    ADD_FAILURE() << "the document was taken";
    return TReason{};
  };
}

// The built-in Russian table on the screen while it is held.
class TRussianOnScreen {
 public:
  TRussianOnScreen() : russian_(Setup()), previous_(Services().LangModule) { Services().LangModule = &russian_; }
  ~TRussianOnScreen() { Services().LangModule = previous_; }
  TRussianOnScreen(const TRussianOnScreen&) = delete;
  TRussianOnScreen& operator=(const TRussianOnScreen&) = delete;

 private:
  static TLangModule::TSetup Setup() {
    TLangModule::TSetup setup;
    setup.TableResource = "Translation_RU";
    return setup;
  }
  TLangModule russian_;
  ITranslation* previous_;
};

TEST(RefusalsNameTheirReason, InEnglishAndRussian) {
  const TRussianOnScreen russian;

  struct Case {
    const char* what;
    std::function<std::string()> make;  // the file; its path
    std::function<TReason(const std::string&)> load;
    const char* kind;     // the kind in each language
    const char* kindRu;
    const char* why;      // the reason in each language
    const char* whyRu;
  };
  std::vector<Case> cases = {
      {"a UTF-16 Touchstone file", [] { return Write("utf16.s1p", Utf16(kTouchstone)); }, NetworkRefusal,
       "network file", "файл цепи", "it is UTF-16 text; only ASCII or UTF-8 text can be read",
       "это текст в UTF-16; читается только текст в ASCII или UTF-8"},
      {"a Touchstone file whose lines end with CR alone", [] { return Write("cr.s1p", CrOnly(kTouchstone)); },
       NetworkRefusal, "network file", "файл цепи",
       "its lines end with CR alone; only LF or CR LF can end a line",
       "его строки кончаются одним CR; строку кончает только LF или CR LF"},
      {"a Touchstone file that is a loop of links", [] { return LinkLoop("loop.s1p"); }, NetworkRefusal, "network file",
       "файл цепи", "it is a link in a loop of links, which leads to no file",
       "это ссылка в замкнутой цепочке ссылок, которая не ведёт ни к какому файлу"},
      {"a keyword in the format's own spelling",
       [] { return Write("count.s1p", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 1\n[Number of Frequencies] x\n"); },
       NetworkRefusal, "network file", "файл цепи",
       "line 4: [Number of Frequencies] needs a whole number above zero, not \"x\"",
       "строка 4: [Number of Frequencies] требует целого числа больше нуля, а не \"x\""},
      {"a kit file that holds no kit", [] { return Write("nokit.dat", "[Channel]\nPoints=201\n"); }, KitRefusal,
       "calibration kit", "калибровочный набор", "it holds no calibration kit", "в нём нет калибровочного набора"},
      {"a limit line file that holds no limit line", [] { return Write("nolimit.lim", "[CalKit]\nName=Kit\n"); },
       LimitLineRefusal, "limit line", "линия допуска", "it holds no limit line", "в нём нет линии допуска"},
      {"a kit file that is a loop of links", [] { return LinkLoop("loop.dat"); }, KitRefusal, "calibration kit",
       "калибровочный набор", "it is a link in a loop of links, which leads to no file",
       "это ссылка в замкнутой цепочке ссылок, которая не ведёт ни к какому файлу"},
      {"a calibration that is a folder",
       [] {
         const fs::path path = Folder() / "folder.cal";
         fs::create_directories(path);
         return path.string();
       },
       CalibrationRefusal, "calibration", "калибровка", "it is a folder", "это папка"},
      {"a Touchstone file whose later lines end with CR alone",
       [] {
         return Write("cr-later.s1p", "! made by a tool\n# MHz S RI R 50\r100 0.1 0 0.9 0 0.9 0 0.1 0\r"
                                      "200 0.2 0 0.8 0 0.8 0 0.2 0\r");
       },
       NetworkRefusal, "network file", "файл цепи", "its lines end with CR alone; only LF or CR LF can end a line",
       "его строки кончаются одним CR; строку кончает только LF или CR LF"},
      {"a Touchstone file with mixed line ends, one of them CR alone",
       [] { return Write("cr-mixed.s1p", "! made by a tool\r\n# MHz S RI R 50\n100 0.1 0.2\r200 0.1 0.3\r\n"); },
       NetworkRefusal, "network file", "файл цепи", "line 3 holds a CR alone; only LF or CR LF can end a line",
       "строка 3 содержит одиночный CR; строку кончает только LF или CR LF"},
      {"a Touchstone file whose last line ends with CR CR LF",
       [] { return Write("crcrlf.s1p", "# MHz S RI R 50\r\n100 0.1 0.2\r\n200 0.1 0.3\r\r\n"); }, NetworkRefusal,
       "network file", "файл цепи", "line 3 holds a CR alone; only LF or CR LF can end a line",
       "строка 3 содержит одиночный CR; строку кончает только LF или CR LF"},
      {"a Touchstone file in UTF-16 without its mark",
       [] { return Write("utf16-nomark.s1p", Utf16NoMark(kTouchstone, false)); }, NetworkRefusal, "network file",
       "файл цепи", "it is UTF-16 text; only ASCII or UTF-8 text can be read",
       "это текст в UTF-16; читается только текст в ASCII или UTF-8"},
      {"a Touchstone file of zeros", [] { return Write("zeros.s1p", kZeros); }, NetworkRefusal, "network file",
       "файл цепи", "it is not a text file", "это не текстовый файл"},
      {"a Touchstone file of junk with a CR", [] { return Write("junk.s1p", Junk()); }, NetworkRefusal,
       "network file", "файл цепи", "it is not a text file", "это не текстовый файл"},
      {"a Touchstone file that is a picture", [] { return Write("png.s1p", kPng); }, NetworkRefusal,
       "network file", "файл цепи", "it is a PNG picture, not a text file", "это картинка PNG, а не текстовый файл"},
      {"a Touchstone file that is the head of a picture", [] { return Write("pnghead.s1p", kPngHead); },
       NetworkRefusal, "network file", "файл цепи", "it is a PNG picture, not a text file",
       "это картинка PNG, а не текстовый файл"},
      {"a network file that is an instrument state", [] { return Write("state.s2p", "[Network analyzer]\nSPort=0\n"); },
       NetworkRefusal, "network file", "файл цепи", "it holds no network", "в нём нет цепи"},
      {"a network file that begins with a keyword of version 2 only",
       [] { return Write("v2only.s1p", "[Number of Ports] 1\n# MHz S RI R 50\n100 0.1 0.2\n"); }, NetworkRefusal,
       "network file", "файл цепи", "line 1: [Number of Ports] needs a file of version 2, which starts with [Version]",
       "строка 1: [Number of Ports] требует файла версии 2, который начинается с [Version]"},
      {"a calibration that is a picture", [] { return Write("png.cal", kPng); }, CalibrationRefusal, "calibration",
       "калибровка", "it is a PNG picture, not a calibration", "это картинка PNG, а не калибровка"},
      {"a standard's network of one point", [] { return Write("one.s1p", "# MHz S RI R 50\n100 0.1 0.2\n"); },
       StandardRefusal, "network file", "файл цепи",
       "it holds 1 point, and a standard needs at least two to be known over a sweep",
       "в нём 1 точка, а мере нужно не меньше двух, чтобы быть известной во всей развёртке"},
      {"a Touchstone file with junk after good lines",
       [] { return Write("junk-later.s1p", kTouchstone + std::string("\x01\x02\0\r\n", 5)); }, NetworkRefusal,
       "network file", "файл цепи", "it is not a text file", "это не текстовый файл"},
  };
  // A name a loaded file holds is judged as the file it names, with the folder and the ending
  // the load gives it: a name at the cap the state keeps becomes one longer than a name can be.
  const std::string longName(4093, 'n');
  cases.push_back({"a network a client's load names by a name that its ending makes too long",
                   [longName] { return GetFixtureFilePath(longName); },
                   [longName](const std::string&) {
                     const TClientLoad clientLoad;
                     return NetworkRefusal(longName);
                   },
                   "network file", "файл цепи",
                   "its name is not allowed (the name is longer than 4096 bytes)",
                   "его имя недопустимо (имя длиннее 4096 байт)"});
  for (const auto& [kind, names] : kIniKinds) {
    const std::string stem = std::string("ini") + std::to_string(static_cast<int>(kind));
    // The program ends every line it writes; a last line without its end may be whole, as an
    // editor saved it, or cut: said as it is.
    cases.push_back({"an ini document whose last line has no line break",
                     [stem] { return Write(stem + "-noeol.txt", kIniText.substr(0, kIniText.size() - 2)); },
                     IniRefusal(kind), names.first, names.second,
                     "its last line has no line break, which every file the program writes ends with: it may be cut "
                     "short",
                     "его последняя строка не кончается переводом строки, которым кончается каждый файл программы: он "
                     "может быть обрезан"});
    cases.push_back({"an ini document in UTF-16 LE without its mark",
                     [stem] { return Write(stem + "-le.txt", Utf16NoMark(kIniText, false)); }, IniRefusal(kind),
                     names.first, names.second, "it is UTF-16 text without its byte-order mark",
                     "это текст в UTF-16 без метки порядка байтов"});
    cases.push_back({"an ini document in UTF-16 BE without its mark",
                     [stem] { return Write(stem + "-be.txt", Utf16NoMark(kIniText, true)); }, IniRefusal(kind),
                     names.first, names.second, "it is UTF-16 text without its byte-order mark",
                     "это текст в UTF-16 без метки порядка байтов"});
    cases.push_back({"an ini document of zeros", [stem] { return Write(stem + "-zeros.txt", kZeros); },
                     IniRefusal(kind), names.first, names.second, "it is not a text file", "это не текстовый файл"});
    // A whole document, one key of which holds a NUL: read as that key missing, it would be
    // blamed as a cut.
    cases.push_back({"an ini document with a NUL inside a key",
                     [stem] { return Write(stem + "-nulkey.txt", std::string("[Channel]\r\nPoi\0nts=201\r\nStart=1\r\n", 33)); },
                     IniRefusal(kind), names.first, names.second,
                     "line 2: the name \"Poi?nts\" holds a NUL or a line break, which no key or section name can hold",
                     "строка 2: имя «Poi?nts» содержит NUL или перевод строки, которых не может быть в имени ключа или "
                     "раздела"});
    cases.push_back({"an ini document that is the head of a picture",
                     [stem] { return Write(stem + "-png.txt", kPngHead); }, IniRefusal(kind), names.first,
                     names.second, "it is a PNG picture, not a text file", "это картинка PNG, а не текстовый файл"});
    cases.push_back({"an ini document of junk", [stem] { return Write(stem + "-junk.txt", Junk() + "\n"); },
                     IniRefusal(kind), names.first, names.second, "it is not a text file", "это не текстовый файл"});
  }
  for (const Case& c : cases) {
    const std::string path = c.make();
    SCOPED_TRACE(std::string(c.what) + ": " + path);
    const TReason reason = c.load(path);
    EXPECT_EQ(reason.English,
              std::string("The ") + c.kind + " \"" + path + "\" is refused: " + c.why + "; nothing was changed");
    EXPECT_EQ(reason.OnScreen(),
              std::string("Файл «") + path + "» (" + c.kindRu + ") не принят: " + c.whyRu + "; ничего не изменено");
  }
}

// A link that points at a file that is not there (a drive not mounted).
std::string DanglingLink(const std::string& name) {
  const fs::path path = Folder() / name;
  fs::remove(path);
  fs::create_symlink("/nonexistent-drive/" + name, path);
  return path.string();
}

std::string FolderAt(const std::string& name) {
  const fs::path path = Folder() / name;
  fs::remove(path);
  fs::create_directories(path);
  return path.string();
}

// Every writer says why a file was not written in the program's words, in both languages: the
// same reason for the same thing in the file's place, whichever writer met it.
TEST(RefusalsNameTheirReason, WhenAWriteFails) {
  const TRussianOnScreen russian;

  struct Target {
    const char* what;
    std::function<std::string(const std::string& stem)> make;
    const char* why;
    const char* whyRu;
  };
  const std::vector<Target> targets = {
      {"a link to nothing", [](const std::string& stem) { return DanglingLink(stem + "-dangling"); },
       "it is a link to \"/nonexistent-drive/%s-dangling\", which does not exist", "это ссылка на несуществующий «/nonexistent-drive/%s-dangling»"},
      {"a loop of links", [](const std::string& stem) { return LinkLoop(stem + "-loop"); },
       "it is a link in a loop of links, which leads to no file",
       "это ссылка в замкнутой цепочке ссылок, которая не ведёт ни к какому файлу"},
      {"a folder", [](const std::string& stem) { return FolderAt(stem + "-folder"); }, "it is a folder", "это папка"},
  };
  struct Writer {
    const char* what;
    std::function<TReason(const std::string& path)> write;
  };
  const std::vector<Writer> writers = {
      {"file", [](const std::string& path) { return FileReason(platform::AtomicFile::write(path, "x\n")); }},
      {"stream", [](const std::string& path) {
         return FileReason(platform::AtomicFile::writeStream(
             path, [](const platform::AtomicFile::Sink& sink) { sink("x\n"); }));
       }},
      {"kit", [](const std::string& path) {
         TCalKit kit(nullptr, "Kit");
         new TCalStd(&kit, "Short", TCalStdValues{});
         try {
           kit.WriteFile(path, false);
         } catch (const std::exception& e) {
           return ReasonOf(e);
         }
         return TReason{};
       }},
      {"settings", [](const std::string& path) {
         platform::SettingsStore store(path);
         store.reload();
         return FileReason(store.writeInteger("CalKit", 1));
       }},
  };
  const auto fill = [](std::string text, const std::string& stem) {
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, stem);
    return text;
  };
  for (const Writer& writer : writers) {
    for (const Target& target : targets) {
      const std::string stem = std::string("write-") + writer.what;
      const std::string path = target.make(stem);
      SCOPED_TRACE(std::string(writer.what) + " over " + target.what + ": " + path);
      const TReason reason = writer.write(path);
      EXPECT_EQ(reason.English, "Cannot write file \"" + path + "\": " + fill(target.why, stem));
      EXPECT_EQ(reason.OnScreen(), "Не удаётся записать файл «" + path + "»: " + fill(target.whyRu, stem));
    }
  }
  // The settings file read at the start: refused as every file is, and what the program does.
  for (const Target& target : targets) {
    const std::string stem = "read-settings";
    const std::string path = target.make(stem);
    SCOPED_TRACE(std::string("settings read over ") + target.what);
    platform::SettingsStore store(path);
    store.reload();
    EXPECT_EQ(store.loaded().message, "The settings file \"" + path + "\" is refused: " + fill(target.why, stem) +
                                          "; the program goes on with its default settings and leaves the file as it is");
    EXPECT_EQ(SettingsNotReadReason(store).OnScreen(),
              "Файл настроек «" + path + "» не принят: " + fill(target.whyRu, stem) +
                  "; программа работает с настройками по умолчанию и оставляет файл как есть");
  }
  // The folder lock is never followed through a link: any link there is said as one.
  for (const Target& target : targets) {
    if (std::string(target.what) == "a folder") continue;
    const std::string path = target.make("lock");
    SCOPED_TRACE(std::string("lock over ") + target.what);
    platform::LockFile lock = platform::LockFile::atPath(path);
    EXPECT_FALSE(lock.tryLock());
    EXPECT_EQ(lock.error(), "Cannot open lock file \"" + path + "\": it is a link");
  }
}

}  // namespace refusals
}  // namespace
