// The calibration text form: what the export writes (keys, digits, sections), what the import
// takes (first user section, exact method names, end-of-data rules) and how it fails (nothing
// changes, and the caller learns why).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/FastIni.h"
#include "calibration/CalibrationFormSupport.h"
#include "calibration/KitTestSupport.h"
#include "platform/AtomicFile.h"

namespace {

using kittest::TestFolder;
using Status = TCalibrationForm::TStatus;

// Section name for most hand-made files. The import takes the first user section it finds, so
// another channel's section works too (see the Channel2 case), while a System section is refused.
const std::string kUser0 = "Channel0\\Correction\\11";

using calform::ReadText;
using calform::WriteText;

// A user section with the given data lines.
std::string UserFile(const std::vector<std::string>& lines, const std::string& section = kUser0,
                     const std::string& corName = "F1") {
  // Writes CalPoints as the number of lines given, so the count always matches the data. For
  // example, {good1, good2} gives CalPoints=2, and an empty list gives CalPoints=0 with a Data
  // header and no lines after it.
  std::string text = "[" + section + "]\r\nCorName=" + corName + "\r\nDataTime=2026-01-01 00:00:00\r\n"
                     "KitLabel=Kit\r\nCalIFBW=3000\r\nPower=High\r\nCalPoints=" +
                     std::to_string(lines.size()) + "\r\n\r\n[" + section + "\\Data]\r\n";
  // Lines are appended exactly as given, with the export's CRLF endings, so a malformed line
  // reaches the parser unchanged.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A calibration whose table the tests recognise.
void FillKnown(TCalibr& cal) {
  // Starts from the sample table, then sets range settings that no test file produces. A rejected
  // import that still touched the settings would then show up in the snapshot comparison.
  calform::FillSample(cal);
  cal.Settings.MinFrequency = 11.0;
  cal.Settings.MaxFrequency = 22.0;
  cal.Settings.NPoints = 3;
}

// Inside the program frequencies are in MHz and in the file they are in hertz. For example,
// 1234.56789012345 MHz is 1234567890.12345 Hz, which 12 significant digits round to 1234567890.12.
TEST(CalibrationText, ExportWritesTheKeysAndOneLinePerPointWithFixedDigits) {
  const std::string path = TestFolder("text") + "/export.cal";
  WriteText(path, "old contents");
  TCalibr cal;
  calform::FillSample(cal);
  cal.Terms->GetPoint(1)->Frequency = 1234.56789012345;
  // Port 0, point 1: the real part rounds to 0.123456789 at 9 digits, and the tiny imaginary part
  // keeps its exponent form.
  cal.Terms->SetErrorTermA(0, 1, TComplex{0.123456789123, -1.5e-7});
  cal.ExportToIni(path, "System\\Correction\\11", "Low");
  const std::string text = ReadText(path);
  EXPECT_EQ(std::string::npos, text.find("old contents"));
  // The header has to open the file exactly, with the keys in this order. CalPoints=3 is the
  // sample's point count, and CorName, DataTime and KitLabel come from FillSample.
  EXPECT_EQ(0u, text.find("[System\\Correction\\11]\r\nCorName=F1\r\nDataTime=2026-03-14 15:09:26\r\n"
                          "KitLabel=Набор калибровки\r\nCalIFBW=3000\r\nPower=Low\r\nCalPoints=3\r\n"))
      << text;
  // The first sample point is written as 100000000 Hz, followed by its term parts.
  EXPECT_NE(std::string::npos, text.find("[System\\Correction\\11\\Data]\r\n100000000 0.125 -0.25 "));
  // 12 significant digits for the frequency in hertz, 9 for each term part.
  EXPECT_NE(std::string::npos, text.find("\r\n1234567890.12 0.123456789 -1.5e-07 0.265625 "));
}

TEST(CalibrationText, ExportWithoutTermsWritesTheFiveKeysOnly) {
  const std::string path = TestFolder("text") + "/empty.cal";
  TCalibr cal;
  // A fresh TCalibr has no Terms, so the export has no points to write.
  cal.ExportToIni(path, kUser0, "High");
  TFastIni ini(path);
  std::vector<std::string> keys;
  ini.ReadSection(kUser0, keys);
  // This is an ordered comparison: CalPoints is left out and the five keys keep their export
  // order.
  EXPECT_EQ((std::vector<std::string>{"CorName", "DataTime", "KitLabel", "CalIFBW", "Power"}), keys);
  EXPECT_FALSE(ini.SectionExists(kUser0 + "\\Data"));

  // Such a file holds no calibration: its import is refused and the calibration stays.
  TCalibr back;
  FillKnown(back);
  const calform::Snapshot before = calform::Take(back);
  // The data is missing and the CalPoints key is absent too, so the import refuses the file with
  // "no calibration data".
  const auto result = back.ImportFromIni(path);
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_NE(std::string::npos, result.Reason.English.find("no calibration data")) << result.Reason.English;
  EXPECT_TRUE(before == calform::Take(back));
}

TEST(CalibrationText, RoundTripKeepsThePort0ReflectionTermsToTheWrittenDigits) {
  const std::string path = TestFolder("text") + "/f1.cal";
  TCalibr a;
  a.Method[0] = cmF1;
  a.Settings.CommonIFBW = 1000;
  a.DataTime = "2026-02-03 04:05:06";
  a.KitLabel = "Kit A";
  std::vector<double> f;
  // 101 frequencies starting at 85 with a step full of digits, so that rounding to 12 significant
  // digits actually has an effect.
  for (int i = 0; i < 101; ++i) f.push_back(85.0 + i * 53.1234567891);
  a.Terms = new TCalRange(cmF1, 0, f);
  for (int i = 0; i < 101; ++i) {
    a.Terms->SetErrorTermA(0, i, TComplex{std::cos(i * 0.1) / 3, std::sin(i * 0.37) * 1e-3});
    a.Terms->SetErrorTermB(0, i, TComplex{1.0 / (i + 7), -2.0 / (i + 3)});
    // An imaginary part above ten thousand checks that the 9-digit tolerance is relative, not
    // absolute.
    a.Terms->SetErrorTermC(0, i, TComplex{-0.1 * i, 12345.678901234});
    a.Terms->SetErrorTermD(1, i, TComplex{0.9, 0.1});
  }
  a.ExportToIni(path, kUser0, "High");
  TCalibr b;
  int changes = 0;
  // A successful import must report itself through at least one change event.
  b.OnChange = [&](TFObject*) { ++changes; };
  ASSERT_EQ(Status::Loaded, b.ImportFromIni(path).Status);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(cmF1, b.Method[0]);
  // Only the first method is carried, so the second stays at the fresh object's value.
  EXPECT_EQ(0, b.Method[1]);
  EXPECT_EQ(1000, b.Settings.CommonIFBW);
  EXPECT_EQ("2026-02-03 04:05:06", b.DataTime);
  EXPECT_EQ("Kit A", b.KitLabel);
  ASSERT_NE(nullptr, b.Terms);
  ASSERT_EQ(101, b.Terms->GetCount());
  EXPECT_EQ(101, b.Settings.NPoints);
  // After import the range settings follow the first and last imported frequencies.
  EXPECT_NEAR(f.front(), b.Settings.MinFrequency, 1e-12 * f.front());
  EXPECT_NEAR(f.back(), b.Settings.MaxFrequency, 1e-12 * f.back());
  // Allows half a unit in the last of `digits` significant digits. For 0.123456789123 and 9 digits
  // the bound is about 6.2e-10, and the written 0.123456789 is off by 1.2e-10, so it passes. A
  // value of zero must come back exactly zero.
  auto near = [](double x, double y, double digits) { return std::fabs(x - y) <= std::fabs(x) * 0.5 * std::pow(10.0, 1 - digits); };
  for (int i = 0; i < 101; ++i) {
    EXPECT_TRUE(near(f[static_cast<size_t>(i)], b.Terms->GetFrequency(i), 12)) << i;
    for (auto [x, y] : {std::pair{a.Terms->GetErrorTermA(0, i), b.Terms->GetErrorTermA(0, i)},
                        std::pair{a.Terms->GetErrorTermB(0, i), b.Terms->GetErrorTermB(0, i)},
                        std::pair{a.Terms->GetErrorTermC(0, i), b.Terms->GetErrorTermC(0, i)}}) {
      EXPECT_TRUE(near(x.Re, y.Re, 9)) << i << ": " << x.Re << " vs " << y.Re;
      EXPECT_TRUE(near(x.Im, y.Im, 9)) << i << ": " << x.Im << " vs " << y.Im;
    }
    EXPECT_EQ((TComplex{0, 0}), b.Terms->GetErrorTermD(1, i));  // transmission is not carried
  }
}

TEST(CalibrationText, ImportTakesTheFirstUserSectionAndExactMethodNames) {
  const std::string folder = TestFolder("text");
  // Only channel 2's section: it is read.
  WriteText(folder + "/c2.cal", UserFile({"1000000 1 0 0 0 0 0"}, "Channel2\\Correction\\11", "RO"));
  TCalibr cal;
  ASSERT_EQ(Status::Loaded, cal.ImportFromIni(folder + "/c2.cal").Status);
  EXPECT_EQ(cmRO, cal.Method[0]);
  ASSERT_EQ(1, cal.Terms->GetCount());
  // 1000000 in the file is hertz and reads back as 1.0 MHz.
  EXPECT_EQ(1.0, cal.Terms->GetFrequency(0));
  // After the frequency, the six numbers are A, B and C as real/imaginary pairs, so "1 0 0 0 0 0"
  // sets A to 1.
  EXPECT_EQ((TComplex{1, 0}), cal.Terms->GetErrorTermA(0, 0));
  EXPECT_EQ((TComplex{0, 0}), cal.Terms->GetErrorTermB(0, 0));
  EXPECT_EQ((TComplex{0, 0}), cal.Terms->GetErrorTermC(0, 0));
  // 3000 comes from the CalIFBW key that UserFile writes.
  EXPECT_EQ(3000, cal.Settings.CommonIFBW);

  struct Case {
    const char* name;
    int method;
  };
  // Names must match exactly. Lower case, empty or extended names still load, but with method 0.
  for (const Case& c : {Case{"RT", cmRT}, Case{"RO", cmRO}, Case{"RS", cmRS}, Case{"F1", cmF1}, Case{"OP", cmOP},
                        Case{"RO+S", cmROS}, Case{"f1", 0}, Case{"ro+s", 0}, Case{"", 0}, Case{"F1+", 0}}) {
    WriteText(folder + "/m.cal", UserFile({"1000000 1 0 0 0 0 0"}, kUser0, c.name));
    // The same calibration is reused on purpose. An unknown name must set 0 rather than keep the
    // method of the previous case.
    ASSERT_EQ(Status::Loaded, cal.ImportFromIni(folder + "/m.cal").Status) << c.name;
    EXPECT_EQ(c.method, cal.Method[0]) << "\"" << c.name << "\"";
  }
}

// An export holds every point it counts, each on a line of seven numbers. A cut export, a bad
// line anywhere or a data section without lines would replace a full calibration with a part
// of one: the import is refused, says why, and the calibration stays as it was.
TEST(CalibrationText, CalImportRefusesPartial) {
  const std::string folder = TestFolder("text");
  // A full export of 201 points, as the program writes it.
  TCalibr full;
  std::vector<double> frequencies;
  for (int i = 0; i < 201; ++i) frequencies.push_back(100.0 + 10.0 * i);
  full.Method[0] = cmF1;
  // A 201-point table on port 0; only A is filled, and B and C keep their defaults.
  full.Terms = TCalRange::CreateFromFrequencies(cmF1, 0, frequencies);
  for (int i = 0; i < 201; ++i) full.Terms->GetPoint(i)->A[0] = TComplex{0.5, 0.001 * i};
  full.ExportToIni(folder + "/full.cal", kUser0, "High");
  const std::string text = ReadText(folder + "/full.cal");
  // The same file cut at the line end after 95 data lines.
  size_t cut = text.find("[" + kUser0 + "\\Data]");
  ASSERT_NE(std::string::npos, cut);
  // The first find ends the header line, and each of the next 95 ends one data line. The file
  // therefore stops after 95 of its 201 counted points, which is the reason the first case
  // expects.
  for (int line = 0; line <= 95; ++line) cut = text.find("\r\n", cut) + 2;

  // Two valid rising points, at 1 and 2 MHz, that the cases build on.
  const std::string good1 = "1000000 0.5 0 0 0 0 0";
  const std::string good2 = "2000000 0.5 0 0 0 0 0";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  // Each case names the text its rejection reason must contain. A bad last line is refused by its
  // number rather than taken as the end of the data, and an extra line beyond CalPoints is refused
  // as "2 of 1".
  const Case cases[] = {
      {"cut export", text.substr(0, cut), "95 of 201"},
      {"one bad line", UserFile({good1, good2, "nan inf 0 0 0 0 0", "9000000 1 2 3 4 5 6"}), "data line 3"},
      {"six numbers", UserFile({good1, "3000000 1 2 3 4 5"}), "data line 2"},
      {"eight numbers", UserFile({good1, "3000000 1 2 3 4 5 6 7"}), "data line 2"},
      {"overflow", UserFile({good1, "3000000 1e999 2 3 4 5 6"}), "data line 2"},
      {"commas as separators", UserFile({"3000000,1,2,3,4,5,6"}), "data line 1"},
      {"falling", UserFile({good1, good2, "1500000 1 2 3 4 5 6"}), "falling"},
      {"zero", UserFile({"0 1 2 3 4 5 6"}), "data line 1"},
      {"negative", UserFile({"-3000000 1 2 3 4 5 6"}), "data line 1"},
      {"garbage last", UserFile({good1, good2, "garbage"}), "data line 3"},
      {"data section without lines", UserFile({}), "no calibration data line"},
      {"no data section", "[" + kUser0 + "]\r\nCorName=F1\r\nCalPoints=3\r\n", "no calibration data"},
      {"more lines than counted", "[" + kUser0 + "]\r\nCalPoints=1\r\n[" + kUser0 + "\\Data]\r\n" + good1 + "\r\n" +
                                      good2 + "\r\n", "2 of 1"},
  };
  // Each case starts from a freshly filled calibration. A rejection must fire no event and leave
  // the snapshot equal.
  for (const Case& c : cases) {
    // Puts the case's name into any failure message.
    SCOPED_TRACE(c.what);
    WriteText(folder + "/bad.cal", c.text);
    TCalibr cal;
    FillKnown(cal);
    const calform::Snapshot before = calform::Take(cal);
    int changes = 0;
    cal.OnChange = [&](TFObject*) { ++changes; };
    const auto result = cal.ImportFromIni(folder + "/bad.cal");
    EXPECT_EQ(Status::Rejected, result.Status);
    EXPECT_NE(std::string::npos, result.Reason.English.find(c.reason)) << result.Reason.English;
    EXPECT_EQ(0, changes);
    EXPECT_TRUE(before == calform::Take(cal));
  }

  // What an export holds, and hand-made files without a count, still import whole.
  TCalibr back;
  ASSERT_EQ(Status::Loaded, back.ImportFromIni(folder + "/full.cal").Status);
  EXPECT_EQ(201, back.Terms->GetCount());
  const struct {
    std::string line;
    int points;
  } good[] = {
      {"2000000 1 2 3 4 5 6", 3},    // equal frequencies stay (segments may touch)
      {"3000000 1,5 2 3 4 5 6", 3},  // a decimal comma inside a number is a number
  };
  // These files have no CalPoints key, so no count check applies and all three lines load.
  for (const auto& g : good) {
    WriteText(folder + "/good.cal", "[" + kUser0 + "]\r\nCorName=F1\r\n[" + kUser0 + "\\Data]\r\n" + good1 + "\r\n" +
                                        good2 + "\r\n" + g.line + "\r\n");
    TCalibr cal;
    ASSERT_EQ(Status::Loaded, cal.ImportFromIni(folder + "/good.cal").Status) << g.line;
    EXPECT_EQ(g.points, cal.Terms->GetCount());
    EXPECT_EQ(g.points, cal.Settings.NPoints);
    // The minimum comes from good1's 1000000 Hz, which becomes 1.0 MHz.
    EXPECT_EQ(1.0, cal.Settings.MinFrequency);
  }
}

TEST(CalibrationText, FailedImportsChangeNothingAndSayWhy) {
  const std::string folder = TestFolder("text");
  struct Case {
    std::string file;
    std::string text;  // empty: no file
    std::string reason;
  };
  TCalibr binary;
  calform::FillSample(binary);
  // Writes a real binary calibration under the .cal name. Its case has empty text, so the loop
  // does not overwrite it.
  binary.SaveToFile(folder + "/binary.cal");
  const Case cases[] = {
      {"missing.cal", "", "does not exist"},
      {"system.cal", UserFile({"1000000 1 0 0 0 0 0"}, "System\\Correction\\11"), "no user calibration"},
      {"nodata.cal", UserFile({"x", "1000000 1 0 0 0 0 0"}), "data line 1"},
      {"emptydata.cal", UserFile({}), "no calibration data line"},
      {"binary.cal", "", "binary calibration file"},
  };
  for (const Case& c : cases) {
    // Empty text means nothing is written, so missing.cal never exists and binary.cal keeps its
    // binary contents.
    if (!c.text.empty()) WriteText(folder + "/" + c.file, c.text);
    TCalibr cal;
    FillKnown(cal);
    const calform::Snapshot before = calform::Take(cal);
    int changes = 0;
    cal.OnChange = [&](TFObject*) { ++changes; };
    const auto result = cal.ImportFromIni(folder + "/" + c.file);
    EXPECT_EQ(Status::Rejected, result.Status) << c.file;
    EXPECT_NE(std::string::npos, result.Reason.English.find(c.reason)) << c.file << ": " << result.Reason.English;
    EXPECT_EQ(0, changes) << c.file;
    EXPECT_TRUE(before == calform::Take(cal)) << c.file;
  }
}

TEST(CalibrationText, ExportFailureKeepsTheOldFileAndSaysSo) {
  const std::string folder = TestFolder("text");
  TCalibr cal;
  calform::FillSample(cal);
  // The parent folder does not exist, so the export throws EAbort instead of failing silently.
  EXPECT_THROW(cal.ExportToIni(folder + "/missing folder/x.cal", kUser0, "High"), EAbort);
  // A folder in the file's place cannot be replaced; it stays.
  std::filesystem::create_directory(folder + "/taken.cal");
  EXPECT_THROW(cal.ExportToIni(folder + "/taken.cal", kUser0, "High"), EAbort);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.cal"));
}

}  // namespace
