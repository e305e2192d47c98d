// The test driver's wheel: a turn enters through the window system's entry, reaches the widget
// under the pointer with the shift keys held, leaves the activation where it is, and is refused
// on a window that a modal one blocks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "UiTest.h"
#include "ui/Form.h"
#include "ui/Panel.h"

namespace {

using ui::Form;

// A panel that notes each wheel turn it takes: the angle, where, and the shift keys that the
// event and the application report.
class WheelPanel : public ui::Panel {
 public:
  WheelPanel(QWidget* parent, const char* name, int left, int top, int width, int height) : ui::Panel(parent) {
    SetName(name);
    SetBounds(left, top, width, height);
  }
  std::vector<std::string> turns;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const auto keys = [](Qt::KeyboardModifiers m) {
      std::string s;
      if (m & Qt::ShiftModifier) s += "Shift";
      if (m & Qt::ControlModifier) s += "Ctrl";
      return s.empty() ? std::string("none") : s;
    };
    const QPoint at = event->position().toPoint();
    turns.push_back(Name() + " " + std::to_string(event->angleDelta().y()) + " at " + std::to_string(at.x()) + "," +
                    std::to_string(at.y()) + " keys " + keys(event->modifiers()) + "/" +
                    keys(QGuiApplication::keyboardModifiers()) + (event->spontaneous() ? "" : " sent"));
    event->accept();
  }
};

class Wheel : public UiTest {};

TEST_F(Wheel, WheelTurnsWhatIsUnderThePointerAndLeavesTheActivation) {
  Form back;
  back.SetName("Back");
  back.SetBounds(0, 0, 200, 120);
  auto* outer = new WheelPanel(&back, "pnOuter", 10, 10, 150, 80);
  auto* inner = new WheelPanel(outer, "pnInner", 90, 30, 40, 30);
  back.Show();
  Form front;
  front.SetName("Front");
  front.SetBounds(300, 0, 100, 100);
  auto* frontPanel = new WheelPanel(&front, "pnFront", 0, 0, 100, 100);
  front.Show();
  Driver().Click(*frontPanel);
  ASSERT_TRUE(front.isActiveWindow());

  // The window under the pointer turns without the keyboard, which stays with the front window:
  // a window manager gives the keyboard away on a click, not on a wheel turn.
  Driver().Wheel(*outer, 20, 15, -120);
  Driver().Wheel(*outer, 20, 15, 240, ui::ssCtrl);
  Driver().Wheel(*inner, 60, ui::ssShift);
  Driver().Wheel(*outer, 100, 40, -120);  // a point of the inner panel
  EXPECT_EQ(outer->turns, (std::vector<std::string>{"pnOuter -120 at 20,15 keys none/none",
                                                    "pnOuter 240 at 20,15 keys Ctrl/Ctrl"}));
  EXPECT_EQ(inner->turns, (std::vector<std::string>{"pnInner 60 at 20,15 keys Shift/Shift",
                                                    "pnInner -120 at 10,10 keys none/none"}));
  EXPECT_TRUE(front.isActiveWindow());
  EXPECT_FALSE(back.isActiveWindow());
  EXPECT_TRUE(frontPanel->turns.empty());
}

TEST_F(Wheel, WheelOverABlockedWindowIsRefused) {
  Form back;
  back.SetName("Back");
  back.SetBounds(0, 0, 200, 120);
  auto* outer = new WheelPanel(&back, "pnOuter", 10, 10, 150, 80);
  back.Show();
  Form dialog(&back);
  dialog.SetName("Dialog");
  dialog.SetBounds(300, 0, 100, 100);
  auto* dialogPanel = new WheelPanel(&dialog, "pnDialog", 0, 0, 100, 100);
  Driver().OnNextModal([&](Form& f) {
    EXPECT_NONFATAL_FAILURE(Driver().Wheel(*outer, -120), "blocked by the modal window 'Dialog'");
    Driver().Wheel(*dialogPanel, 10, 20, 120);
    f.SetModalResult(ui::mrOk);
  });
  EXPECT_EQ(dialog.ShowModal(), ui::mrOk);
  EXPECT_TRUE(outer->turns.empty());
  EXPECT_EQ(dialogPanel->turns, (std::vector<std::string>{"pnDialog 120 at 10,20 keys none/none"}));
  // Once the dialog has gone, the window takes turns again.
  Driver().Wheel(*outer, -120);
  EXPECT_EQ(outer->turns, (std::vector<std::string>{"pnOuter -120 at 75,40 keys none/none"}));
}

TEST_F(Wheel, WheelOnACoveredControlIsAFailure) {
  Form form;
  form.SetBounds(0, 0, 200, 120);
  auto* under = new WheelPanel(&form, "pnUnder", 10, 10, 100, 80);
  auto* over = new WheelPanel(&form, "pnOver", 0, 0, 200, 120);
  form.Show();
  EXPECT_NONFATAL_FAILURE(Driver().Wheel(*under, -120), "lands on 'pnOver', which covers it");
  EXPECT_TRUE(under->turns.empty());
  EXPECT_TRUE(over->turns.empty());
}

}  // namespace
