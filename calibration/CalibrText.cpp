// TCalibr's text form: the reflection terms of port 0 as an ini document of TFastIni, one raw
// line of numbers per frequency. Other programs read these files, so the digits stay fixed:
// 12 significant digits for the frequency in hertz, 9 for each term part.
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/FastIni.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "calibration/Calibr.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* kDataSuffix = "\\Data";
// Seven numbers of up to 25 characters each and their blanks, with room to spare.
constexpr size_t kMaxDataLineBytes = 1024;

// A number as general text with the given significant digits ('.' as decimal point).
std::string GeneralText(double value, int digits) {
  char buffer[64];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, r.ptr);
}

int MethodFromName(const std::string& name) {
  for (int code = cmRT; code <= cmROS; ++code) {
    if (name == TCalibr::MethodName(code)) return code;
  }
  return cmNone;
}

TCalibrationForm::TResult Failed(TReason reason) {
  TCalibrationForm::TResult r;
  r.Reason = std::move(reason);
  return r;
}

// The refusal of the calibration text fileName, worded as every reader's.
TCalibrationForm::TResult Refused(const std::string& fileName, const TReason& why) {
  return Failed(TFileReadContract::RefusalReason(TReadKind::CalibrationText, fileName, why));
}

// A binary form has zero bytes (its padded texts); a text file only with a UTF-16 byte order.
bool LooksBinary(const std::string& bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    return false;
  }
  return std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
}

struct TTextPoint {
  double Frequency;  // MHz
  TComplex Er, Ed, Es;
};

}  // namespace

void TCalibr::ExportToIni(const std::string& fileName, const std::string& section, const std::string& powerText) {
  TFastIni ini;
  ini.WriteString(section, "CorName", GetMethodName(0));
  ini.WriteString(section, "DataTime", DataTime);
  ini.WriteString(section, "KitLabel", KitLabel);
  ini.WriteInteger(section, "CalIFBW", Settings.CommonIFBW);
  ini.WriteString(section, "Power", powerText);
  if (Terms != nullptr) {
    const int n = Terms->GetCount();
    ini.WriteInteger(section, "CalPoints", n);
    const std::string data = section + kDataSuffix;
    ini.AddSection(data);
    std::string line;
    for (int i = 0; i < n; ++i) {
      const TCalPoint* p = Terms->GetPoint(i);
      line = GeneralText(p->Frequency * 1e6, 12);
      for (const TComplex& z : {p->A[0], p->B[0], p->C[0]}) {
        line += ' ';
        line += GeneralText(z.Re, 9);
        line += ' ';
        line += GeneralText(z.Im, 9);
      }
      ini.WriteRawString(data, line);
    }
  }
  ini.Rename(fileName, false);
  ini.UpdateFile();
}

TCalibrationForm::TResult TCalibr::ImportFromIni(const std::string& fileName) {
  std::string bytes;
  try {
    bytes = TFileReadContract::ReadBytes(TReadKind::CalibrationText, fileName, 0, true);
    if (LooksBinary(bytes)) {
      return Refused(fileName, ReasonWith("it is a binary calibration file, not a calibration text; recall it instead", {}));
    }
    TFileReadContract::RequireEnd(TReadKind::CalibrationText, fileName, bytes);
  } catch (const std::exception& e) {
    return Failed(ReasonOf(e));
  }
  TFastIni ini;
  ini.LoadFromBytes(bytes);

  std::string section;
  for (int n = 0; n < 4 && section.empty(); ++n) {
    const std::string name = "Channel" + IntToText(n) + "\\Correction\\11";
    if (ini.SectionExists(name)) section = name;
  }
  if (section.empty()) return Refused(fileName, ReasonWith("it holds no user calibration", {}));

  // Everything is read before the calibration changes. What an export writes holds every
  // point it counts: a cut file, a bad line or no data at all would replace a whole
  // calibration with a part of one, so the import is refused and the calibration stays.
  const std::string data = section + kDataSuffix;
  if (!ini.SectionExists(data)) return Refused(fileName, ReasonWith("it holds no calibration data (no error terms)", {}));
  std::vector<TTextPoint> points;
  std::vector<std::string> lines;
  ini.ReadSectionValues(data, lines);
  if (static_cast<long long>(lines.size()) > MaxImportPoints) {
    return Refused(fileName, ReasonWith("it holds more than %1 calibration points", {IntToText(MaxImportPoints)}));
  }
  std::vector<double> numbers;
  const auto badLine = [&](const TReason& why) {
    return Refused(fileName, ReasonWith("data line %1 %2", {IntToText(static_cast<long long>(points.size()) + 1), why}));
  };
  for (const std::string& line : lines) {
    // Seven numbers never take more: a longer line is not split into its million parts.
    if (line.size() > kMaxDataLineBytes) return badLine(ReasonWith("is far longer than seven numbers", {}));
    ParseNumberList(line, numbers);
    if (numbers.size() != 7) return badLine(ReasonWith("does not hold seven numbers", {}));
    const double f = numbers[0] * 1e-6;
    for (double x : numbers) {
      if (!std::isfinite(x)) return badLine(ReasonWith("holds a value that is no finite number", {}));
    }
    // Frequencies may repeat (touching segments) but never fall.
    if (f <= 0.0) return badLine(ReasonWith("holds a frequency that is not above zero", {}));
    if (!points.empty() && f < points.back().Frequency) return badLine(ReasonWith("holds a falling frequency", {}));
    points.push_back(TTextPoint{f, {numbers[1], numbers[2]}, {numbers[3], numbers[4]}, {numbers[5], numbers[6]}});
  }
  if (points.empty()) return Refused(fileName, ReasonWith("it holds no calibration data line", {}));
  if (ini.ValueExists(section, "CalPoints")) {
    const long long count = ini.ReadInteger(section, "CalPoints", -1);
    if (count != static_cast<long long>(points.size())) {
      return Refused(fileName, ReasonWith("it is cut short or damaged: %1 of %2 calibration points read",
                                          {IntToText(static_cast<long long>(points.size())),
                                           ini.ReadString(section, "CalPoints", std::string())}));
    }
  }
  const int method = MethodFromName(ini.ReadString(section, "CorName", std::string()));
  std::vector<double> frequencies;
  frequencies.reserve(points.size());
  for (const TTextPoint& p : points) frequencies.push_back(p.Frequency);
  std::unique_ptr<TCalRange> table(TCalRange::CreateFromFrequencies(method, 0, frequencies));
  for (size_t i = 0; i < points.size(); ++i) {
    TCalPoint* p = table->GetPoint(static_cast<int>(i));
    p->A[0] = points[i].Er;
    p->B[0] = points[i].Ed;
    p->C[0] = points[i].Es;
  }
  const std::string dataTime = ini.ReadString(section, "DataTime", std::string());
  const std::string kitLabel = ini.ReadString(section, "KitLabel", std::string());
  int ifbw = ini.ReadInteger(section, "CalIFBW", 10000);
  if (ifbw <= 0) ifbw = 10000;

  Clear();
  Method[0] = method;
  Method[1] = cmNone;
  DataTime = dataTime;
  KitLabel = kitLabel;
  Settings.CommonIFBW = ifbw;
  Settings.NPoints = table->GetCount();
  Settings.MinFrequency = points.front().Frequency;
  Settings.MaxFrequency = points.back().Frequency;
  Terms = table.release();
  NotifyChange();
  TCalibrationForm::TResult result;
  result.Status = TCalibrationForm::TStatus::Loaded;
  result.NoTerms = Terms == nullptr;
  return result;
}
