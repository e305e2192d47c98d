#pragma once
// How long a modal run that the test driver scripted may last before it counts as hung and is
// cancelled: 60 s unless a test says otherwise for its process. It only ends a run that hangs:
// one run may hold a dozen presses with their sub-windows, which under the sanitizers on a
// loaded two-core machine outlast any bound that is tight enough to time a healthy run.
namespace ui {

void SetModalWatchdogMs(int ms);
int ModalWatchdogMs();

}  // namespace ui
