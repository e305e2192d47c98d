// Replies a client can parse and errors it can read: numbers that are numbers, one error shape,
// files where the program's own browser finds them, limit segments that cover the points they
// name, and values that read back as they were put.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "CalcRig.h"
#include "ScpiTestSteps.h"
#include "automation/ScpiSession.h"
#include "base/NumberText.h"
#include "platform/Paths.h"
#include "traces/LimitLine.h"

using automation::FormatReply;
using automation::ScpiTestClient;
using automation::TScpiServer;
using automation::ValueType;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

using scpisteps::k222;

class ScpiReplies : public CalcRig {};


fs::path Root() { return fs::path(platform::Paths::dataRoot()); }

TEST(ScpiReplyText, NotANumberReplyIsScpisOwn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatReply(Variant(nan), ValueType::Double), "9.91E37");
  EXPECT_EQ(FormatReply(Variant(inf), ValueType::Double), "9.9E37");
  EXPECT_EQ(FormatReply(Variant(-inf), ValueType::Double), "-9.9E37");
  EXPECT_EQ(FormatReply(Variant(std::vector<double>{1.5, nan, inf, -inf, -0.25}), ValueType::Array),
            "1.5,9.91E37,9.9E37,-9.9E37,-0.25");
  EXPECT_EQ(FormatReply(Variant(std::vector<Variant>{Variant(nan), Variant(2.0)}), ValueType::Array), "9.91E37,2");
}

// An array reply is every value's shortest round-trip text (Python's repr gives the same digits),
// also when every value needs the longest text there is.
TEST(ScpiReplyText, ArrayReplyOfTheLongestTexts) {
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {{-2.2250738585072014e-308, "-2.2250738585072014e-308"},
               {-1.7976931348623157e308, "-1.7976931348623157e+308"},
               {5e-324, "5e-324"},
               {0.1 + 0.2, "0.30000000000000004"},
               {-1.0 / 3, "-0.3333333333333333"},
               {1e23, "1e+23"},
               {-0.0, "-0"},
               {std::numeric_limits<double>::quiet_NaN(), "9.91E37"}};
  for (size_t repeat : {size_t{1}, size_t{1000}}) {
    std::vector<double> values;
    std::string expected;
    for (size_t k = 0; k < repeat; ++k) {
      for (const Case& c : cases) {
        values.push_back(c.Value);
        if (!expected.empty()) expected += ',';
        expected += c.Text;
      }
    }
    EXPECT_EQ(FormatReply(Variant(values), ValueType::Array), expected);
  }
  EXPECT_EQ(FormatReply(Variant(std::vector<double>{}), ValueType::Array), "");
}

TEST_F(ScpiReplies, NotANumberReplyNeverComesFromAPut) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    Step(c, "SENS:CORR:EXT:STAT ON;:SENS:CORR:EXT:PORT1:TIME 1e-9", "");
    // Puts that could only make the data non-finite: refused, nothing changed.
    const char* refused[] = {
        "SENS:CORR:EXT:PORT1:TIME 1e300", "SENS:CORR:EXT:PORT1:TIME -2",   "SENS:CORR:EXT:PORT1:LDC 1e300",
        "SENS:CORR:EXT:PORT1:LOSS 1,1e300", "SENS:CORR:EXT:PORT1:LOSS 2,-5000",
        "SENS:CORR:COLL:CKIT:STAN1:C0 1e300", "SENS:CORR:COLL:CKIT:STAN2:L3 -1e30",
        "SENS:CORR:COLL:CKIT:STAN1:DEL 1", "SENS:CORR:COLL:CKIT:STAN3:Z0 0", "SENS:CORR:COLL:CKIT:STAN3:LOSS -1",
    };
    for (const char* line : refused) Step(c, line, "", k222);
    Step(c, "SENS:CORR:EXT:PORT1:TIME?", "1e-09");
    // At the bounds the data stays finite.
    Step(c, "SENS:CORR:EXT:PORT1:TIME 1;:SENS:CORR:EXT:PORT1:LDC 1000", "");
    Step(c, "SENS:CORR:COLL:CKIT:STAN1:C0 1e9;:SENS:CORR:COLL:CKIT:STAN1:DEL 1e-6", "");
    ASSERT_TRUE(c.Command("INIT"));
    ASSERT_TRUE(c.Command("*WAI", 60000));
    const std::string data = c.Query("CALC:SEL:DATA:FDAT?").value_or("");
    EXPECT_FALSE(data.empty());
    EXPECT_EQ(data.find("nan"), std::string::npos);
    EXPECT_EQ(data.find("E37"), std::string::npos);
  });
}

TEST_F(ScpiReplies, ErrorTextShapeIsOneAndNamesFilesInTheDataRoot) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    const std::string root = platform::Paths::dataRoot();
    // One shape for every 200 with a detail.
    Step(c, "MMEM:LOAD:SEGM \"nosuch\"", "",
         "200,\"Execution error;The segment table \"\"nosuch\"\" is refused: it does not exist; nothing was changed\"");
    Step(c, "MMEM:DEL \"nosuch\"", "", "200,\"Execution error;File not found: nosuch\"");
    // A FIFO is not a file to read (reading it would wait for a writer).
    fs::create_directories(Root() / "State");
    const fs::path fifo = Root() / "State" / "pipe.cfg";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Step(c, "MMEM:LOAD:STAT \"pipe\"", "",
         "200,\"Execution error;The instrument state \"\"pipe\"\" is refused: it is not a regular file; nothing was changed\"");
    fs::remove(fifo);
    // A state file loaded as a calibration is named for what it is.
    Step(c, "MMEM:STOR:STAT \"st1\"", "");
    const std::string asCal = scpisteps::ErrorOf(c, "MMEM:LOAD:CAL \"st1.cfg\"");
    EXPECT_EQ(asCal.rfind("200,\"Execution error;", 0), 0u) << asCal;
    EXPECT_NE(asCal.find("instrument state file"), std::string::npos) << asCal;
    EXPECT_EQ(asCal.find("calibration text"), std::string::npos) << asCal;
    // A fixture file that cannot be read: the name as the client knows it, not the root.
    fs::create_directories(Root() / "FixtureSim" / "dir.s2p");
    const std::string fixture = scpisteps::ErrorOf(c, "CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"dir\"");
    EXPECT_EQ(fixture.rfind("200,\"Execution error;", 0), 0u) << fixture;
    EXPECT_EQ(fixture.find(root), std::string::npos) << fixture;
    {
      std::ofstream bad(Root() / "FixtureSim" / "bad.s2p");
      bad << "# Hz S RI R 50\n1e6 x y\n";
    }
    const std::string damaged = scpisteps::ErrorOf(c, "CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"bad\"");
    EXPECT_EQ(damaged.find(root), std::string::npos) << damaged;
  });
}

TEST_F(ScpiReplies, StoreDefaultExtensionAsTheSaveDialogsGiveIt) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    Step(c, "CALC:SEL:LIM:DATA 1,1,1e8,2e8,-10,-10", "");
    struct Row {
      const char* store;
      fs::path file;
      const char* load;  // empty: none
    };
    const Row rows[] = {
        {"MMEM:STOR:LIM \"lim1\"", fs::path("Limit") / "lim1.lim", "MMEM:LOAD:LIM \"lim1\""},
        {"MMEM:STOR:RLIM \"rip1\"", fs::path("Limit") / "rip1.rlm", "MMEM:LOAD:RLIM \"rip1\""},
        {"MMEM:STOR:SEGM \"seg1\"", fs::path("Segment") / "seg1.seg", "MMEM:LOAD:SEGM \"seg1\""},
        {"MMEM:STOR:IMAG \"img1\"", fs::path("Image") / "img1.png", ""},
        // A name with an extension keeps it.
        {"MMEM:STOR:LIM \"lim2.txt\"", fs::path("Limit") / "lim2.txt", "MMEM:LOAD:LIM \"lim2.txt\""},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.store);
      fs::remove(Root() / r.file);
      fs::remove(Root() / r.file.parent_path() / r.file.stem());
      Step(c, r.store, "");
      EXPECT_TRUE(fs::is_regular_file(Root() / r.file));
      EXPECT_FALSE(fs::exists(Root() / r.file.parent_path() / r.file.stem()));
      if (*r.load) Step(c, r.load, "");
    }
    // The image is a PNG, as its extension says.
    std::ifstream png(Root() / "Image" / "img1.png", std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // A file stored without extension by an older program still loads by its bare name.
    fs::copy_file(Root() / "Limit" / "lim1.lim", Root() / "Limit" / "old", fs::copy_options::overwrite_existing);
    Step(c, "MMEM:LOAD:LIM \"old\"", "");
  });
}

// Segments whose ends are the points' stimuli as read back over SCPI (hertz, or seconds in
// time domain) cover those points: each one-point segment fails its point.
TEST_F(ScpiReplies, LimitSegmentEndsCoverThePointsTheyName) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    Grid(199, 100.1, 4321.7);
    Shape(Active(), [](double) { return -20.0; });
    for (const bool timeDomain : {false, true}) {
      SCOPED_TRACE(timeDomain ? "time domain" : "frequency");
      if (timeDomain) {
        Step(c, "SYST:DTFU SEC;:CALC:SEL:TRAN:TIME:STAT ON;:CALC:SEL:TRAN:TIME:STAR 1.3e-9;STOP 7.7e-9", "");
        Active().ResizeToChannel();
        Shape(Active(), [](double) { return -20.0; });
      }
      Step(c, "CALC:SEL:LIM:STAT ON", "");
      const std::vector<double> all = Numbers(c.Query("CALC:SEL:LIM:REP:ALL?").value_or(""));
      ASSERT_EQ(all.size(), 4u * Active().GetPointCount());
      const size_t n = all.size() / 4;
      // One upper-limit segment of one point per point.
      std::string table = "CALC:SEL:LIM:DATA " + IntToText(static_cast<long long>(n));
      for (size_t i = 0; i < n; ++i) {
        const std::string x = FloatToText(all[4 * i]);
        table += ",1," + x + "," + x + ",-100,-100";
      }
      Step(c, table, "");
      EXPECT_EQ(c.Query("CALC:SEL:LIM:REP:POIN?"), IntToText(static_cast<long long>(n)));
      const std::vector<double> failed = Numbers(c.Query("CALC:SEL:LIM:REP:DATA?").value_or(""));
      EXPECT_EQ(failed.size(), n);
      const std::vector<double> verdicts = Numbers(c.Query("CALC:SEL:LIM:REP:ALL?").value_or(""));
      ASSERT_EQ(verdicts.size(), 4 * n);
      size_t covered = 0;
      for (size_t i = 0; i < n; ++i) covered += verdicts[4 * i + 1] == 0 ? 1 : 0;
      EXPECT_EQ(covered, n);
      Step(c, "CALC:SEL:LIM:FAIL?", "1");
    }
  });
}

// Values kept in other units (MHz, ns) read back as they were put, in the same unit: the
// conversion there and back would leave them a binary digit off (1099999.9999999998 for 1.1e6).
TEST_F(ScpiReplies, PutReadBackInTheSameUnit) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    struct Row {
      const char* put;
      const char* query;
      const char* value;
    };
    const Row rows[] = {
        {"CALC:SEL:LIM:OFFS:STIM 1.1e6", "CALC:SEL:LIM:OFFS:STIM?", "1100000"},
        {"CALC:SEL:LIM:DATA 1,1,1.234e8,2.7e8,-3,-3", "CALC:SEL:LIM:DATA?", "1,1,123400000,2.7e+08,-3,-3"},
        {"CALC:SEL:RLIM:DATA 1,1,1.234e8,2.7e8,0.5", "CALC:SEL:RLIM:DATA?", "1,1,123400000,2.7e+08,0.5"},
        // Seconds in time domain, kept in ns.
        {"SYST:DTFU SEC;:CALC:SEL:TRAN:TIME:STAT ON;:CALC:SEL:LIM:DATA 1,1,3.3e-9,6e-9,-3,-3", "CALC:SEL:LIM:DATA?",
         "1,1,3.3e-09,6e-09,-3,-3"},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.put);
      Step(c, r.put, "");
      Step(c, r.query, r.value);
    }
  });
}

}  // namespace
