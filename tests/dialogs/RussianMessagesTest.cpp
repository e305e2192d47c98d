// The program as a Russian-speaking user meets it: started without the English switch, a
// state recalled by a name that does not exist, the two soft-key columns and the status bar.
// The texts are read from what the program shows: the message box's text, the lines the
// columns draw and the status labels.
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "dialogs/ProgramRig.h"
#include "ui/Label.h"
#include "ui/RecordingCanvas.h"
#include "widgets/PaintButton.h"

namespace {

bool HasLatinLetter(const std::string& text) {
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

bool HasCyrillicLetter(const std::string& utf8) {
  for (char16_t u : Utf8ToUtf16(utf8)) {
    if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451) return true;
  }
  return false;
}

// The lines a soft-key column draws on each of its keys, top to bottom, by key index.
std::map<int, std::vector<std::string>> DrawnCaptions(TSoftKeyPanel& panel) {
  ui::PaintBox& box = panel.GetPaintBox();
  ui::RecordingCanvas canvas(box.Width(), box.Height());
  // Measured as the column measures on its own surface, so the lines break where they do there.
  canvas.SetMetrics(&box.KeptCanvas().Metrics());
  box.PaintTo(canvas);
  std::map<int, std::vector<std::string>> lines;
  for (const ui::RecordingCanvas::Call& call : canvas.CallsOf(ui::RecordingCanvas::Op::Text)) {
    if (call.points.empty()) continue;
    const ui::Point at = call.points[0];
    for (int i = 0; i < panel.KeyCount(); ++i) {
      if (panel.Button(i).Rect.Contains(at.x(), at.y())) lines[i].push_back(call.text);
    }
  }
  return lines;
}

class RussianMessages : public ProgramRig {};

TEST_F(RussianMessages, MissingFileSoftKeysAndStatusBarInRussian) {
  std::vector<std::string> shown;
  std::map<int, std::vector<std::string>> left;
  std::map<int, std::vector<std::string>> right;
  std::vector<std::string> leftCaptions;
  std::vector<std::string> rightCaptions;
  std::vector<std::string> status;
  std::string date;
  ASSERT_TRUE(RunProgram({"DemoMode"}, [&] {
    driver.Box().ClearLog();
    OnNextDialog("TSaveRecallFrm", [&](ui::Form& form) {
      AnswerBrowser(driver, "noname.cfg");
      Press("btRecallState", form);
      Press("btOk", form);
    });
    ClickLeft(TLeftPanel::kFiles);
    shown = driver.Box().Shown();

    left = DrawnCaptions(*MainFrm->LeftPanel);
    right = DrawnCaptions(*MainFrm->RightPanel);
    for (int i = 0; i < MainFrm->LeftPanel->KeyCount(); ++i) leftCaptions.push_back(MainFrm->LeftPanel->Button(i).Caption);
    for (int i = 0; i < MainFrm->RightPanel->KeyCount(); ++i) {
      rightCaptions.push_back(MainFrm->RightPanel->Button(i).Caption);
    }

    MainFrm->ClockTimer();
    for (ui::Panel* panel : MainFrm->StatusPanels()) {
      if (!panel->isVisible()) continue;
      for (ui::Label* label : panel->findChildren<ui::Label*>()) {
        if (!label->Caption().empty()) status.push_back(label->Caption());
      }
    }
    date = MainFrm->lbDataTime->Caption();
  }));

  // The box names the file as typed, in Russian.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Файл не найден: noname.cfg");

  // Every key shows its caption in Russian: one line when it fits, else broken by characters
  // into two lines that continue each other.
  bool wrapped = false;
  for (const auto& [drawn, captions] :
       {std::pair{&left, &leftCaptions}, std::pair{&right, &rightCaptions}}) {
    ASSERT_GE(drawn->size(), 7u);
    for (const auto& [index, lines] : *drawn) {
      const std::string& caption = (*captions)[static_cast<size_t>(index)];
      SCOPED_TRACE(caption);
      EXPECT_TRUE(HasCyrillicLetter(caption));
      EXPECT_FALSE(HasLatinLetter(caption));
      ASSERT_GE(lines.size(), 1u);
      ASSERT_LE(lines.size(), 2u);
      const std::string joined = lines.size() == 1 ? lines[0] : lines[0] + lines[1];
      if (lines.size() == 1) {
        EXPECT_EQ(joined, caption);
      } else {
        EXPECT_EQ(caption.rfind(joined, 0), 0u) << "drawn as \"" << lines[0] << "\" / \"" << lines[1] << "\"";
      }
      wrapped = wrapped || lines.size() == 2;
    }
  }
  EXPECT_TRUE(wrapped) << "no caption needed a second line: the wrap is not seen";

  // The status bar: Russian texts, and the clock's date without a month name.
  ASSERT_FALSE(status.empty());
  for (const std::string& text : status) EXPECT_FALSE(HasLatinLetter(text)) << text;
  // The instrument's state ("Не готов", "Загрузка" or "Готов") and the clock at least.
  ASSERT_GE(status.size(), 2u);
  EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](const std::string& s) { return HasCyrillicLetter(s); }));
  EXPECT_TRUE(QRegularExpression("^\\d{1,2}\\.\\d{1,2}\\.\\d{2,4} \\d\\d:\\d\\d$")
                  .match(QString::fromStdString(date))
                  .hasMatch())
      << date;
}

}  // namespace
