#include "shell/UserMessageBox.h"

#include "ui/MessageBox.h"

// The calibration module's messages end its transfers and sequences, which wait for nobody.
void TUserMessageBox::ShowMessage(const std::string& text) { ui::MessageBox::Get().Post(text); }
