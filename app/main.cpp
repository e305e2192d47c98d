// The executable: the dialogs join the main window's factory, then everything happens in the
// program start.
#include "app/RegisterDialogs.h"
#include "automation/AutomationStart.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/instrument/InstrumentDialogs.h"
#include "shell/ProgramStart.h"

int main(int argc, char** argv) {
  RegisterDialogs();
  RegisterInstrumentDialogs();
  RegisterCalibrationDialogs();
  InstallAutomation();
  return TProgramStart::Run(argc, argv);
}
