#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "base/MemIniFile.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "calibration/CalibrationForm.h"
#include "calibration/CalibratorModule.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "display/RangeView.h"
#include "display/RangeViewSupport.h"
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"
#include "ui/EventLoop.h"
#include "ui/MessageBox.h"

using automation::CallKind;
using automation::ScpiTestClient;
using automation::TScpiServer;
using automation::Variant;
using namespace scpisteps;
namespace fs = std::filesystem;

namespace {

fs::path Root() { return platform::Paths::dataRoot(); }
TMeasurement& Trace() { return *MainFrm->GetActiveView()->GetTraces()->GetActive(); }
TRange& Channel() { return *MainFrm->GetActiveChannel(); }
TCalKit& Kit1() { return *CalKitsModule->GetKits().GetItem(0); }

std::string Bytes(const fs::path& p) { return testenv::ReadBytes(p); }

// The error a line leaves starts with this.
void ExpectError(ScpiTestClient& c, const std::string& line, const std::string& start) {
  const std::string e = ErrorOf(c, line);
  EXPECT_EQ(e.rfind(start, 0), 0u) << line << " gave " << e;
}

using Files = std::map<std::string, std::string>;
Files CalKitFiles() { return fs::exists(Root() / "CalKit") ? testenv::Snapshot(Root() / "CalKit") : Files{}; }

class RecordingBox : public ui::MessageBox {
 public:
  int Ask(const std::string& text, const std::string&, Buttons, Icon) override {
    Shown.push_back(text);
    return 1;
  }
  void Show(const std::string& text) override { Shown.push_back(text); }
  std::vector<std::string> Shown;
};

uint32_t BigEndian32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint32_t(uint8_t(b[at + 3]));
}

class ScpiMmemory : public ProgramRig {};

TEST_F(ScpiMmemory, StoreAndLoadEveryKindWhereItBelongs) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    // State: a bare name into "State" with ".cfg"; loading it back restores what was saved.
    Step(c, "MMEM:STOR:STYP cdst;STYP?", "CDST");
    Step(c, "MMEM:STOR:STYP XX;STYP?", "CDST", "205,\"Invalid save type specifier\"");
    // Settings only, so that two saves of the same settings are the same bytes.
    Step(c, "MMEM:STOR:STYP STAT", "");
    Step(c, "MMEM:STOR:STAT \"abc\"", "");
    ASSERT_TRUE(fs::is_regular_file(Root() / "State/abc.cfg"));
    Step(c, "SYST:DTFU FT", "");
    Step(c, "MMEM:LOAD:STAT \"abc\";:SYST:DTFU?", "METR");
    Step(c, "MMEM:STOR:STAT \"abc2.cfg\"", "");
    EXPECT_TRUE(Bytes(Root() / "State/abc2.cfg") == Bytes(Root() / "State/abc.cfg"));

    // Pictures: PNG by the extension in any case, else a bitmap under the name as given.
    const QImage area = MainFrm->CreateGraphImage();
    Step(c, "MMEM:STOR:IMAG \"x.PNG\"", "");
    const std::string png = Bytes(Root() / "Image/x.PNG");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(BigEndian32(png, 16), uint32_t(area.width()));
    EXPECT_EQ(BigEndian32(png, 20), uint32_t(area.height()));
    // Any other extension is a bitmap; a bare name gets ".png" (StoreDefaultExtension).
    Step(c, "MMEM:STOR:IMAG \"x.bmp\"", "");
    EXPECT_EQ(Bytes(Root() / "Image/x.bmp").substr(0, 2), "BM");

    // Limit and ripple lines of the active trace, "Limit"; the segment table, "Segment".
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLine->Clear();
    Trace().RippleLine->InsertSegment(0);
    Step(c, "MMEM:STOR:LIM \"lim1\";RLIM \"rip1\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "Limit/lim1.lim"));
    EXPECT_TRUE(fs::is_regular_file(Root() / "Limit/rip1.rlm"));
    Trace().LimitLine->Clear();
    Trace().RippleLine->Clear();
    Step(c, "MMEM:LOAD:LIM \"lim1\";RLIM \"rip1\"", "");
    EXPECT_EQ(Trace().LimitLine->GetSegmentCount(), 2);
    EXPECT_EQ(Trace().RippleLine->GetSegmentCount(), 1);

    const int segments = Channel().GetSegmentCount();
    ASSERT_TRUE(Channel().InsertSegment(0));
    Step(c, "MMEM:STOR:SEGM \"seg1\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "Segment/seg1.seg"));
    ASSERT_TRUE(Channel().InsertSegment(0));
    Step(c, "MMEM:LOAD:SEGM \"seg1\"", "");
    EXPECT_EQ(Channel().GetSegmentCount(), segments + 1);

    // Trace data and Touchstone files, once the sweep has measured the channel the segments
    // rebuilt.
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return !Channel().HoldsUnmeasuredPoints(); }, 20000));
    Step(c, "MMEM:STOR:FDAT \"d\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "CSV/d.csv"));
    Step(c, "MMEM:STOR:SNP:TYPE:S1P 2;S1P?", "1", "222,\"Data out of range\"");
    Step(c, "MMEM:STOR:SNP:TYPE:S1P 1;S2P?", "1,1");
    Step(c, "MMEM:STOR:SNP:DATA \"t\"", "");
    EXPECT_EQ(Bytes(Root() / "Touchstone/t.s1p").empty(), false);
    Step(c, "MMEM:STOR:SNP:TYPE:S2P;:MMEM:STOR:SNP:DATA \"t\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "Touchstone/t.s2p"));
    EXPECT_EQ(MainFrm->TouchType, 1);
    Step(c, "MMEM:STOR:SNP:FORM ma;FORM?", "MA");
    Step(c, "MMEM:STOR:SNP:FORM MAX;FORM?", "MA", "-224,\"Illegal parameter value;'MAX' is none of RI, MA, DB\"");
    Step(c, "MMEM:STOR:SNP:FORM Db;FORM?", "DB");

    // Kits: the number is checked before any file is touched.
    const int kits = CalKitsModule->GetKits().GetCount();
    const auto calkitBefore = CalKitFiles();
    Step(c, "MMEM:STOR:CKIT 0,\"k\"", "", "114,\"Header suffix out of range\"");
    Step(c, "MMEM:STOR:CKIT " + std::to_string(kits + 1) + ",\"k\"", "", "114,\"Header suffix out of range\"");
    Step(c, "MMEM:LOAD:CKIT 0,\"k\"", "", "114,\"Header suffix out of range\"");
    EXPECT_EQ(CalKitFiles(), calkitBefore);
    const std::string kitName = Kit1().Name;
    Kit1().SetName("Round trip");
    Step(c, "MMEM:STOR:CKIT 1,\"k\"", "");
    ASSERT_TRUE(fs::is_regular_file(Root() / "CalKit/k.dat"));
    Kit1().SetName("Changed");
    Step(c, "MMEM:LOAD:CKIT 1,\"k\"", "");
    EXPECT_EQ(Kit1().Name, "Round trip");
    Kit1().SetName(kitName);

    // The empty members.
    Step(c, "MMEM:STOR:PLOS 1,\"p\";CHAN:STAT \"s\";CLE", "");
    Step(c, "MMEM:LOAD:PLOS 1,\"p\";CHAN:STAT \"s\"", "");
    EXPECT_FALSE(fs::exists(Root() / "p"));
  });
}

// Each kind's load finds the file its store wrote under the same name, whatever dots the name
// holds: a leading '.' marks a hidden file, not an ending.
TEST_F(ScpiMmemory, EveryKindLoadsWhatItsStoreWroteUnderTheSameName) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "MMEM:STOR:STYP STAT", "");
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLine->Clear();
    Trace().RippleLine->InsertSegment(0);
    ASSERT_TRUE(Channel().InsertSegment(0));
    const char* kinds[] = {"STAT", "LIM", "RLIM", "SEGM", "CKIT 1,"};
    const char* names[] = {".hidden", "plain", "v1.2", "..two", "sub/.inner", ".dot.ted"};
    fs::create_directories(Root() / "sub");
    for (const char* kind : kinds) {
      for (const char* name : names) {
        const std::string node = kind;
        const std::string argument = (node.back() == ',' ? node : node + " ") + "\"" + name + "\"";
        SCOPED_TRACE(argument);
        Step(c, "MMEM:STOR:" + argument, "");
        Step(c, "MMEM:LOAD:" + argument, "");
      }
    }
  });
}

// A file kept under a bare name without its kind's ending (copied there by hand, or saved by
// a program that adds none), with no file under the completed name: every kind's load finds it,
// or names the other file it looked for; a file that is there is never said not to exist.
TEST_F(ScpiMmemory, AFileUnderABareNameIsLoadedByEveryKind) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "MMEM:STOR:STYP STAT", "");
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    ASSERT_TRUE(Channel().InsertSegment(0));
    struct Row {
      const char* kind;
      const char* folder;
      const char* ending;
    };
    const Row rows[] = {
        {"STAT", "State", ".cfg"}, {"LIM", "Limit", ".lim"}, {"SEGM", "Segment", ".seg"}, {"CKIT 1,", "CalKit", ".dat"}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.kind);
      const std::string node = r.kind;
      const auto argument = [&](const std::string& name) { return (node.back() == ',' ? node : node + " ") + "\"" + name + "\""; };
      Step(c, "MMEM:STOR:" + argument("baresource"), "");
      const fs::path folder = Root() / r.folder;
      fs::remove(folder / (std::string("bare") + r.ending));
      fs::copy_file(folder / (std::string("baresource") + r.ending), folder / "bare", fs::copy_options::overwrite_existing);
      const std::string error = ErrorOf(c, "MMEM:LOAD:" + argument("bare"));
      if (error.rfind("0,", 0) != 0) {
        EXPECT_NE(error.find(std::string("bare") + r.ending), std::string::npos)
            << "the file " << r.folder << "/bare is there, and is said not to exist: " << error;
      }
      fs::remove(folder / "bare");
    }
  });
}

// A name whose only '.' leads it has no extension to the save dialogs, which add their kind's
// (".hidden" is saved as ".hidden.lim", trace data as ".hidden.csv"): a store adds it too, and a
// load of the name finds the file with it, as for any other name without an extension.
TEST_F(ScpiMmemory, ANameWithOnlyALeadingDotTakesItsKindsEnding) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLine->Clear();
    Trace().RippleLine->InsertSegment(0);
    ASSERT_TRUE(Channel().InsertSegment(0));
    struct Row {
      const char* kind;
      const char* written;  // below the data folder, as the save dialog names it
    };
    const Row rows[] = {
        {"LIM", "Limit/.hidden.lim"},
        {"RLIM", "Limit/.hidden.rlm"},
        {"SEGM", "Segment/.hidden.seg"},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.kind);
      const std::string kind = r.kind;
      fs::remove(Root() / r.written);  // what an earlier test may have left
      Step(c, "MMEM:STOR:" + kind + " \".hidden\"", "");
      EXPECT_TRUE(fs::is_regular_file(Root() / r.written)) << "no " << r.written;
      // The file as the window's save writes it, and only that one.
      const std::string full = fs::path(r.written).filename().string();
      fs::remove(Root() / fs::path(r.written).parent_path() / ".hidden");
      Step(c, "MMEM:STOR:" + kind + " \"" + full + "\"", "");
      Step(c, "MMEM:LOAD:" + kind + " \".hidden\"", "");
    }
    // The stores of trace data, once the sweep has measured the channel the segment rebuilt.
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return !Channel().HoldsUnmeasuredPoints(); }, 20000));
    fs::remove(Root() / "CSV/.hidden.csv");
    fs::remove(Root() / "Touchstone/.hidden.s1p");
    Step(c, "MMEM:STOR:FDAT \".hidden\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "CSV/.hidden.csv")) << "no CSV/.hidden.csv";
    Step(c, "MMEM:STOR:SNP:TYPE:S1P 1;:MMEM:STOR:SNP:DATA \".hidden\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "Touchstone/.hidden.s1p")) << "no Touchstone/.hidden.s1p";
  });
}

TEST_F(ScpiMmemory, MissingFilesFailAndChangeNothing) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    const int segments = Channel().GetSegmentCount();
    const std::string state = MainFrm->StateBytes();
    const char* loads[] = {"MMEM:LOAD:STAT \"nosuch\"", "MMEM:LOAD:LIM \"nosuch\"",  "MMEM:LOAD:RLIM \"nosuch\"",
                           "MMEM:LOAD:SEGM \"nosuch\"", "MMEM:LOAD:CKIT 1,\"nosuch\"", "MMEM:LOAD:CAL \"nosuch\"",
                           "MMEM:COPY \"nosuch\",\"x\"", "MMEM:DEL \"nosuch\""};
    for (const char* line : loads) ExpectError(c, line, "200,");
    EXPECT_EQ(Channel().GetSegmentCount(), segments) << "a mistyped name does not reset the table";
    EXPECT_EQ(Trace().LimitLine->GetSegmentCount(), 1);
    EXPECT_TRUE(MainFrm->StateBytes() == state);
    EXPECT_FALSE(fs::exists(Root() / "x"));
    ExpectError(c, "MMEM:LOAD:SEGM \"nosuch\"",
                "200,\"Execution error;The segment table \"\"nosuch\"\" is refused: it does not exist; nothing was changed\"");

    // LOAD:CAL: a bare name reads State/<name>.cal; the reader's refusal names that file.
    testenv::WriteBytes(Root() / "State/c.cal", "not a calibration");
    const std::string e = ErrorOf(c, "MMEM:LOAD:CAL \"c\"");
    EXPECT_EQ(e.rfind("200,", 0), 0u) << e;
    EXPECT_NE(e.find("c.cal"), std::string::npos) << e;
    // The program runs in Russian; the client reads the reason in English, word for word.
    EXPECT_EQ(e,
              "200,\"Execution error;The calibration \"\"State/c.cal\"\" is refused: the calibration data are too short "
              "(17 bytes); nothing was changed\"");
    EXPECT_EQ(Bytes(Root() / "State/c.cal"), "not a calibration") << "the file stays in place";
  });
}

// A missing file reads the same for every kind a client can load, in the one wording of every
// refusal of a file read, with the name as the client sent it (completed where the load looks for
// nothing else), backslashes and quotes as they were (only the reply's quoting doubles a quote);
// so does a refused name. A copy and a delete read no kind, and keep their own words.
TEST_F(ScpiMmemory, MissingFileTextIsOneForEveryKind) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string error = "200,\"Execution error;";
    const auto refused = [](const char* kind, const std::string& shown, const std::string& why) {
      return std::string("The ") + kind + " \"\"" + shown + "\"\" is refused: " + why + "; nothing was changed";
    };
    struct Case {
      const char* line;
      const char* kind;  // nullptr: no kind of file is read
      const char* shown;
    };
    const Case cases[] = {
        {"MMEM:LOAD:STAT \"nosuch\"", "instrument state", "nosuch"},
        {"MMEM:LOAD:LIM \"Limit/nosuch\"", "limit line", "Limit/nosuch"},
        {"MMEM:LOAD:RLIM \"nosuch\"", "ripple limit line", "nosuch"},
        {"MMEM:LOAD:SEGM \"nosuch\"", "segment table", "nosuch"},
        {"MMEM:LOAD:CKIT 1,\"nosuch\"", "calibration kit", "nosuch"},
        {"MMEM:LOAD:CAL \"nosuch\"", "calibration", "nosuch"},
        {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL \"nosuch\"", "network file", "nosuch.s2p"},  // the only name it looks for
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'no\"such'", "network file", "no\"\"such.s2p"},
        {"SYST:CABL:LOAD \"nosuch\"", "cable list", "nosuch"},
        // A name that is only an ending has none of its own: said with the one it is looked for by.
        {"SYST:CABL:LOAD \".q\"", "cable list", ".q.cbl"},
        {"SYST:CABL:LOAD \"nosub/.q\"", "cable list", "nosub/.q.cbl"},
        {"SYST:CABL:LOAD \"nosub\\.q\"", "cable list", "nosub\\.q.cbl"},
        {"MMEM:COPY \"a\\b\",\"x\"", nullptr, "a\\b"},
        {"MMEM:DEL \"nosuch\"", nullptr, "nosuch"},
    };
    for (const Case& k : cases) {
      const std::string expected = k.kind != nullptr ? refused(k.kind, k.shown, "it does not exist")
                                                     : std::string("File not found: ") + k.shown;
      EXPECT_EQ(ErrorOf(c, k.line), error + expected + "\"") << k.line;
    }
    // A name no load may read, for every kind, and a store's refusal of a name.
    const Case names[] = {
        {"MMEM:LOAD:STAT \"C:\\x\"", "instrument state", "C:\\x"},
        {"MMEM:LOAD:LIM \"../x\"", "limit line", "../x"},
        {"MMEM:LOAD:RLIM \"../x\"", "ripple limit line", "../x"},
        {"MMEM:LOAD:SEGM \"../x\"", "segment table", "../x"},
        {"MMEM:LOAD:CKIT 1,\"../x\"", "calibration kit", "../x"},
        {"MMEM:LOAD:CAL \"../x\"", "calibration", "../x"},
        {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL \"../x\"", "network file", "../x.s2p"},
        {"SYST:CABL:LOAD \"../x\"", "cable list", "../x"},
    };
    for (const Case& k : names) {
      const std::string e = ErrorOf(c, k.line);
      EXPECT_EQ(e.rfind(error + "The " + k.kind + " \"\"" + k.shown + "\"\" is refused: its name is not allowed (", 0), 0u)
          << k.line << " gave " << e;
      EXPECT_EQ(e.substr(e.size() - std::string("); nothing was changed\"").size()), "); nothing was changed\"") << e;
    }
    // A name whose last part is too long for a file once the kind's ending is added: refused in
    // the same words by every load that adds an ending.
    const std::string longPart(252, 'b');
    const Case tooLong[] = {
        {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL", "network file", ".s2p"},
        {"SYST:CABL:LOAD", "cable list", ".cbl"},
    };
    for (const Case& k : tooLong) {
      const std::string e = ErrorOf(c, std::string(k.line) + " \"" + longPart + "\"");
      EXPECT_EQ(e.rfind(error + "The " + k.kind + " \"\"" + longPart.substr(0, 150), 0), 0u) << k.line << " gave " << e;
      EXPECT_NE(e.find("\"\" is refused: its name is not allowed (a part of the name is longer than 255 bytes); nothing "
                       "was changed\""),
                std::string::npos)
          << k.line << " gave " << e;
    }
    const std::string store = ErrorOf(c, "MMEM:STOR:STAT \"C:\\x\"");
    EXPECT_EQ(store.rfind("200,\"Execution error;File name not allowed: C:\\x (", 0), 0u) << store;
  });
}

// A folder is no file, whatever name finds it: one that ends in a separator (or in a "." after
// one) is refused for every store and load, a folder under a load's completed name is said to be
// no file, as a folder under the bare name is; and a file of another kind is named by its place
// in the data folder.
TEST_F(ScpiMmemory, FoldersAreNoFiles) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const char* withSeparator[] = {"MMEM:STOR:STAT \"dir/\"",  "MMEM:STOR:LIM \"dir/\"",  "MMEM:STOR:SEGM \"dir\\\"",
                                   "MMEM:STOR:FDAT \"dir/\"",  "MMEM:STOR:SNP:DATA \"dir/\"", "MMEM:STOR:CKIT 1,\"dir/\"",
                                   "MMEM:LOAD:STAT \"dir/\"",  "MMEM:LOAD:LIM \"dir/\"",  "MMEM:LOAD:RLIM \"dir/\"",
                                   "MMEM:LOAD:SEGM \"dir/\"",  "MMEM:LOAD:CKIT 1,\"dir/\"", "MMEM:LOAD:CAL \"dir/\"",
                                   "SYST:CABL:SAVE \"dir/\"",  "SYST:CABL:LOAD \"dir/\"",
                                   // "." names the folder it follows, as the separator alone does.
                                   "MMEM:STOR:STAT \"dir/.\"", "MMEM:LOAD:STAT \"dir/.\"", "SYST:CABL:SAVE \"dir/.\"",
                                   "SYST:CABL:LOAD \"dir/.\""};
    for (const char* folder : {"State", "Limit", "Segment", "CSV", "Touchstone", "CalKit", "Cable"}) {
      fs::create_directories(Root() / folder / "dir");
    }
    for (const char* line : withSeparator) {
      const std::string e = ErrorOf(c, line);
      const std::string text(line);
      const std::string shown = text.substr(text.find('"') + 1, text.rfind('"') - text.find('"') - 1);
      // A load reads a kind of file, and refuses it in the words of every refusal of a file read.
      const bool load = text.find(":LOAD") != std::string::npos;
      if (load) {
        EXPECT_EQ(e.rfind("200,\"Execution error;The ", 0), 0u) << line << " gave " << e;
        EXPECT_NE(e.find("\"\"" + shown + "\"\" is refused: its name is not allowed ("), std::string::npos) << line << " gave " << e;
      } else {
        EXPECT_EQ(e.rfind("200,\"Execution error;File name not allowed: " + shown + " (", 0), 0u) << line << " gave " << e;
      }
    }
    for (const char* folder : {"State", "Limit", "Segment", "CSV", "Touchstone", "CalKit", "Cable"}) {
      EXPECT_TRUE(fs::is_empty(Root() / folder / "dir")) << folder;
      EXPECT_FALSE(fs::exists(Root() / folder / "dir.cfg") || fs::exists(Root() / folder / "dir.lim") ||
                   fs::exists(Root() / folder / "dir.seg") || fs::exists(Root() / folder / "dir.csv") ||
                   fs::exists(Root() / folder / "dir.s1p") || fs::exists(Root() / folder / "dir.dat") ||
                   fs::exists(Root() / folder / "dir.cbl"))
          << folder;
    }
    // A folder can still be made with its separator at the end.
    Step(c, "MMEM:MDIR \"made/\"", "");
    EXPECT_TRUE(fs::is_directory(Root() / "made"));
    // A "." after the separator names the same folder, as it does for the stores and loads above.
    const std::pair<const char*, const char*> dotted[] = {
        {"dotted/.", "dotted"}, {"dotted2/./", "dotted2"}, {"dotted3\\.", "dotted3"}};
    for (const auto& [name, folder] : dotted) {
      Step(c, std::string("MMEM:MDIR \"") + name + "\"", "");
      EXPECT_TRUE(fs::is_directory(Root() / folder)) << name;
    }
    // A folder's name the rule refuses is said as the client sent it, separator and "." too.
    for (const char* name : {"made/../", "/abs/", ".tervan-tmp-x/.", "made\\..\\"}) {
      const std::string e = ErrorOf(c, std::string("MMEM:MDIR \"") + name + "\"");
      EXPECT_EQ(e.rfind(std::string("200,\"Execution error;File name not allowed: ") + name + " (", 0), 0u)
          << name << " gave " << e;
    }

    // A folder in the place of the completed name.
    struct Completed {
      const char* line;
      const char* folder;
      const char* kind;
    };
    const Completed completed[] = {{"MMEM:LOAD:STAT \"box\"", "State/box.cfg", "instrument state"},
                                   {"MMEM:LOAD:LIM \"box\"", "Limit/box.lim", "limit line"},
                                   {"MMEM:LOAD:RLIM \"box\"", "Limit/box.rlm", "ripple limit line"},
                                   {"MMEM:LOAD:SEGM \"box\"", "Segment/box.seg", "segment table"}};
    for (const auto& [line, folder, kind] : completed) {
      fs::create_directories(Root() / folder);
      EXPECT_EQ(ErrorOf(c, line), std::string("200,\"Execution error;The ") + kind +
                                      " \"\"box\"\" is refused: it is not a regular file; nothing was changed\"")
          << line;
      fs::remove(Root() / folder);
    }

    // Another kind's file as a kit: named by its place, as the limit reader names it.
    Step(c, "MMEM:STOR:STAT \"st\"", "");
    fs::copy_file(Root() / "State/st.cfg", Root() / "CalKit/st.dat");
    fs::copy_file(Root() / "State/st.cfg", Root() / "Limit/st.lim");
    EXPECT_EQ(ErrorOf(c, "MMEM:LOAD:CKIT 1,\"st\""), "200,\"Execution error;The calibration kit \"\"CalKit/st.dat\"\" is refused: it holds no calibration kit; "
            "nothing was changed\"");
    EXPECT_NE(ErrorOf(c, "MMEM:LOAD:LIM \"st\"").find("Limit/st.lim"), std::string::npos);
  });
}

// A state whose cable list has gone loads over SCPI with a message in the client's error queue;
// nothing is left on the instrument's screen. The same load from the program's own menus shows
// the message there.
TEST_F(ScpiMmemory, ScpiLoadReportsToClientNotToTheScreen) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    RecordingBox box;
    ui::MessageBox* const previous = ui::MessageBox::Install(&box);
    ScannerModule->SaveCableList("gone");
    const fs::path list = TCableStds::CompleteFileName("gone", false);
    ASSERT_TRUE(fs::is_regular_file(list));
    Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"cables\"", "");
    fs::remove(list);
    Step(c, "SYST:DTFU FT", "");

    const std::string e = ErrorOf(c, "MMEM:LOAD:STAT \"cables\"");
    EXPECT_EQ(e.rfind("200,\"Execution error;", 0), 0u) << e;
    EXPECT_NE(e.find("gone"), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    // The program runs in Russian; the client reads the note in English.
    EXPECT_NE(e.find("The state was loaded in part: The cable list "), std::string::npos) << e;
    EXPECT_NE(e.find("\"\" is refused: it does not exist"), std::string::npos) << e;
    EXPECT_EQ(e.find("nothing was changed"), std::string::npos) << "the state was loaded: " << e;
    EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) << e;
    Step(c, "SYST:DTFU?", "METR");  // the rest of the state was loaded
    for (int i = 0; i < 3; ++i) ui::EventLoop::ProcessPending();
    EXPECT_TRUE(box.Shown.empty()) << box.Shown.front();

    // A whole load leaves the queue empty.
    ScannerModule->SaveCableList("kept");
    Step(c, "MMEM:STOR:STAT \"cables\";:MMEM:LOAD:STAT \"cables\"", "");

    // From the menus the notice is shown.
    fs::remove(TCableStds::CompleteFileName("kept", false));
    MainFrm->LoadState("cables");
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !box.Shown.empty(); }, 5000));
    if (!box.Shown.empty()) {
      EXPECT_NE(box.Shown.front().find("(список кабелей) не принят: его нет"), std::string::npos) << box.Shown.front();
    }
    ui::MessageBox::Install(previous);
  });
}

TEST_F(ScpiMmemory, CopyDeleteAndMakeFolder) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    testenv::WriteBytes(Root() / "State/src.cfg", "source bytes");
    testenv::WriteBytes(Root() / "dst.cfg", "old");
    Step(c, "MMEM:COPY \"State/src.cfg\",\"dst.cfg\"", "");
    EXPECT_EQ(Bytes(Root() / "dst.cfg"), "source bytes") << "the destination is replaced";
    Step(c, "MMEM:DEL \"dst.cfg\"", "");
    EXPECT_FALSE(fs::exists(Root() / "dst.cfg"));
    ExpectError(c, "MMEM:DEL \"dst.cfg\"", "200,\"Execution error;File not found: dst.cfg\"");

    Step(c, "MMEM:MDIR \"sub\"", "");
    EXPECT_TRUE(fs::is_directory(Root() / "sub"));
    Step(c, "MMEM:MDIR \"sub\"", "");
    Step(c, "MMEM:MDIR \"State\"", "");
    ExpectError(c, "MMEM:MDIR \"nope/deeper\"", "200,");
    EXPECT_FALSE(fs::exists(Root() / "nope"));
    ExpectError(c, "MMEM:MDIR \"State/src.cfg\"", "200,");

    // A folder where a file is expected, and the reverse.
    ExpectError(c, "MMEM:DEL \"sub\"", "200,");
    ExpectError(c, "MMEM:COPY \"sub\",\"y\"", "200,");
    ExpectError(c, "MMEM:COPY \"State/src.cfg\",\"sub\"", "200,");
    EXPECT_TRUE(fs::is_directory(Root() / "sub"));
    EXPECT_TRUE(fs::is_empty(Root() / "sub"));
    ExpectError(c, "MMEM:COPY \"State/src.cfg\",\"missing/y\"", "200,");
    EXPECT_FALSE(fs::exists(Root() / "missing"));
  });
}

// Each loader given random bytes and a file of another kind: its reader's error, the target as
// it was.
TEST_F(ScpiMmemory, LoadersRefuseForeignAndRandomFiles) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "MMEM:STOR:STAT \"good\"", "");
    Step(c, "MMEM:STOR:CKIT 1,\"goodkit\"", "");
    std::mt19937 rng(7);
    std::string random(3000, '\0');
    for (char& b : random) b = static_cast<char>(rng());
    testenv::WriteBytes(Root() / "rand.bin", random);
    const std::string kitFile = (Root() / "CalKit/goodkit.dat").string();

    struct Row {
      std::string line;  // "%" is the file's name below the data root
    };
    const Row rows[] = {{"MMEM:LOAD:STAT \"%\""}, {"MMEM:LOAD:LIM \"%\""},    {"MMEM:LOAD:RLIM \"%\""},
                        {"MMEM:LOAD:SEGM \"%\""}, {"MMEM:LOAD:CKIT 1,\"%\""}, {"MMEM:LOAD:CAL \"%\""}};
    const std::string foreign[] = {"rand.bin", "CalKit/goodkit.dat", "State/good.cfg"};
    for (const Row& r : rows) {
      for (const std::string& file : foreign) {
        std::string line = r.line;
        line.replace(line.find('%'), 1, file);
        // A file of its own kind is no foreign file.
        if ((file == "State/good.cfg" && line.find("STAT") != std::string::npos) ||
            (file == "CalKit/goodkit.dat" && line.find("CKIT") != std::string::npos))
          continue;
        const std::string state = MainFrm->StateBytes();
        const std::string kitBefore = Bytes(kitFile);
        Kit1().WriteFile((Root() / "kit-before.dat").string(), false);
        const std::string e = ErrorOf(c, line);
        EXPECT_NE(e, kNone) << line;
        EXPECT_TRUE(MainFrm->StateBytes() == state) << line;
        Kit1().WriteFile((Root() / "kit-after.dat").string(), false);
        EXPECT_EQ(Bytes(Root() / "kit-after.dat"), Bytes(Root() / "kit-before.dat")) << line;
      }
    }
  });
}

// Every name that could leave the data root is refused before anything is touched; a victim
// outside keeps its bytes and time, and nothing appears outside.
class ScpiMmemoryConfine : public ProgramRig {};

TEST_F(ScpiMmemoryConfine, NamesLeavingTheDataRootAreRefused) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const fs::path outside = testenv::Root() / "outside";
    fs::create_directories(outside);
    const fs::path victim = outside / "victim.cfg";
    testenv::WriteBytes(victim, "victim bytes");
    struct stat before {};
    ASSERT_EQ(::stat(victim.c_str(), &before), 0);
    fs::create_directories(Root() / "State");
    fs::create_directory_symlink(outside, Root() / "out");
    fs::create_symlink(victim, Root() / "State/link.cfg");
    fs::create_symlink(victim, Root() / "link.cfg");
    Step(c, "MMEM:STOR:STAT \"inside\"", "");
    const std::string relVictim = fs::relative(victim, Root()).string();

    const std::vector<std::string> names = {
        victim.string(),
        "/etc/x",
        "../x",
        "../" + relVictim,
        "State/../../x",
        "State/../" + relVictim,
        "C:\\x.cfg",
        "\\\\srv\\x",
        std::string(4096, 'a'),
        "out/victim.cfg",
        "out/new.cfg",
        "missing/x",
        "link.cfg",
        "State/link.cfg",
    };
    const std::vector<std::string> forms = {
        "MMEM:STOR:STAT \"%\"", "MMEM:LOAD:STAT \"%\"", "MMEM:COPY \"State/inside.cfg\",\"%\"",
        "MMEM:COPY \"%\",\"copied.cfg\"", "MMEM:DEL \"%\"", "MMEM:MDIR \"%\""};
    const auto outsideBefore = testenv::Snapshot(outside);
    const auto rootBefore = testenv::Snapshot(Root());
    for (const std::string& form : forms) {
      for (const std::string& name : names) {
        std::string line = form;
        line.replace(line.find('%'), 1, name);
        const std::string e = ErrorOf(c, line);
        EXPECT_EQ(e.rfind("200,", 0), 0u) << line.substr(0, 120) << " gave " << e.substr(0, 200);
      }
    }
    EXPECT_EQ(testenv::Snapshot(outside), outsideBefore);
    EXPECT_EQ(testenv::Snapshot(Root()), rootBefore) << "nothing written, deleted or left behind";
    struct stat after {};
    ASSERT_EQ(::stat(victim.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // NUL inside a name, in-process (the SCPI parser refuses it earlier): refused as every text
    // of a client that holds a line break or a NUL is, before any member sees it.
    automation::Node store = NodeAt({{"MMEMory"}, {"STORe"}});
    automation::CallResult nul = invoke(store, "STATe", CallKind::Put, {Variant(std::string("a\0b", 3))});
    EXPECT_EQ(nul.Outcome.Code, automation::ResultCodeOf(224));
    EXPECT_NE(nul.Outcome.Description.find("line break or a NUL"), std::string::npos) << nul.Outcome.Description;

    // Names with folders lie below the data root; '\' counts as '/'.
    Step(c, "MMEM:MDIR \"sub\"", "");
    Step(c, "MMEM:STOR:STAT \"sub/x\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "sub/x.cfg"));
    Step(c, "MMEM:STOR:STAT \"State\\y\"", "");
    EXPECT_TRUE(fs::is_regular_file(Root() / "State/y.cfg"));
    Step(c, "MMEM:LOAD:STAT \"sub/x\"", "");
    Step(c, "MMEM:COPY \"sub/x.cfg\",\"State\\z.cfg\"", "");
    EXPECT_EQ(Bytes(Root() / "State/z.cfg"), Bytes(Root() / "sub/x.cfg"));
    Step(c, "MMEM:DEL \"State\\z.cfg\"", "");
    EXPECT_FALSE(fs::exists(Root() / "State/z.cfg"));
  });
}

// A name that has its extension is the file stored and loaded: a link leading out of the data
// root under that name with the kind's extension added once more is another file, which neither
// the store nor the load touches, and no reason to refuse the name.
TEST_F(ScpiMmemoryConfine, ALinkOutUnderTheNameWithASecondEndingRefusesNothing) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const fs::path outside = testenv::Root() / "outside-second-ending";
    fs::create_directories(outside);
    const fs::path victim = outside / "victim";
    testenv::WriteBytes(victim, "victim bytes");
    Step(c, "MMEM:STOR:STYP STAT", "");
    Trace().LimitLine->Clear();
    Trace().LimitLine->InsertSegment(0);
    struct Row {
      const char* kind;  // with the kit's number where it takes one
      const char* name;
      const char* link;  // below the data root: the name with the ending added once more
    };
    const Row rows[] = {
        {"STAT ", "x.y", "State/x.y.cfg"},
        {"LIM ", "l.lim", "Limit/l.lim.lim"},
        {"CKIT 1,", "k.dat", "CalKit/k.dat.dat"},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      fs::create_directories((Root() / r.link).parent_path());
      fs::create_symlink(victim, Root() / r.link);
      const std::string argument = std::string(r.kind) + "\"" + r.name + "\"";
      Step(c, "MMEM:STOR:" + argument, "");
      Step(c, "MMEM:LOAD:" + argument, "");
    }
    EXPECT_EQ(Bytes(victim), "victim bytes");
    fs::remove_all(outside);
  });
}

// Names beginning with the program's temporary prefix, as a file or as a folder on the way, are
// the program's own: every member that takes a client's name refuses them with one error and
// touches nothing; a name that merely holds the words elsewhere is the client's to use.
TEST_F(ScpiMmemoryConfine, TheTemporaryPrefixIsRefusedForEveryClientName) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    fs::create_directories(Root() / "State");
    testenv::WriteBytes(Root() / "State/src.cfg", "a state");
    // A leftover of a killed write, as a client could find it in a listing.
    testenv::WriteBytes(Root() / "State/.tervan-tmp-x.cfg.Ab12Cd", "half a state");
    testenv::WriteBytes(Root() / ".tervan-lock", "");
    const std::vector<std::string> names = {
        ".tervan-tmp-x",
        ".tervan-tmp-x.cfg.Ab12Cd",
        "State/.tervan-tmp-x.cfg.Ab12Cd",
        "State\\.tervan-tmp-dir",
        "./.tervan-tmp-dir/x.cfg",
        "sub/.tervan-tmp-dir/deeper/x.cfg",
    };
    const std::vector<std::string> forms = {
        "MMEM:MDIR \"%\"",
        "MMEM:STOR:STAT \"%\"",
        "MMEM:LOAD:STAT \"%\"",
        "MMEM:COPY \"State/src.cfg\",\"%\"",
        "MMEM:COPY \"%\",\"copied.cfg\"",
        "MMEM:DEL \"%\"",
        "MMEM:STOR:CKIT 1,\"%\"",
        "MMEM:STOR:FDAT \"%\"",
        "MMEM:STOR:IMAG \"%\"",
        "MMEM:STOR:LIM \"%\"",
        "MMEM:STOR:SNP:DATA \"%\"",
        "SYST:CABL:SAVE \"%\"",
    };
    const auto rootBefore = testenv::Snapshot(Root());
    for (const std::string& form : forms) {
      for (const std::string& name : names) {
        std::string line = form;
        line.replace(line.find('%'), 1, name);
        const std::string e = ErrorOf(c, line);
        EXPECT_EQ(e.rfind("200,", 0), 0u) << line << " gave " << e;
        const bool load = line.rfind("MMEM:LOAD", 0) == 0;
        EXPECT_NE(e.find(load ? "is refused: its name is not allowed (" : "File name not allowed: "), std::string::npos)
            << line << " gave " << e;
        EXPECT_NE(e.find("begins with .tervan-tmp-, which is kept for the program's temporary files"), std::string::npos)
            << line << " gave " << e;
      }
    }
    // A folder named with its separator at the end is still a folder of the program's name.
    const std::string slash = ErrorOf(c, "MMEM:MDIR \".tervan-tmp-dir/\"");
    EXPECT_NE(slash.find("kept for the program's temporary files"), std::string::npos) << slash;
    // The folder's lock is the program's too: without it a second copy would count itself alone.
    for (const char* line : {"MMEM:DEL \".tervan-lock\"", "MMEM:COPY \"State/src.cfg\",\".tervan-lock\"",
                             "MMEM:STOR:STAT \"./.tervan-lock\"", "MMEM:MDIR \".tervan-lock\""}) {
      const std::string e = ErrorOf(c, line);
      EXPECT_NE(e.find("kept for the program's folder lock"), std::string::npos) << line << " gave " << e;
    }
    EXPECT_EQ(testenv::Snapshot(Root()), rootBefore) << "nothing made, written or deleted";
    // Nor is a link a way round either name: what it leads to is refused as the name would be.
    const std::string lockBefore = testenv::ReadBytes(Root() / ".tervan-lock");
    std::filesystem::create_symlink(".tervan-lock", Root() / "lk");
    std::filesystem::create_symlink("../.tervan-lock", Root() / "State/lk.cfg");
    std::filesystem::create_symlink(".tervan-tmp-x.cfg.Ab12Cd", Root() / "State/tmp.cfg");
    for (const char* line : {"MMEM:COPY \"State/src.cfg\",\"lk\"", "MMEM:STOR:STAT \"lk\"", "MMEM:LOAD:STAT \"tmp\"",
                             "MMEM:COPY \"State/tmp.cfg\",\"copied.cfg\""}) {
      const std::string e = ErrorOf(c, line);
      const bool load = std::string(line).rfind("MMEM:LOAD", 0) == 0;
      EXPECT_NE(e.find(load ? "is refused: its name is not allowed (" : "File name not allowed: "), std::string::npos)
          << line << " gave " << e;
    }
    EXPECT_EQ(testenv::ReadBytes(Root() / ".tervan-lock"), lockBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(Root() / "lk"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "copied.cfg"));

    for (const char* line : {"MMEM:MDIR \"my.tervan-tmp-notes\"", "MMEM:COPY \"State/src.cfg\",\"keep.cfg.tmp-backup\"",
                             "MMEM:STOR:STAT \"tervan-tmp-x\""}) {
      Step(c, line, "");
    }
    EXPECT_TRUE(fs::is_directory(Root() / "my.tervan-tmp-notes"));
    EXPECT_TRUE(fs::is_regular_file(Root() / "keep.cfg.tmp-backup"));
    EXPECT_TRUE(fs::is_regular_file(Root() / "State/tervan-tmp-x.cfg"));
  });
}

// A calibration file cut inside its stimulus record loads its error terms without it: the
// client is told so; the whole file loads without a word.
class CalWithoutExtensionIsSaid : public ProgramRig {};

TEST_F(CalWithoutExtensionIsSaid, TheClientHearsWhatWasLeftOut) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    constexpr int kPoints = 11;
    rangeview::SetCalibration(*MainFrm->GetActiveView(), kPoints, 100.0, 1100.0);
    fs::create_directories(Root() / "State");
    CalibratorModule->SaveUserCalibration((Root() / "State/whole.cal").string());
    const std::string whole = Bytes(Root() / "State/whole.cal");
    const size_t terms = TCalibrationForm::SizeWithoutExtension(kPoints);
    ASSERT_GT(whole.size(), terms + 8);
    testenv::WriteBytes(Root() / "State/cut.cal", whole.substr(0, terms + 8));

    Step(c, "MMEM:LOAD:CAL \"whole\"", "");
    const std::string e = ErrorOf(c, "MMEM:LOAD:CAL \"cut\"");
    EXPECT_EQ(e.rfind("200,\"Execution error;The calibration was loaded in part: ", 0), 0u) << e;
    EXPECT_NE(e.find("cut.cal"), std::string::npos) << e;
  });
}

// A kit whose standard takes a Touchstone file that has gone since: the client hears which
// file the standard went without.
class KitStandardMissingFileIsSaidToTheClient : public ProgramRig {};

TEST_F(KitStandardMissingFileIsSaidToTheClient, TheLoadNamesTheFile) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const fs::path network = Root() / "open.s1p";
    testenv::WriteBytes(network, "# MHz S RI R 50\n0.1 0.99 0\n20000 0.9 -0.1\n");
    TCalStd& open = *Kit1().GetStandard(1);
    open.SetTouchstoneFile(network.string());
    open.SetUseDatabaseStd(true);
    ASSERT_TRUE(open.GetUseDatabaseStd());
    Step(c, "MMEM:STOR:CKIT 1,\"db\"", "");
    Step(c, "MMEM:LOAD:CKIT 1,\"db\"", "");

    fs::remove(network);
    const std::string e = ErrorOf(c, "MMEM:LOAD:CKIT 1,\"db\"");
    EXPECT_EQ(e.rfind("200,\"Execution error;The calibration kit was loaded in part: ", 0), 0u) << e;
    EXPECT_NE(e.find("open.s1p"), std::string::npos) << e;
    EXPECT_FALSE(open.GetUseDatabaseStd());

    // Stored meanwhile, the kit keeps the standard set to take its file, which the next load
    // takes again once it is back.
    Step(c, "MMEM:STOR:CKIT 1,\"kept\"", "");
    TMemIniFile stored;
    stored.LoadFromBytes(Bytes(Root() / "CalKit/kept.dat"));
    EXPECT_EQ(stored.ReadString("Open", "UseDatabaseStd", "?"), "1");
    EXPECT_EQ(stored.ReadString("Open", "TouchstoneFile", "?"), "./open.s1p");  // at the data folder's top
    testenv::WriteBytes(network, "# MHz S RI R 50\n0.1 0.99 0\n20000 0.9 -0.1\n");
    Step(c, "MMEM:LOAD:CKIT 1,\"kept\"", "");
    EXPECT_TRUE(open.GetUseDatabaseStd());
  });
}

}  // namespace
