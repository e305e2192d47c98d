#pragma once
// The message box the program shows: Qt's, kept above every other window.
#include "ui/MessageBox.h"

namespace ui {

class QtMessageBox : public MessageBox {
 public:
  int Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon = Icon::None) override;
  void Show(const std::string& text) override;
  // Window-modal over the main window while there is one (else modeless), and left open; it
  // takes the keys while it stands. A message whose main window has gone meanwhile is dropped.
  void Post(const std::string& text) override;
};

}  // namespace ui
