#include "calibration/CalStd.h"

#include <cmath>
#include <optional>

#include "base/AsciiCase.h"
#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "base/Numbers.h"
#include "base/ProgramPaths.h"
#include "calibration/CalKit.h"
#include "model/ClientLoad.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"

namespace {

// One thousandth of the unit in which the kit editor shows each value: differences below it
// cannot be seen or typed, so they do not make a kit "changed".
constexpr double kCTolerance[4] = {1e-18, 1e-30, 1e-39, 1e-48};
constexpr double kLTolerance[4] = {1e-15, 1e-27, 1e-36, 1e-45};
constexpr double kDelayTolerance = 1e-15;
constexpr double kZ0Tolerance = 0.001;

const char* const kCKeys[4] = {"C0", "C1", "C2", "C3"};
const char* const kLKeys[4] = {"L0", "L1", "L2", "L3"};

bool Within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// The value of key when it is there and reads as a finite number.
std::optional<double> ReadNumber(const TCustomIniFile& file, const std::string& section, const char* key) {
  if (!file.ValueExists(section, key)) return std::nullopt;
  return TryTextToFloat(file.ReadString(section, key, std::string()));
}

// A key that is there but reads as no number leaves the value as it was, and is said: the
// standard would go on with another value than the file gives.
void ReadInto(double& target, const TCustomIniFile& file, const std::string& section, const char* key,
              std::vector<TReason>& notTaken) {
  if (const std::optional<double> v = ReadNumber(file, section, key)) {
    target = *v;
  } else if (file.ValueExists(section, key)) {
    notTaken.push_back(ReasonWith("the standard %1 does not take \"%2\", which is no number, and keeps %3",
                                  {section, key + std::string("=") + ShownText(file.ReadString(section, key, std::string()), 200),
                                   FloatToText(target)}));
  }
}

std::optional<std::string> ReadText(const TCustomIniFile& file, const std::string& section, const char* key) {
  if (!file.ValueExists(section, key)) return std::nullopt;
  std::string text = file.ReadString(section, key, std::string());
  if (text.size() > TCalKit::MaxTextBytes) return std::nullopt;
  return text;
}

}  // namespace

TCalStd::TCalStd(TCalKit* kit, const std::string& name, const TCalStdValues& values)
    : TFObject(kit), Name(name), Kit(kit), DefaultName(name), Values(values), Defaults(values) {}

void TCalStd::Changed() {
  if (Kit) Kit->NotifyChange(this);
}

void TCalStd::SetC(int k, double value) {
  if (k < 0 || k > 3 || !std::isfinite(value)) return;
  Values.C[k] = value;
  Changed();
}

void TCalStd::SetL(int k, double value) {
  if (k < 0 || k > 3 || !std::isfinite(value)) return;
  Values.L[k] = value;
  Changed();
}

void TCalStd::SetOffset(int k, double value) {
  if (!std::isfinite(value)) return;
  switch (k) {
    case 0: Values.OffsetDelay = value; break;
    case 1: Values.OffsetZ0 = value; break;
    case 2: Values.OffsetLoss = value; break;
    default: return;
  }
  Changed();
}

TReason TCalStd::SweepCoverageProblem(const TFixtParam& table) {
  // Interpolation needs two points, and a table read in file order must rise to be looked up:
  // anything else reads 0 (or a wrong segment) at the frequencies of a sweep.
  if (!table.HoldsData()) {
    if (table.GetCount() == 1) return ReasonWith(
        "it holds 1 point, and a standard needs at least two to be known over a sweep", {});
    return ReasonWith("it holds %1 points, and a standard needs at least two to be known over a sweep",
                      {IntToText(table.GetCount())});
  }
  for (int i = 1; i < table.GetCount(); ++i) {
    if (!(table.GetFrequency(i) > table.GetFrequency(i - 1)))
      return ReasonWith("its frequencies do not rise (point %1)", {IntToText(i + 1)});
  }
  return {};
}

bool TCalStd::TouchstoneUsable() const {
  return !TouchstoneFile.empty() && SweepCoverageProblem(TouchstoneData).empty();
}

void TCalStd::SetUseDatabaseStd(bool on) {
  const bool value = on && TouchstoneUsable();
  // Off is what the user set; an on that finds no data leaves the setting as it was, so that
  // a file away for a while still comes back into use.
  if (!on || value) DatabaseStdAsSet = value;
  if (value == UseDatabaseStd) return;
  UseDatabaseStd = value;
  Changed();
}

void TCalStd::SetUseModuleData(bool on) { UseModuleData = on && ModuleData.GetCount() >= 1; }

void TCalStd::ReadTouchstoneData() {
  if (EndsWithAsciiNoCase(TouchstoneFile, ".s1p")) {
    TouchstoneData.LoadOnePort(TouchstoneFile, Name == "Thru" ? 21 : 11);
  } else {
    TouchstoneData.LoadTwoPort(TouchstoneFile);
  }
}

void TCalStd::SetTouchstoneFile(const std::string& path) {
  // Kept as the kit file's line: a file in the data folder by its place there.
  const std::string kept = StoredFixtureName(path);
  if (kept == TouchstoneFile) return;
  const std::string previousFile = TouchstoneFile;
  TFixtParam previousData = TouchstoneData;
  TouchstoneFile = kept;
  ReadTouchstoneData();
  if (!TouchstoneData.LoadError.empty()) {
    // A file refused (no regular file, a line that is no point, no data): nothing changes.
    const TReason why = TouchstoneData.LoadError;
    TouchstoneFile = previousFile;
    TouchstoneData = std::move(previousData);
    throw EAbort(why);
  }
  // A file that gave points but cannot stand for the standard over a sweep is refused when it
  // is chosen: the standard keeps its model and its former file.
  if (TouchstoneData.GetCount() > 0) {
    const TReason problem = SweepCoverageProblem(TouchstoneData);
    if (!problem.empty()) {
      TouchstoneFile = previousFile;
      TouchstoneData = std::move(previousData);
      throw EAbort(TFileReadContract::RefusalReason(TReadKind::Network, path, problem));
    }
  }
  // A standard set to take its file, whose file was away, takes the one now chosen.
  UseDatabaseStd = DatabaseStdAsSet && TouchstoneUsable();
  Changed();
}

void TCalStd::Restore() {
  Name = DefaultName;
  Values = Defaults;
  UseDatabaseStd = false;
  DatabaseStdAsSet = false;
  TouchstoneFile.clear();
}

bool TCalStd::IsUnchanged() const {
  if (Name != DefaultName || UseDatabaseStd || DatabaseStdAsSet || !TouchstoneFile.empty()) return false;
  for (int k = 0; k < 4; ++k) {
    if (!Within(Values.C[k], Defaults.C[k], kCTolerance[k])) return false;
    if (!Within(Values.L[k], Defaults.L[k], kLTolerance[k])) return false;
  }
  return Within(Values.OffsetDelay, Defaults.OffsetDelay, kDelayTolerance) &&
         Within(Values.OffsetZ0, Defaults.OffsetZ0, kZ0Tolerance) &&
         NearlyEqual(Values.OffsetLoss, Defaults.OffsetLoss);
}

void TCalStd::WriteIni(TCustomIniFile& file, const std::string& section) const {
  file.WriteString(section, "Name", Name);
  for (int k = 0; k < 4; ++k) file.WriteFloat(section, kCKeys[k], Values.C[k]);
  for (int k = 0; k < 4; ++k) file.WriteFloat(section, kLKeys[k], Values.L[k]);
  file.WriteFloat(section, "OffsetDelay", Values.OffsetDelay);
  file.WriteFloat(section, "OffsetZ0", Values.OffsetZ0);
  file.WriteFloat(section, "OffsetLoss", Values.OffsetLoss);
  // As set: a file that is away only for now keeps the standard set to take it.
  file.WriteBool(section, "UseDatabaseStd", DatabaseStdAsSet);
  file.WriteString(section, "TouchstoneFile", TouchstoneFile);
}

void TCalStd::ReadIni(const TCustomIniFile& file, const std::string& section) {
  if (std::optional<std::string> name = ReadText(file, section, "Name")) Name = std::move(*name);
  ValueNotes.clear();
  for (int k = 0; k < 4; ++k) ReadInto(Values.C[k], file, section, kCKeys[k], ValueNotes);
  for (int k = 0; k < 4; ++k) ReadInto(Values.L[k], file, section, kLKeys[k], ValueNotes);
  ReadInto(Values.OffsetDelay, file, section, "OffsetDelay", ValueNotes);
  ReadInto(Values.OffsetZ0, file, section, "OffsetZ0", ValueNotes);
  ReadInto(Values.OffsetLoss, file, section, "OffsetLoss", ValueNotes);

  bool useDatabase = DatabaseStdAsSet;
  if (!file.ValueExists(section, "UseDatabaseStd")) {
    useDatabase = false;
  } else if (const std::optional<long long> flag =
                 TryTextToInt(file.ReadString(section, "UseDatabaseStd", std::string()))) {
    useDatabase = *flag != 0;
  } else {
    ValueNotes.push_back(ReasonWith("the standard %1 does not take \"%2\", which is no number, and keeps %3",
                                    {section, "UseDatabaseStd=" + ShownText(file.ReadString(section, "UseDatabaseStd", std::string()), 200),
                                     std::string(useDatabase ? "1" : "0")}));
  }
  if (std::optional<std::string> path = ReadText(file, section, "TouchstoneFile")) TouchstoneFile = std::move(*path);

  // The flag means "the model takes the Touchstone data", so the data must come back with it.
  // A file that cannot be taken now leaves the standard on its model while the setting stays
  // as the file has it: written back so, the next read takes the file again once it is there.
  TouchstoneNote = {};
  // Under a client's load a name outside the data folder is refused, and not kept as the
  // user's either: the kit file written at the end would hand it to a start that reads it
  // without that rule.
  if (TClientLoad::Running() && !TouchstoneFile.empty()) {
    TReason refused;
    if (TClientLoad::Confine(GetFixtureFilePath(TouchstoneFile), TReadKind::Network, &refused).empty()) {
      // The kit is read on without the file.
      TouchstoneNote = TFileReadContract::LeftOut(refused);
      TouchstoneFile.clear();
      useDatabase = false;
    }
  }
  DatabaseStdAsSet = useDatabase && !TouchstoneFile.empty();
  UseDatabaseStd = false;
  if (DatabaseStdAsSet) {
    ReadTouchstoneData();
    TReason problem = NetworkLoadRefusal(TouchstoneData, TouchstoneFile);
    if (problem.empty()) problem = SweepCoverageProblem(TouchstoneData);
    UseDatabaseStd = problem.empty();
    if (!UseDatabaseStd) {
      // The kit is read on without the file: its refusal does not say that nothing changed.
      TouchstoneNote = ReasonWith("The standard %1 takes its model until its Touchstone file can be read: %2",
                                  {Name, TFileReadContract::LeftOut(problem)});
    }
  }
}
