// The program as a Russian-speaking user meets it: started without the English switch, a
// state recalled by a name that does not exist, the two soft-key columns and the status bar.
// The texts are read from what the program shows: the message box's text, the lines the
// columns draw and the status labels. Files that are refused for what they hold give boxes
// whose reason is Russian too.
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "common/FileBytes.h"
#include "dialogs/ProgramRig.h"
#include "instrument/ScannerModule.h"
#include "model/CalRange.h"
#include "platform/SettingsStore.h"
#include "shell/UnsavedFiles.h"
#include "ui/EventLoop.h"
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

// The text with the names it quotes taken out: the given names (file paths, typed as they are)
// and whatever stands between « and » or between straight quotes (a section, a line or a value
// from the file). What is left is the program's own sentence. "Touchstone" names the file format
// and stays as it is.
std::string WithoutNames(std::string text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
  }
  for (size_t open; (open = text.find("«")) != std::string::npos;) {
    const size_t close = text.find("»", open);
    if (close == std::string::npos) break;
    text.erase(open, close + std::string("»").size() - open);
  }
  for (size_t open; (open = text.find('"')) != std::string::npos;) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    text.erase(open, close + 1 - open);
  }
  for (size_t at; (at = text.find("Touchstone")) != std::string::npos;) text.erase(at, 10);
  return text;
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

  // The box refuses the file the name finds, as every reader of a state does, in Russian.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Файл «" + (std::filesystem::path(platform::Paths::folder("State")) / "noname.cfg").string() +
                          "» (состояние прибора) не принят: его нет; ничего не изменено");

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

// Each file is refused for what it holds, with the reason in the box, as the user meets it: a
// calibration recalled from a state file or from too few bytes, a calibration text with a bad
// line imported, a Touchstone file with a line before its option line or beyond the size any
// network has, a state whose trace names a marker it does not hold, a state and a calibration
// text written over a folder. Every box names the file and reads in Russian apart from the names it quotes.
TEST_F(RussianMessages, RefusedFileReasonsInRussian) {
  namespace fs = std::filesystem;
  const auto folder = [](int kind) { return fs::path(platform::Paths::folder(TDriveListFrm::KindFolder(kind))); };
  const auto bytes = [](std::string content) {
    return [content](const fs::path& path) { testenv::WriteBytes(path, content); };
  };
  struct TCase {
    const char* what;
    const char* dialog;  // "Files" or "System"
    const char* button;
    int kind;            // the folder the browser of the button opens
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* says;    // a part of the Russian reason
  };
  const std::vector<TCase> cases = {
      {"calibration from a state file", "Files", "btRecallCalibration", 10, "state.cal",
       bytes("[Network analyzer]\r\nChannelCount=1\r\n"), "это файл состояния прибора"},
      {"calibration of three bytes", "Files", "btRecallCalibration", 10, "short.cal", bytes(std::string("\x01\x02\x03", 3)),
       "данные калибровки слишком коротки (3 байт)"},
      {"calibration text with a bad line", "System", "btImportUser", 2, "badline.cal",
       bytes("[Channel0\\Correction\\11]\r\nCorName=\r\n[Channel0\\Correction\\11\\Data]\r\n100000000 1 0 0 0\r\n"),
       "строка данных 1 не содержит семи чисел"},
      {"Touchstone line before the option line", "Files", "btRecallTouchstone", 0, "bad.s1p", bytes("garbage\n"),
       "стоит перед строкой параметров"},
      {"Touchstone file beyond any network", "Files", "btRecallTouchstone", 0, "huge.s1p",
       [](const fs::path& path) {
         testenv::WriteBytes(path, "# MHz S RI R 50\n");
         fs::resize_file(path, 65ull << 20);
       },
       "больше 64 МБ"},
      {"state naming a missing marker", "Files", "btRecallState", 2, "damaged.cfg",
       [](const fs::path& path) {
         MainFrm->SaveState(path.string());
         TMemIniFile state;
         state.LoadFromFile(path.string());
         ASSERT_TRUE(state.SectionExists("RangeView0Measurement0"));
         state.WriteString("RangeView0Measurement0", "CountMarker", "1");
         ASSERT_FALSE(state.SectionExists("RangeView0Measurement0Marker0"));
         testenv::WriteBytes(path, state.GetText());
       },
       "в нём нет раздела «RangeView0Measurement0Marker0»"},
      {"state saved over a folder", "Files", "btSaveState", 2, "folder.cfg",
       [this](const fs::path& path) {
         fs::create_directories(path);
         driver.Box().Answer(ui::mrYes);  // replace it
       },
       "это папка"},
      {"calibration text exported over a folder", "System", "btExportUser", 2, "folder.cal",
       [this](const fs::path& path) {
         TCalibr& calibration = *CalibratorModule->GetUserCalibr();
         calibration.Method[0] = cmRO;
         delete calibration.Terms;
         calibration.Terms = TCalRange::CreateFromFrequencies(cmRO, 0, {100.0, 200.0, 300.0});
         fs::create_directories(path);
         driver.Box().Answer(ui::mrYes);  // replace it
       },
       "это папка"},
  };
  std::vector<std::vector<std::string>> shown(cases.size());
  std::vector<std::string> paths;
  ASSERT_TRUE(RunProgram({"DemoMode", "VorlaMode"}, [&] {
    MainFrm->TouchstoneRecallTo = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      const TCase& c = cases[i];
      const fs::path path = folder(c.kind) / c.file;
      paths.push_back(path.string());
      fs::create_directories(path.parent_path());
      driver.Box().ClearLog();
      c.make(path);
      const bool files = std::string(c.dialog) == "Files";
      OnNextDialog(files ? "TSaveRecallFrm" : "TSystem30Frm", [&](ui::Form& form) {
        AnswerBrowser(driver, c.file);
        Press(c.button, form);
        Press("btOk", form);
      });
      if (files) {
        ClickLeft(TLeftPanel::kFiles);
      } else {
        ClickRight(TRightPanel::kSystem);
      }
      shown[i] = driver.Box().Shown();
    }
  }));
  ASSERT_EQ(paths.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(shown[i].size(), 1u) << ::testing::PrintToString(shown[i]);
    const std::string& text = shown[i][0];
    EXPECT_NE(text.find(cases[i].file), std::string::npos) << text;
    EXPECT_NE(text.find(cases[i].says), std::string::npos) << text;
    const std::string own = WithoutNames(text, {paths[i], cases[i].file});
    EXPECT_TRUE(HasCyrillicLetter(own)) << text;
    EXPECT_FALSE(HasLatinLetter(own)) << text;
  }
}

// What the start says, in Russian: an autosave refused and set aside, a kit file refused for a
// name longer than any the program writes and set aside, and the files the last run could not
// write as it ended. Every box names its files and reads in Russian apart from them.
TEST_F(RussianMessages, StartUpMessagesInRussian) {
  namespace fs = std::filesystem;
  const std::string autosave = TMainFrm::AutosavePath();
  testenv::WriteBytes(autosave, "[Network analyzer]\r\nChannelCount=1\r\n");
  const std::string kit = platform::Paths::folder("CalKit") + "/CalKit05.dat";
  testenv::WriteBytes(kit, "[CalKit]\nName=K\n[Short]\nName=S\n[Open]\nName=O\nTouchstoneFile=" + std::string(5000, 'p') +
                               "\n[Load]\nName=L\n[Thru]\nName=T\n");
  const std::string unsaved = platform::Paths::dataRoot() + "/CalKit/CalKit09.dat";
  {
    platform::SettingsStore store;
    ASSERT_TRUE(store.writeString(std::string(TUnsavedFiles::kKeyPrefix) + "1", unsaved).ok);
  }
  std::vector<std::string> shown;
  ASSERT_TRUE(RunProgram({"DemoMode"}, [&] {
    ui::EventLoop::WaitUntil([&] { return driver.Box().Shown().size() >= 2; }, 2000);
    shown = driver.Box().Shown();
    // The name a cable list saved here gives its user's entry, which an English run takes as
    // that entry too (instrument/ScannerModule.cpp).
    EXPECT_EQ(ScannerModule->CableStds[0].GetName(), "Пользовательский");
  }));
  const std::vector<std::string> names = {autosave + ".bad", autosave, kit + ".bad", kit, unsaved};
  bool setAside = false, kitRefused = false, notWritten = false;
  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    const std::string own = WithoutNames(text, names);
    EXPECT_TRUE(HasCyrillicLetter(own));
    EXPECT_FALSE(HasLatinLetter(own));
    setAside = setAside || text.find("Файл переименован в " + autosave + ".bad") != std::string::npos;
    kitRefused = kitRefused || (text.find("длиннее 4096 байт") != std::string::npos &&
                                text.find("Файл переименован в " + kit + ".bad") != std::string::npos);
    notWritten = notWritten || text.find("Эти файлы не были записаны при последнем завершении программы:\n" + unsaved) !=
                                   std::string::npos;
  }
  EXPECT_TRUE(setAside) << ::testing::PrintToString(shown);
  EXPECT_TRUE(kitRefused) << ::testing::PrintToString(shown);
  EXPECT_TRUE(notWritten) << ::testing::PrintToString(shown);
  std::error_code ec;
  fs::remove_all(fs::path(platform::Paths::dataRoot()) / "CalKit", ec);
}

}  // namespace
