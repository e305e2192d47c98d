// TRange: Touchstone export of the corrected points, and a Touchstone file as point data.
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "model/CalRange.h"
#include "model/ICalibrationFacade.h"
#include "model/IDeviceModel.h"
#include "model/ITranslation.h"
#include "model/Range.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// Headings are padded on the right to this many characters (a longer one is not cut).
constexpr size_t kHeadingWidth = 31;
// The magnitude whose dB stands for a zero magnitude: -400 dB.
constexpr double kZeroMagnitude = 1e-20;

std::string TranslateForFile(const std::string& english) {
  const ITranslation* lang = Services().LangModule;
  return lang ? lang->TranslateAnsi(english) : english;
}

std::string TwoDigits(int v) {
  std::string text = IntToText(v);
  return text.size() < 2 ? "0" + text : text;
}

// "YYYY-MM-DD HH:MM:SS", local time.
std::string DateTimeText(const platform::LocalTime& t) {
  std::string year = IntToText(t.year);
  while (year.size() < 4) year.insert(0, "0");
  return year + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " + TwoDigits(t.hour) + ":" +
         TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// A general number with up to 6 significant digits and no trailing zeros ("50", "50.5").
std::string ImpedanceText(double z) {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, z, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

// The two numbers of one parameter in the file's format (0 RI, 1 MA, 2 DB).
void FormatPair(const TComplex& z, int format, double& a, double& b) {
  constexpr double kDegree = 180.0 / std::numbers::pi;
  if (format == 0) {
    a = z.Re;
    b = z.Im;
    return;
  }
  const double magnitude = Abs(z);
  a = format == 2 ? 20.0 * std::log10(magnitude > 0 ? magnitude : kZeroMagnitude) : magnitude;
  b = Arg(z) * kDegree;
}

}  // namespace

std::string TRange::TouchstoneFormatCode(int format) {
  switch (format) {
    case 0: return "RI";
    case 1: return "MA";
    case 2: return "DB";
    default: return "";
  }
}

std::string TRange::TouchstoneColumnUnits(int format) {
  switch (format) {
    case 0: return "Re/Im";
    case 1: return "Mag/Ang";
    case 2: return "dB/Ang";
    default: return "";
  }
}

bool TRange::HoldsUnmeasuredPoints() const {
  for (int i = 0; i < GetCount(); ++i) {
    if (!GetPoint(i)->Measured) return true;
  }
  return false;
}

void TRange::RequireMeasuredData() const {
  if (!HoldsUnmeasuredPoints()) return;
  throw EAbort("Data corrupt or stale",
               TranslateText("The trace holds points not measured since its sweep or correction changed: nothing was written."),
               kStaleDataError);
}

void TRange::SaveTouchstone(const std::string& fileName, int touchType, int format, int parameter) const {
  RequireMeasuredData();
  // A format or parameter outside its list (a hand-edited state file) still gives a file every
  // reader can take: real and imaginary parts, and S11.
  if (format < 0 || format > 2) format = 0;
  if (parameter < 0 || parameter > 3) parameter = 0;
  std::vector<int> parameters;
  if (touchType == 1) {
    parameters = {0, 1, 2, 3};
  } else {
    parameters = {parameter};
  }

  const IDeviceModel* device = Services().Device;
  const ICalibrationFacade* calibrator = Services().CalibratorModule;
  std::string text;
  text += "! " + (device ? device->GetMakerName() : std::string()) + ", " +
          (device ? device->GetModelName() : std::string()) + ", " +
          IntToText(calibrator ? calibrator->GetSerialNumber() : 0) + ", " +
          (device ? device->GetSoftwareVersion() : std::string()) + "/" +
          (device ? device->GetFirmwareVersion() : std::string()) + kLineEnd;
  text += "! " + TranslateForFile("Date") + ": " + DateTimeText(platform::Clock::get().localTime()) + kLineEnd;
  text += "! " + TranslateForFile("Data: Format [Calibration Info]") + kLineEnd;

  text += "! " + TranslateForFile("Frequency") + "\t";
  const TCalRange* table = GetCalTable();
  for (int k : parameters) {
    std::string heading = SParameterName(k) + ": " + TouchstoneColumnUnits(format);
    // The method names belong to the measured parameters: port 0's to S11, port 1's to S21.
    if (table && (k == 0 || k == 1)) {
      const std::string method = table->GetMethodName(k);
      if (!method.empty()) heading += " " + method;
    }
    if (heading.size() < kHeadingWidth) heading.append(kHeadingWidth - heading.size(), ' ');
    text += "\t" + heading;
  }
  text += kLineEnd;
  // The header names the impedance the data are normalised to. A one-port
  // file takes the port its parameter is measured at (S11, S12: port 0; S21, S22: port 1). A
  // two-port file whose ports differ needs a reference per port, which only version 2 can say.
  const double reference[2] = {DataReferenceOhm(0), DataReferenceOhm(1)};
  const bool perPort = touchType == 1 && ImpedanceText(reference[0]) != ImpedanceText(reference[1]);
  if (perPort) text += std::string("[Version] 2.0") + kLineEnd;
  const double optionReference = touchType == 1 || parameter == 0 || parameter == 2 ? reference[0] : reference[1];
  text += "# Hz S " + TouchstoneFormatCode(format) + " R " + ImpedanceText(optionReference) + kLineEnd;
  if (perPort) {
    text += std::string("[Number of Ports] 2") + kLineEnd;
    text += std::string("[Two-Port Data Order] 21_12") + kLineEnd;
    text += "[Number of Frequencies] " + IntToText(GetCount()) + kLineEnd;
    // The impedances on a line of their own, as some readers take them only there.
    text += std::string("[Reference]") + kLineEnd + ImpedanceText(reference[0]) + " " + ImpedanceText(reference[1]) + kLineEnd;
    text += std::string("[Network Data]") + kLineEnd;
  }

  for (int i = 0; i < GetCount(); ++i) {
    text += TouchstoneNumber(GetPointFrequency(i) * 1e6, false);
    for (int k : parameters) {
      // S11 is the corrected value of port 0, S21 that of port 1; S12 and S22 are not measured.
      const TComplex z = k == 0 ? GetPointData(0, i) : k == 1 ? GetPointData(1, i) : TComplex{};
      double a;
      double b;
      FormatPair(z, format, a, b);
      text += "\t";
      text += TouchstoneNumber(a, true);
      text += "\t";
      text += TouchstoneNumber(b, true);
    }
    text += kLineEnd;
  }
  if (perPort) text += std::string("[End]") + kLineEnd;

  const platform::FileResult written = platform::AtomicFile::write(fileName, text);
  if (!written) throw EAbort(FileReason(written));
}

double TRange::DataReferenceOhm(int port) const {
  return ZConvActive != 0 && (port == 0 || port == 1) ? ZConvValue[port] : ReferenceImpedanceOhm();
}

bool TRange::LoadTouchstoneData(const std::string& fileName) {
  TFixtParam network;
  // The values come where the channel's data stand: a file the channel stored reads back as
  // it was written.
  network.LoadByExtension(fileName, DataReferenceOhm(0), DataReferenceOhm(1));
  // Fewer than two frequencies give no values to interpolate: the points keep their data and
  // the caller tells the user.
  if (!network.HoldsData()) return false;

  // The values are data only where they were moved to: a later change of the reference that
  // moves the channel's data elsewhere leaves them stale (NoteCorrections).
  RecalledReference = {DataReferenceOhm(0), DataReferenceOhm(1)};
  MayHoldRecalledPoints = true;
  for (int i = 0; i < GetCount(); ++i) {
    const TSParams s = network.InterpolateAt(GetPointFrequency(i));
    SetPointData(0, i, s.S11);
    SetPointData(1, i, s.S21);
    GetPoint(i)->Recalled = true;
    // Outside the file's span the value is an extrapolation: shown, but no data.
    if (!network.Covers(GetPointFrequency(i))) GetPoint(i)->Measured = false;
    // What a store wrote has been through the port extension, the conversion and the fixture
    // corrections; applying them again would count them twice.
    FinishPoint(i);
  }
  // Every point is in: what runs once a sweep has brought them all (a gate or a transform over
  // the whole band, the limit and ripple verdicts) runs on the recalled ones, as after a sweep.
  if (!Changing) Fire(OnSweepDone);
  return true;
}
