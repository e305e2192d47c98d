// TCalibratorModule's calibration files: the user calibration of the active channel and the
// factory files of the 5.4 GHz model.
#include "base/EAbort.h"
#include "base/ProgramPaths.h"
#include "calibration/CalibratorModule.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"

// Needs an open channel window and error terms. If either is missing, it throws EAbort code 200
// before any file is touched.
void TCalibratorModule::SaveUserCalibration(const std::string& fileName) {
  TCalibr* cal = GetUserCalibr();
  if (cal == nullptr) throw EAbort("Execution error: no channel window is open", 200);
  if (cal->Terms == nullptr) {
    throw EAbort("Execution error: the calibration has no error terms, so there is nothing to save", 200);
  }
  cal->SaveToFile(fileName);
}

TCalibrationForm::TResult TCalibratorModule::LoadUserCalibration(const std::string& fileName) {
  TCalibr* cal = GetUserCalibr();
  if (cal == nullptr) throw EAbort("Execution error: no channel window is open", 200);
  TCalibrationForm::TResult result = cal->LoadFromFile(fileName);
  // A Rejected form becomes an EAbort carrying its reason. A form loaded without its extension is
  // returned, and the caller checks Status.
  if (!result) throw EAbort(result.Reason, 200);
  return result;
}

// Runs only on model index 3. It returns how many of the two factory files loaded, from 0 to 2,
// and a Rejected result adds nothing.
int TCalibratorModule::LoadFactoryFiles() {
  const IDeviceModel* device = Services().Device;
  if (device == nullptr || device->GetModelIndex() != 3) return 0;
  const std::string folder = GetAppDirectory();
  int loaded = 0;
  loaded += SystemCal->LoadFromFile(folder + FactoryFileName) ? 1 : 0;
  loaded += SystemCalLowPower->LoadFromFile(folder + FactoryLowPowerFileName) ? 1 : 0;
  return loaded;
}
