// Keys typed on the keyboard while a key of an on-screen keypad or keyboard is held down with the
// mouse reach the line that window edits, in the order typed: the on-screen key acts at its
// press, so what it types stands before the keys typed while it is down.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <string>
#include <vector>

#include "tests/dialogs/RealKeysRig.h"
#include "ui/Edit.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace heldbutton {
namespace {

using namespace realkeysrig;

// The line of the keypad or keyboard in front, and its unit ("" for none); "-" when none is up.
std::string LineInFront() {
  QWidget* front = Front();
  if (auto* pad = qobject_cast<TDigitalKeyboardFrm*>(front); pad != nullptr && pad->isVisible()) {
    const std::string unit = pad->UnitEdit->Text();
    return pad->CommonEdit->Text() + (unit.empty() ? "" : " " + unit);
  }
  if (auto* keyboard = qobject_cast<TVirtualKeyboardFrm*>(front); keyboard != nullptr && keyboard->isVisible()) {
    return keyboard->CommonEdit->Text();
  }
  return "-";
}

QWidget* KeyCaptioned(const std::string& caption) { return realinput::KeyCaptioned(Front(), caption); }

bool OpenStartKeypad(TRealKeysRig& rig) {
  return rig.SoftKey(false, TRightPanel::kStimulus) && rig.WaitUp("StimulusFrm") && rig.ClickOn("pnStartFreqValue") &&
         rig.WaitUp("DigitalKeyboardFrm");
}

// The file browser of Save State: the first key typed on it opens the keyboard on the name.
bool OpenNameBrowser(TRealKeysRig& rig) {
  return rig.SoftKey(true, TLeftPanel::kFiles) && rig.WaitUp("SaveRecallFrm") && rig.ClickOn("btSaveState") &&
         rig.WaitUp("DriveListFrm");
}

struct THeld {
  const char* What;
  std::function<bool(TRealKeysRig&)> Open;
  QStringList Before;             // typed over the value the window opened with
  std::function<QWidget*()> Key;  // the on-screen key held down
  QStringList WhileHeld;          // typed while it is down
  QStringList After;              // typed once it is up
  const char* Then;               // the line then (and the keypad's unit)
};

TEST(RealKeysWhileAButtonIsHeld, ReachTheLine) {
  const std::vector<THeld> rows = {
      {"the keypad's digit 6", OpenStartKeypad, {"1", "2"}, [] { return InFront("bt6"); }, {"5"}, {"7"},
       "12657 MHz"},
      {"the keypad's backspace", OpenStartKeypad, {"1", "2", "3"}, [] { return InFront("btBackSpace"); },
       {"BackSpace"}, {"7"}, "17 MHz"},
      {"the keypad's unit GHz", OpenStartKeypad, {"1", "2"}, [] { return KeyCaptioned("GHz"); }, {"5"}, {"7"},
       "1257 GHz"},
      {"the keypad's unit GHz over the value as it opened", OpenStartKeypad, {}, [] { return KeyCaptioned("GHz"); },
       {"5"}, {"7"}, "57 GHz"},
      {"the keyboard's letter Q", OpenNameBrowser, {"a", "b"}, [] { return KeyCaptioned("Q"); }, {"x"}, {"y"},
       "abQxy"},
  };
  const bool ran = TRealKeysRig::Run([&rows](TRealKeysRig& rig) {
    for (const THeld& row : rows) {
      rig.Step(row.What);
      rig.CloseDownTo(nullptr);
      if (!row.Open(rig)) continue;
      // What is typed before the press has been handled before it: only the keys typed while the
      // button is down are in question.
      const std::string before = OnUi(LineInFront);
      const std::string typed = row.Before.join("").toStdString();
      const auto tookThem = [&] { return LineInFront() != before && LineInFront().rfind(typed, 0) == 0; };
      if (!typed.empty() && !(rig.Type(row.Before) && rig.WaitFor(tookThem))) {
        rig.Failed("the line never took the keys typed before the press: " + OnUi(LineInFront));
        continue;
      }
      if (!rig.TypeWhileHeld(row.Key, row.WhileHeld)) continue;
      rig.Type(row.After);
      if (!rig.WaitFor([&] { return LineInFront() == row.Then; })) {
        rig.Failed(std::string("the line reads \"") + OnUi(LineInFront) + "\", not \"" + row.Then + "\"");
      }
      rig.Type({"Escape"});
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

}  // namespace
}  // namespace heldbutton
