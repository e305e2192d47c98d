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
#include <vector>

#include "base/EAbort.h"
#include "calibration/CalKit.h"
#include "calibration/CalStd.h"
#include "calibration/Calibr.h"
#include "common/TestEnv.h"
#include "model/FixtParam.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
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

TReason CalibrationRefusal(const std::string& path) { return TCalibr().LoadFromFile(path).Reason; }

TEST(RefusalsNameTheirReason, InEnglishAndRussian) {
  TLangModule::TSetup setup;
  setup.TableResource = "Translation_RU";
  TLangModule russian(setup);
  ITranslation* const previous = Services().LangModule;
  Services().LangModule = &russian;

  struct Case {
    const char* what;
    std::function<std::string()> make;  // the file; its path
    std::function<TReason(const std::string&)> load;
    const char* kind;     // the kind in each language
    const char* kindRu;
    const char* why;      // the reason in each language
    const char* whyRu;
  };
  const std::vector<Case> cases = {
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
       CalibrationRefusal, "calibration", "калибровка", "it is not a regular file", "это не обычный файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.make();
    const TReason reason = c.load(path);
    EXPECT_EQ(reason.English,
              std::string("The ") + c.kind + " \"" + path + "\" is refused: " + c.why + "; nothing was changed");
    EXPECT_EQ(reason.OnScreen(),
              std::string("Файл «") + path + "» (" + c.kindRu + ") не принят: " + c.whyRu + "; ничего не изменено");
  }
  Services().LangModule = previous;
}

}  // namespace refusals
}  // namespace
