// The binary calibration form: byte-exact against the forms the peer script packs with
// Python's struct and zlib, the sizes of the layout, round trips through files and the state
// file's hex value, which damage rejects the form and which only drops the extension, and the
// user-calibration and factory-file operations of the module.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/ProgramPaths.h"
#include "calibration/CalibrationFormSupport.h"
#include "calibration/CalibratorModule.h"
#include "calibration/KitTestSupport.h"
#include "calibration/RunTestSupport.h"
#include "common/TestEnv.h"
#include "instrument/Device.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

namespace {

using calform::FillSample;
using calform::ReadGolden;
using calform::Term;
using kittest::TestFolder;
using Status = TCalibrationForm::TStatus;

// Replaces any OnChange the calibration already had with a counter. The lambda captures this, so
// the counter must stay alive and in place for as long as the calibration can still fire.
struct ChangeCounter {
  explicit ChangeCounter(TCalibr& cal) { cal.OnChange = [this](TFObject*) { ++Count; }; }
  int Count = 0;
};

// Checks everything FillSample puts into a form: three frequencies, all eight terms per record,
// the two methods, the port-match flags and both texts. The reads and file loads below use it to
// prove a form came back whole.
void ExpectSampleTerms(const TCalibr& cal) {
  ASSERT_NE(nullptr, cal.Terms);
  ASSERT_EQ(3, cal.Terms->GetCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calform::SampleFrequency(i), cal.Terms->GetFrequency(i));
    for (int port = 0; port < 2; ++port) {
      // Term(i, t) gives term A slot t = port, B t = 2 + port, and so on. For example, record 1,
      // port 1, term A is Term(1, 1) = {0.25 + 0.0078125, -0.5 + 0.5} = {0.2578125, 0}.
      EXPECT_EQ(Term(i, 0 + port), cal.Terms->GetErrorTermA(port, i)) << i << "/" << port;
      EXPECT_EQ(Term(i, 2 + port), cal.Terms->GetErrorTermB(port, i)) << i << "/" << port;
      EXPECT_EQ(Term(i, 4 + port), cal.Terms->GetErrorTermC(port, i)) << i << "/" << port;
      EXPECT_EQ(Term(i, 6 + port), cal.Terms->GetErrorTermD(port, i)) << i << "/" << port;
    }
  }
  EXPECT_EQ(4, cal.Method[0]);
  EXPECT_EQ(1, cal.Method[1]);
  EXPECT_TRUE(cal.PortMatch[0]);
  EXPECT_FALSE(cal.PortMatch[1]);
  EXPECT_EQ("2026-03-14 15:09:26", cal.DataTime);
  // 31 bytes of Cyrillic and a blank, cut to the 19 bytes of whole characters that fit.
  EXPECT_EQ("Набор кали", cal.KitLabel);
}

// Both variants must match the stored golden bytes exactly, so any change in layout, field order,
// checksum or text encoding shows up here.
TEST(CalibrationForm, WritesThePeerGoldenForms) {
  for (bool grid : {false, true}) {
    TCalibr cal;
    FillSample(cal, grid);
    std::vector<uint8_t> form;
    cal.WriteToStream(form);
    const std::vector<uint8_t> golden = ReadGolden(grid ? "calform_grid.bin" : "calform_v2.bin");
    // ReadGolden returns an empty vector when the file cannot be opened, so this stops before a
    // misleading comparison against nothing.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, form) << (grid ? "grid" : "version 2");
  }
}

TEST(CalibrationForm, ReadsThePeerGoldenVersion2Form) {
  TCalibr cal;
  ChangeCounter changes(cal);
  const auto result = cal.ReadFromStream(ReadGolden("calform_v2.bin"));
  EXPECT_EQ(Status::Loaded, result.Status) << result.Reason.English;
  ExpectSampleTerms(cal);
  EXPECT_EQ(calform::SampleSettings(), cal.Settings);
  EXPECT_EQ(calform::SampleSegments(), cal.Segments);
  // A successful read announces itself exactly once, not once per field or record.
  EXPECT_EQ(1, changes.Count);
}

TEST(CalibrationForm, ReadsThePeerGoldenGridFormAndKeepsTheSegments) {
  TCalibr cal;
  // These segments and this FixedFreq differ from anything in the form, so seeing them unchanged
  // afterwards shows that reading a sweep-mode-3 form leaves them alone.
  cal.Segments = {TSegment{}};
  cal.Settings.FixedFreq = 77.0;
  const auto result = cal.ReadFromStream(ReadGolden("calform_grid.bin"));
  EXPECT_EQ(Status::Loaded, result.Status) << result.Reason.English;
  ExpectSampleTerms(cal);
  // Only the header's stimulus fields take the grid values.
  EXPECT_EQ(3, cal.Settings.SweepMode);
  EXPECT_EQ(893, cal.Settings.NPoints);
  EXPECT_EQ(85.0, cal.Settings.MinFrequency);
  EXPECT_EQ(5400.0, cal.Settings.MaxFrequency);
  EXPECT_EQ(300, cal.Settings.CommonIFBW);
  EXPECT_EQ(77.0, cal.Settings.FixedFreq);
  EXPECT_EQ(TSegments{TSegment{}}, cal.Segments);
}

// The older stimulus record has its own field order; every field carries a value of its own.
TEST(CalibrationForm, ReadsThePeerGoldenVersion1Form) {
  TCalibr cal;
  const auto result = cal.ReadFromStream(ReadGolden("calform_v1.bin"));
  EXPECT_EQ(Status::Loaded, result.Status) << result.Reason.English;
  ExpectSampleTerms(cal);
  const TRangeSettings& s = cal.Settings;
  EXPECT_EQ(51, s.NPoints);
  EXPECT_EQ(1, s.SweepMode);
  EXPECT_EQ(1000, s.CommonIFBW);
  EXPECT_EQ(120.0, s.MinFrequency);
  EXPECT_EQ(180.0, s.MaxFrequency);
  EXPECT_EQ(1.5, s.CommonDelay);
  EXPECT_EQ(-7.5, s.OutputPower);
  EXPECT_EQ(0.25, s.PowerSlope);
  EXPECT_EQ(-20.0, s.MinPower);
  EXPECT_EQ(2.0, s.MaxPower);
  EXPECT_EQ(160.0, s.FixedFreq);
  EXPECT_TRUE(s.FOMState);
  EXPECT_EQ(3.5, s.FOMOffset[0]);
  EXPECT_EQ(-4.25, s.FOMOffset[1]);
  EXPECT_EQ(-1, s.FOMMultiplier[0]);
  EXPECT_EQ(2, s.FOMMultiplier[1]);
  EXPECT_EQ(3, s.FOMDivider[0]);
  EXPECT_EQ(7, s.FOMDivider[1]);
  EXPECT_TRUE(s.FOMAdjust);
  EXPECT_EQ(1, s.FOMAdjPort);
  EXPECT_EQ(-0.25, s.FOMAdjValue[0]);
  EXPECT_EQ(0.375, s.FOMAdjValue[1]);
  EXPECT_FALSE(s.SegmentListIFBW);
  EXPECT_TRUE(s.SegmentListPower);
  EXPECT_TRUE(s.SegmentListDelay);
  EXPECT_EQ(1, s.SegmentCount);
  // This form holds a single segment, the second sample segment, which agrees with SegmentCount 1
  // above.
  EXPECT_EQ(TSegments{calform::SampleSegments()[1]}, cal.Segments);
}

// Fixed sizes pin the layout: any change in header, record or extension size changes these byte
// counts.
TEST(CalibrationForm, SizesOfALinearUserCalibrationAndASystemGrid) {
  TCalibr user;
  user.Settings.SweepMode = 0;
  user.Settings.NPoints = 201;
  user.Segments = {TSegment{}};
  std::vector<double> f(201);
  for (int i = 0; i < 201; ++i) f[static_cast<size_t>(i)] = 100.0 + i * 5.0;
  user.Terms = new TCalRange(4, 0, f);
  user.Method[0] = 4;
  std::vector<uint8_t> form;
  user.WriteToStream(form);
  EXPECT_EQ(27622u, form.size());
  // Writing sets SegmentCount from the segment table, here one entry.
  EXPECT_EQ(1, user.Settings.SegmentCount);

  TCalibr grid;
  grid.Settings.SweepMode = 3;
  grid.Segments = {TSegment{}, TSegment{}};
  grid.Terms = new TCalRange(0, 0, std::vector<double>(848, 100.0));
  grid.WriteToStream(form);
  EXPECT_EQ(115414u, form.size());
}

TEST(CalibrationForm, RoundTripKeepsTermsMethodsFlagsStimulusAndSegments) {
  TCalibr a;
  FillSample(a);
  // The smallest step above 0.3 and a value near the bottom of the double range only survive if
  // the terms are stored bit for bit, without rounding.
  a.Terms->SetErrorTermA(0, 1, TComplex{std::nextafter(0.3, 1.0), -1e-300});
  a.KitLabel = "0123456789012345678901234";  // 25 characters: 19 are stored
  std::vector<uint8_t> form;
  a.WriteToStream(form);
  TCalibr b;
  ASSERT_EQ(Status::Loaded, b.ReadFromStream(form).Status);
  EXPECT_EQ("0123456789012345678", b.KitLabel);
  // Putting back the long label lets the rewrite be compared against every other byte.
  b.KitLabel = a.KitLabel;
  std::vector<uint8_t> again;
  b.WriteToStream(again);
  // Byte-equal forms: same terms, methods, flags, texts, stimulus record and segments.
  EXPECT_EQ(form, again);
  EXPECT_EQ(a.Settings, b.Settings);
  EXPECT_EQ(a.Segments, b.Segments);
}

TEST(CalibrationForm, AFlippedRecordBitRejectsTheWholeForm) {
  std::vector<uint8_t> form = ReadGolden("calform_v2.bin");
  // Flips one bit in the record data that follows the header, which the record checksum covers.
  form[TCalibrationForm::HeaderSize + 136 + 17] ^= 0x08;
  TCalibr cal;
  // The target is set apart from the golden content (term A changed, one segment dropped), so any
  // partial load would show in the snapshot.
  FillSample(cal);
  cal.Terms->SetErrorTermA(0, 0, TComplex{9, 9});
  cal.Segments.pop_back();
  const calform::Snapshot before = calform::Take(cal);
  ChangeCounter changes(cal);
  const auto result = cal.ReadFromStream(form);
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_NE(std::string::npos, result.Reason.English.find("checksum")) << result.Reason.English;
  // A rejected read fires no change event.
  EXPECT_EQ(0, changes.Count);
  // Take rewrites the form, so this equality also covers terms, texts and methods, not just
  // settings and segments.
  EXPECT_EQ(before, calform::Take(cal));
}

// The mended rule: a damaged extension is not half applied. The terms and the header's five
// stimulus fields load, the stimulus record and the segments stay, and the change is announced.
TEST(CalibrationForm, AFlippedSegmentBitLoadsTheTermsOnlyAndFiresTheChange) {
  std::vector<uint8_t> form = ReadGolden("calform_v2.bin");
  // e is the offset where the extension starts after three records; the flipped byte lies inside
  // the extension's segment data, past its own header.
  const size_t e = TCalibrationForm::SizeWithoutExtension(3);
  form[e + TCalibrationForm::V2HeaderSize + 40 + 3] ^= 0x40;
  TCalibr cal;
  TSegment old;
  old.Start = old.Stop = 1234.0;
  cal.Segments = {old};
  // FixedFreq and SweepMode are preset to values the form does not hold: FixedFreq must keep its
  // value, while SweepMode must be overwritten from the header.
  cal.Settings.FixedFreq = 999.0;
  cal.Settings.SweepMode = 1;
  ChangeCounter changes(cal);
  const auto result = cal.ReadFromStream(form);
  EXPECT_EQ(Status::LoadedWithoutExtension, result.Status);
  EXPECT_FALSE(result.Reason.English.empty());
  ExpectSampleTerms(cal);
  EXPECT_EQ(1, changes.Count);
  EXPECT_EQ(TSegments{old}, cal.Segments);
  EXPECT_EQ(999.0, cal.Settings.FixedFreq);
  // The header's five fields.
  EXPECT_EQ(4, cal.Settings.SweepMode);
  EXPECT_EQ(3, cal.Settings.NPoints);
  EXPECT_EQ(100.0, cal.Settings.MinFrequency);
  EXPECT_EQ(201.0, cal.Settings.MaxFrequency);
  EXPECT_EQ(3000, cal.Settings.CommonIFBW);
}

TEST(CalibrationForm, OnePointLoadsAndGivesItsTermsEverywhere) {
  TCalibr a;
  a.Settings.SweepMode = 3;
  a.Terms = new TCalRange(2, 0, std::vector<double>{500.0});
  // Only term A of the single point is set; the test then reads it back at a frequency far from
  // the stored 500.
  a.Terms->SetErrorTermA(0, 0, TComplex{0.5, 0.25});
  std::vector<uint8_t> form;
  a.WriteToStream(form);
  TCalibr b;
  ASSERT_EQ(Status::Loaded, b.ReadFromStream(form).Status);
  TComplex A, B, C, D;
  // At 3000, far above the only frequency, the one point's terms are given unchanged.
  b.Terms->InterpolateTerms(0, -1, 3000.0, A, B, C, D);
  EXPECT_EQ((TComplex{0.5, 0.25}), A);
}

TEST(CalibrationForm, UnknownMethodCodesReadAsNoneAndAnyPortMatchByteAsTrue) {
  std::vector<uint8_t> form = ReadGolden("calform_grid.bin");
  // As the expectations below show, the writes at 68 and 72 land in the two method codes and byte
  // 77 in the second port-match byte; 7 and -1 lie outside the known codes.
  le::PutI32(form.data() + 68, 7);
  le::PutI32(form.data() + 72, -1);
  form[77] = 0x80;
  // Recomputes the checksum stored after the three records, so the edited form passes it and only
  // the decoding of these values is tested.
  calform::Reseal(form, TCalibrationForm::HeaderSize + 3 * TCalibrationForm::RecordSize);
  TCalibr cal;
  ASSERT_EQ(Status::Loaded, cal.ReadFromStream(form).Status);
  EXPECT_EQ(0, cal.Method[0]);
  EXPECT_EQ(0, cal.Method[1]);
  EXPECT_TRUE(cal.PortMatch[1]);
}

TEST(CalibrationForm, StateFileHexValueCarriesTheForm) {
  TCalibr a;
  FillSample(a);
  std::vector<uint8_t> form;
  a.WriteToStream(form);
  const std::string path = TestFolder("state") + "/state.cfg";
  {
    TMemIniFile ini(path);
    // The form is stored as a binary value of the state file and read back after the file is
    // reopened; ReadBinaryStream returns the number of bytes read.
    ini.WriteBinaryStream("Channel1", "CalData", form);
    ini.UpdateFile();
  }
  TMemIniFile ini(path);
  std::vector<uint8_t> read;
  ASSERT_EQ(form.size(), ini.ReadBinaryStream("Channel1", "CalData", read));
  TCalibr b;
  ASSERT_EQ(Status::Loaded, b.ReadFromStream(read).Status);
  ExpectSampleTerms(b);
  EXPECT_EQ(a.Segments, b.Segments);
}

// A calibration without terms still writes its stored form (the state file keeps it), and a
// form without terms loads nothing, quietly.
TEST(CalibrationForm, FormWithoutTermsIsWrittenButNeverLoads) {
  TCalibr empty;
  empty.Settings.SweepMode = 0;
  std::vector<uint8_t> form;
  empty.WriteToStream(form);
  // A calibration with no terms in sweep mode 0 still produces a 246-byte form.
  EXPECT_EQ(246u, form.size());
  TCalibr cal;
  FillSample(cal);
  const calform::Snapshot before = calform::Take(cal);
  const auto result = cal.ReadFromStream(form);
  // NoTerms tells a caller that the form held nothing to load, as distinct from a damaged form;
  // the snapshot shows the target was not touched.
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_TRUE(result.NoTerms);
  EXPECT_EQ(before, calform::Take(cal));
  // Empty input is reported the same way.
  EXPECT_TRUE(cal.ReadFromStream(std::vector<uint8_t>{}).NoTerms);

  const std::string folder = TestFolder("cal");
  // With no terms, SaveToFile writes a file in sweep mode 0 but writes none in sweep mode 3.
  empty.SaveToFile(folder + "/ext.cal");
  EXPECT_TRUE(platform::AtomicFile::exists(folder + "/ext.cal"));
  empty.Settings.SweepMode = 3;
  empty.SaveToFile(folder + "/bare.cal");
  EXPECT_FALSE(platform::AtomicFile::exists(folder + "/bare.cal"));
}

TEST(CalibrationForm, FileRoundTripAndFileErrors) {
  const std::string folder = TestFolder("cal");
  TCalibr a;
  FillSample(a);
  a.SaveToFile(folder + "/user.cal");
  TCalibr b;
  EXPECT_EQ(Status::Loaded, b.LoadFromFile(folder + "/user.cal").Status);
  ExpectSampleTerms(b);

  // A failed write raises and names the file.
  try {
    // The missing folder makes the write fail; the exception's text must name the file.
    a.SaveToFile(folder + "/no such folder/user.cal");
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("user.cal")) << e.what();
  }

  const calform::Snapshot before = calform::Take(b);
  // Each failed load below returns Rejected with a reason and leaves b untouched, which the final
  // snapshot checks.
  auto result = b.LoadFromFile(folder + "/missing.cal");
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_NE(std::string::npos, result.Reason.English.find("does not exist"));
  // Larger than any form: refused before it is read (a sparse file costs nothing).
  const std::string huge = folder + "/huge.cal";
  { std::ofstream(huge, std::ios::binary) << 'x'; }
  std::filesystem::resize_file(huge, TCalibrationForm::MaxSize + 1);
  result = b.LoadFromFile(huge);
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_NE(std::string::npos, result.Reason.English.find("larger than any calibration")) << result.Reason.English;
  // The text form is named as such.
  a.ExportToIni(folder + "/text.cal", "Channel0\\Correction\\11", "High");
  result = b.LoadFromFile(folder + "/text.cal");
  EXPECT_EQ(Status::Rejected, result.Status);
  EXPECT_NE(std::string::npos, result.Reason.English.find("text")) << result.Reason.English;
  EXPECT_EQ(before, calform::Take(b));
}

TEST(CalibrationForm, UserCalibrationSaveRefusesACalibrationWithoutTerms) {
  const std::string folder = TestFolder("cal");
  TCalibratorModule module(folder + "/tervan.ini");
  TCalibr user;
  runtest::FakeChannelWindow window;
  // The module saves from and loads into the calibration of its active window.
  window.Calibr = &user;
  module.ActiveWindow = &window;
  try {
    module.SaveUserCalibration(folder + "/none.cal");
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& e) {
    // This refusal carries HelpContext 200 and leaves no file behind.
    EXPECT_EQ(200, e.HelpContext);
    EXPECT_NE(std::string::npos, std::string(e.what()).find("no error terms")) << e.what();
  }
  EXPECT_FALSE(platform::AtomicFile::exists(folder + "/none.cal"));

  FillSample(user);
  module.SaveUserCalibration(folder + "/user.cal");
  TCalibr other;
  // The load goes into whichever calibration the window holds at the time, here a fresh one.
  window.Calibr = &other;
  EXPECT_EQ(Status::Loaded, module.LoadUserCalibration(folder + "/user.cal").Status);
  ExpectSampleTerms(other);
  // A user-requested load says why it failed.
  EXPECT_THROW(module.LoadUserCalibration(folder + "/missing.cal"), EAbort);
  std::vector<uint8_t> damaged = ReadGolden("calform_v2.bin");
  // Flipping one bit breaks the checksum. Unlike TCalibr::LoadFromFile, the module's user load
  // throws and does not return a status.
  damaged[100] ^= 1;
  {
    std::ofstream out(folder + "/damaged.cal", std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  }
  try {
    module.LoadUserCalibration(folder + "/damaged.cal");
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("checksum")) << e.what();
  }
}

// Each pass builds a device of the given row with both synthesizers in scoped services, and writes
// both factory files into the application directory.
TEST(CalibrationForm, FactoryFilesLoadOnTheK12Only) {
  for (int row : {3, 4}) {
    TDevice device(row);
    TSynthesizerTV k12;
    TSynthesizerTV30 k30;
    TScopedServices scope;
    scope->Device = &device;
    scope->SynthesizerTV = &k12;
    scope->SynthesizerTV30 = &k30;
    const std::string root = GetAppDirectory();
    TCalibr source;
    FillSample(source, true);
    source.SaveToFile(root + TCalibratorModule::FactoryFileName);
    // The low-power file differs only in one term, so each of the two loads can be told from the
    // other.
    source.Terms->SetErrorTermA(0, 0, TComplex{7, 7});
    source.SaveToFile(root + TCalibratorModule::FactoryLowPowerFileName);
    // Constructing the module loads both factory files on row 3; on row 4 it loads neither.
    TCalibratorModule module(TestFolder("settings") + "/tervan.ini");
    if (row == 3) {
      ExpectSampleTerms(module.GetSystemCal());
      ASSERT_NE(nullptr, module.GetSystemCalLowPower().Terms);
      EXPECT_EQ((TComplex{7, 7}), module.GetSystemCalLowPower().Terms->GetErrorTermA(0, 0));
    } else {
      EXPECT_EQ(nullptr, module.GetSystemCal().Terms);
      EXPECT_EQ(nullptr, module.GetSystemCalLowPower().Terms);
      // On row 4, an explicit call also reports zero files loaded.
      EXPECT_EQ(0, module.LoadFactoryFiles());
    }
    // The files sit in the shared application directory and are removed so they cannot reach later
    // passes or tests.
    std::filesystem::remove(root + TCalibratorModule::FactoryFileName);
    std::filesystem::remove(root + TCalibratorModule::FactoryLowPowerFileName);
  }
}

}  // namespace
