// The program's message box with a text that holds a long file name: wrapped, whole, and
// inside the screen.
#include "ui/QtMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <string>

#include "UiTest.h"

namespace {

class QtMessageBoxTest : public UiTest {
 protected:
  // Filled from inside the timer callback while the box is still up; every field keeps its default
  // when no message box or no label is found, and Shown tells the test which case it was.
  struct TSeen {
    bool Shown = false;
    QRect Box;
    QString Text;
    int LabelWidth = 0, LabelHeight = 0, NeededWidth = 0, LineHeight = 0;
  };
  // Asks with the text and notes how the box showed it, then answers Ok.
  TSeen Show(const std::string& text) {
    TSeen seen;
    // The zero-delay timer fires only once the event loop that Ask runs for the box handles
    // events, so the box is then the active modal widget; the reference capture holds because Show
    // returns only after Ask has.
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Found by the object name QMessageBox gives its text label; a box without it leaves Shown
      // false.
      const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      if (label != nullptr) {
        seen.Shown = true;
        seen.Box = box->frameGeometry();
        seen.Text = label->text();
        seen.LabelWidth = label->width();
        seen.LabelHeight = label->height();
        // The smallest width the label needs for its text, compared with the width it got, so any
        // clipping shows as NeededWidth above LabelWidth.
        seen.NeededWidth = label->minimumSizeHint().width();
        seen.LineHeight = label->fontMetrics().lineSpacing();
      }
      // Answering Ok ends the box even when no label was found, so the test fails on Shown instead
      // of hanging; Ask must then return 1.
      box->done(QMessageBox::Ok);
    });
    EXPECT_EQ(1, ui::QtMessageBox().Ask(text, "Print Template Error", ui::MessageBox::Buttons::Ok,
                                        ui::MessageBox::Icon::Error));
    return seen;
  }
};

TEST_F(QtMessageBoxTest, LongNumbersAndNamesWrapInsideTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Three kinds of name: one unbroken run of 300 letters, a path of long segments, and a run with
  // markup and non-ASCII letters.
  const std::string names[] = {
      "/data/Image/" + std::string(300, 'x') + ".dotx",
      "/data/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "_" + std::string(120, 'c') + "/PrintTemplate.dotx",
      "/data/Image/" + std::string(100, 'y') + "<b>bold</b>\u00e9\u00e9\u00e9\u00e9" + std::string(60, 'z') + ".dotx",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = "File " + name + " has an invalid format";
    const TSeen seen = Show(text);
    ASSERT_TRUE(seen.Shown);
    EXPECT_TRUE(screen.contains(seen.Box)) << seen.Box.width() << " x " << seen.Box.height();
    EXPECT_LE(seen.Box.width(), screen.width() * 2 / 3) << "a reading width, not the screen's";
    EXPECT_LE(seen.NeededWidth, seen.LabelWidth) << "nothing of the text is cut off";
    EXPECT_GE(seen.LabelHeight, 3 * seen.LineHeight) << "the name is wrapped";
    QString plain = seen.Text;
    // Zero-width spaces inserted as break points in long runs are removed before comparing, so the
    // rest must equal the asked text character for character.
    plain.remove(QChar(0x200B));
    EXPECT_EQ(plain.toStdString(), text) << "the text is shown as it is, markup included";
  }
}

}  // namespace
