// Keys typed at a person's pace while windows change in the running program: they reach the
// window that opens in the order typed, and the grids of the table editors keep them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "base/NumberFormat.h"
#include "ui/KeyHandOver.h"
#include "ui/QtMessageBox.h"

namespace fs = std::filesystem;

namespace {

// The bound of a wait for typed keys to be taken only ends a hang: a round saves a state with
// data, and under the sanitizers on a busy machine that took longer than the usual 10 s.
constexpr std::chrono::milliseconds kTypedKeysBound = std::chrono::seconds(60);

using Stroke = ui::TestDriver::KeyStroke;

// The program's own message box (Qt's) in force for the scope, in place of the scripted one:
// its questions and messages are windows that typed keys must reach.
class TRealMessageBoxes {
 public:
  TRealMessageBoxes() : previous_(ui::MessageBox::Install(&box_)) {}
  ~TRealMessageBoxes() { ui::MessageBox::Install(previous_); }
  TRealMessageBoxes(const TRealMessageBoxes&) = delete;
  TRealMessageBoxes& operator=(const TRealMessageBoxes&) = delete;

 private:
  ui::QtMessageBox box_;
  ui::MessageBox* previous_;
};

// What a person does when keys went astray: once the typing has ended and a while has passed,
// each window still up above the home window (a question, a message, a keypad) is closed by its
// No, Ok or Cancel key, and its class noted. Keeps a lost key from holding the test.
class TLeftoverCloser {
 public:
  TLeftoverCloser(ui::TestDriver& driver, QWidget& home) : driver_(driver), home_(&home) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
    quiet_.start();
    poll_.start(50);
  }
  const std::vector<std::string>& Closed() const { return closed_; }

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!driver_.TypingDone() || modal == nullptr || modal == home_) {
      quiet_.start();
      return;
    }
    if (quiet_.elapsed() < 1500) return;
    quiet_.start();
    closed_.push_back(modal->metaObject()->className());
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* key = box->button(QMessageBox::No);
      if (key == nullptr) key = box->button(QMessageBox::Ok);
      if (key == nullptr && !box->buttons().isEmpty()) key = box->buttons().front();
      if (key != nullptr) driver_.ClickWidget(*key);
    } else if (auto* form = qobject_cast<ui::Form*>(modal)) {
      if (auto* cancel = driver_.Find("btCancel", form)) driver_.Press(*cancel);
    }
  }

  ui::TestDriver& driver_;
  QPointer<QWidget> home_;
  QTimer poll_;
  QElapsedTimer quiet_;
  std::vector<std::string> closed_;
};

class TypedKeys : public ProgramRig {
 protected:
  // Types the keys at 5 ms a key into whatever holds the keyboard, with the editor up, and
  // waits until the last key is handled and the editor is the window on top again. The window
  // that the first key opens (a keypad, the keyboard) runs unscripted: the keys alone act in
  // it. Gives the text that window held as it opened: its first key.
  std::string TypeIntoEditor(ui::Form& editor, const std::vector<Stroke>& keys) {
    std::string firstKey = "<nothing opened>";
    driver.OnNextModal([&](ui::Form& opened) {
      if (auto* edit = driver.Find<ui::Edit>("CommonEdit", &opened)) firstKey = edit->Text();
    });
    driver.TypeAhead(keys);
    EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &editor; }, kTypedKeysBound))
        << "the editor did not come back on top";
    driver.ClearModalActions();
    return firstKey;
  }
};

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Digits and Enter typed into a table editor that has just opened, before the window system has
// given it the keyboard: the first digit opens the keypad, the others and Enter follow it there,
// and the value lands in the first cell; the editor stays open. Then a name and two Enters into
// Save State: the keyboard takes the name, the first Enter closes it, the second the browser,
// and the state is saved under that name.
TEST_F(TypedKeys, KeysAcrossWindowChangeKeepOrder) {
  struct TCase {
    const char* dialogClass;
    const char* typed;
    const char* shown;  // the first value cell afterwards
    int argument = -1;  // the factory's (the kit's number)
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    RegisterCalibrationDialogs();
    for (const TCase c : {TCase{"TLimitEditFrm", "1500\r", "1500.0 MHz"}, TCase{"TRippleEditFrm", "2345\r", "2345.0 MHz"},
                          TCase{"TSegmentListFrm", "2345\r", "2.345 GHz"}, TCase{"TCalKitFrm", "2.5-\r", "-2.5", 0}}) {
      SCOPED_TRACE(c.dialogClass);
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        const std::string typed = c.typed;
        EXPECT_EQ(typed.substr(0, 1), TypeIntoEditor(form, ui::TestDriver::Strokes(typed)));
        EXPECT_TRUE(form.Visible()) << "Enter went to the editor";
        EXPECT_EQ(c.shown, grid.Cell(1, 1));
        form.SetModalResult(ui::mrOk);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true, c.argument);
    }
    const fs::path folder(platform::Paths::folder("State"));
    const auto stateFiles = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    std::vector<std::string> expected = stateFiles();
    expected.push_back("Keyed25.cfg");
    std::sort(expected.begin(), expected.end());
    OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
      OnNextDialog("TDriveListFrm", [&](ui::Form& browser) {
        // The keyboard opens on the press; the name, its Ok and the browser's Ok are typed.
        driver.OnNextModal([&](ui::Form&) { driver.TypeAhead(ui::TestDriver::Strokes("Keyed25\r\r")); });
        Press("pnFileValue", browser);
      });
      Press("btSaveState", files);
      EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &files; }, kTypedKeysBound));
      EXPECT_EQ(0u, driver.PendingModalActions());
      Press("btOk", files);
    });
    ClickLeft(TLeftPanel::kFiles);
    // The one file written has the whole name typed.
    EXPECT_EQ(expected, stateFiles());
  }));
}

// After the editor's own file browser closes, by a key or a button, and after Tab and Shift+Tab
// in the grid, a typed digit opens the keypad with it and Enter applies there: the grid still
// holds the keys, and the editor stays open.
TEST_F(TypedKeys, TableEditorKeepsKeysAfterBrowserAndTab) {
  enum class TWay { BrowserEscape, BrowserCancel, BrowserOk, Tab, BackTab };
  struct TCase {
    const char* dialogClass;
    int argument;
    TWay way;
    // A value the cell reached takes: one outside its row's range would be refused.
    const char* typed = "7";
  };
  const std::vector<TCase> cases = {
      {"TLimitEditFrm", -1, TWay::BrowserEscape}, {"TLimitEditFrm", -1, TWay::BrowserCancel},
      {"TLimitEditFrm", -1, TWay::BrowserOk},     {"TLimitEditFrm", -1, TWay::Tab},
      {"TLimitEditFrm", -1, TWay::BackTab},       {"TRippleEditFrm", -1, TWay::BrowserEscape},
      {"TRippleEditFrm", -1, TWay::BrowserOk},    {"TRippleEditFrm", -1, TWay::Tab},
      {"TRippleEditFrm", -1, TWay::BackTab},
      {"TSegmentListFrm", -1, TWay::BrowserEscape, "100"}, {"TSegmentListFrm", -1, TWay::BrowserCancel, "100"},
      {"TSegmentListFrm", -1, TWay::BrowserOk, "100"},     {"TSegmentListFrm", -1, TWay::Tab, "100"},
      {"TSegmentListFrm", -1, TWay::BackTab, "100"},       {"TCableEditFrm", -1, TWay::Tab, "0.7"},
      {"TCableEditFrm", -1, TWay::BackTab, "0.7"},
      {"TCalKitFrm", 0, TWay::BrowserEscape},     {"TCalKitFrm", 0, TWay::BrowserCancel},
      {"TCalKitFrm", 0, TWay::Tab},               {"TCalKitFrm", 0, TWay::BackTab},
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    RegisterCalibrationDialogs();
    for (size_t i = 0; i < cases.size(); ++i) {
      const TCase& c = cases[i];
      SCOPED_TRACE(std::string(c.dialogClass) + " way " + std::to_string(static_cast<int>(c.way)));
      const bool kit = std::string(c.dialogClass) == "TCalKitFrm";
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        std::vector<Stroke> before;
        if (c.way == TWay::Tab) before = {Stroke{ui::vk::Tab, 0}};
        if (c.way == TWay::BackTab) before = {Stroke{ui::vk::Tab, ui::ssShift}};
        if (c.way == TWay::BrowserEscape || c.way == TWay::BrowserCancel || c.way == TWay::BrowserOk) {
          OnNextDialog("TDriveListFrm", [&](ui::Form& browser) {
            if (c.way == TWay::BrowserEscape) {
              driver.TypeAhead(ui::TestDriver::Strokes("\x1b"));
            } else {
              Press(c.way == TWay::BrowserOk ? "btOk" : "btCancel", browser);
            }
          });
          if (kit) {
            // The Touchstone row of the first standard opens the browser; the row above takes
            // a number.
            const int row = grid.RowCount() - 2;
            grid.SetTopRow(row - 3);
            const ui::Rect cell = grid.CellRect(1, row);
            driver.DoubleClick(grid, cell.Left + 3, cell.Top + 3);
            before = {Stroke{ui::vk::Up, 0}};
          } else {
            // The press opens the browser; the button comes up while the browser is there.
            Press(c.way == TWay::BrowserEscape ? "btRecall" : "btSave", form);
          }
          ASSERT_EQ(0u, driver.PendingModalActions()) << "no browser";
          ASSERT_TRUE(form.Visible());
        }
        EXPECT_EQ(std::string(1, c.typed[0]),
                  TypeIntoEditor(form, before + ui::TestDriver::Strokes(std::string(c.typed) + "\r")));
        EXPECT_TRUE(form.Visible()) << "Enter closed the editor";
        form.SetModalResult(ui::mrOk);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true, c.argument);
    }
  }));
}

// A digit typed on the name column of the cable list opens the name keyboard with the digit as
// its first key: the typed name replaces the old one whole. A digit on the type column of the
// limit table, which a list edits, opens nothing.
TEST_F(TypedKeys, CableNameTakesTypedDigit) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_GE(ScannerModule->CableStds.Count(), 3);
    OnNextDialog("TCableEditFrm", [&](ui::Form& form) {
      auto& grid = Get<TEmiStringGrid>("sgList", form);
      const ui::Rect cell = grid.CellRect(1, 3);
      driver.Click(grid, cell.Left + 3, cell.Top + 3);
      ASSERT_EQ(3, grid.Row());
      EXPECT_EQ("2", TypeIntoEditor(form, ui::TestDriver::Strokes("25m\r")));
      EXPECT_EQ("25m", ScannerModule->CableStds[2].GetName());
      EXPECT_EQ("25m", grid.Cell(1, 3));
      Press("btCancel", form);
    });
    MainFrm->OpenDialog(*MainFrm, "TCableEditFrm", true);

    OnNextDialog("TLimitEditFrm", [&](ui::Form& form) {
      auto& grid = Get<TEmiStringGrid>("sgList", form);
      driver.Click(Get("btAdd", form));
      const int typeColumn = grid.ColCount() - 1;
      const ui::Rect cell = grid.CellRect(typeColumn, 1);
      driver.Click(grid, cell.Left + 3, cell.Top + 3);
      const std::string before = grid.Cell(typeColumn, 1);
      EXPECT_EQ("<nothing opened>", TypeIntoEditor(form, ui::TestDriver::Strokes("3")));
      EXPECT_EQ(before, grid.Cell(typeColumn, 1));
      Press("btOk", form);
    });
    MainFrm->OpenDialog(*MainFrm, "TLimitEditFrm", true);
  }));
}

// Keys typed at 5 ms into the windows that a question and a message box put up, 30 times
// each. Files, Save State, the name of an existing state on the keyboard, Enter (the keyboard's
// Ok), Enter (the browser's Ok) and Enter (Yes to the question whether to replace it): the state
// is replaced. In a limit table's cell, "-" (over the value: the lone sign) and Enter bring the
// keypad's message that "-" is no number; Enter (its Ok), BackSpace, a number and Enter put that
// number into the cell. And the
// same keys when they come all at once behind a click on the table's save key and an Escape
// that closes its browser, as a loaded machine hands them over: they wait while the editor is
// away, and the keypad, its message and the keys behind them still take each its own.
TEST_F(TypedKeys, KeysReachQuestionsAndMessages) {
  constexpr int kRounds = 30;
  // The browser's 31 state saves make one modal run of the files window: under the sanitizers
  // on a busy machine it outlasted the driver's minute without hanging. The watchdog still ends
  // a hang before the test's own time runs out.
  const TLongModalWatchdog watchdog(240000);
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TRealMessageBoxes real;
    const fs::path state = fs::path(platform::Paths::folder("State")) / "Keyed.cfg";
    int replaced = 0;
    std::vector<std::string> closed;
    OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
      TLeftoverCloser closer(driver, files);
      // The first round writes the state, the others replace it.
      for (int round = 0; round <= kRounds; ++round) {
        const bool exists = fs::exists(state);
        const fs::file_time_type before = exists ? fs::last_write_time(state) : fs::file_time_type::min();
        OnNextDialog("TDriveListFrm", [&, exists](ui::Form& browser) {
          // The keyboard opens on the press; the name and the Enters are typed.
          driver.OnNextModal([&, exists](ui::Form&) {
            driver.TypeAhead(ui::TestDriver::Strokes(exists ? "Keyed\r\r\r" : "Keyed\r\r"));
          });
          Press("pnFileValue", browser);
        });
        Press("btSaveState", files);
        const bool back = WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &files; }, kTypedKeysBound);
        driver.ClearModalActions();
        if (!back) {
          // The later rounds would only press into whatever this one left: it is reported with
          // what it left, and the rounds end.
          QWidget* up = QApplication::activeModalWidget();
          std::string names;
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(state.parent_path(), ec)) names += " " + entry.path().filename().string();
          ADD_FAILURE() << "round " << round << " did not come back to the files window: the window up is "
                        << (up != nullptr ? up->objectName().toStdString() : std::string("none")) << ", typing "
                        << (driver.TypingDone() ? "done" : "not done") << ", the state folder holds" << names
                        << ", keys that waited out the hold bound " << ui::KeyHandOver::KeysPastBound();
          // The files window may be hidden in its modal run: the run ends here, not at the
          // watchdog, so that the other parts of the test still run.
          files.SetModalResult(ui::mrCancel);
          return;
        }
        if (exists && fs::last_write_time(state) > before) ++replaced;
      }
      closed = closer.Closed();
      Press("btOk", files);
    });
    ClickLeft(TLeftPanel::kFiles);
    EXPECT_EQ(kRounds, replaced) << "of " << kRounds << " Yes typed to the replace question";
    EXPECT_EQ(std::vector<std::string>{}, closed) << "windows the keys left open";

    std::vector<std::string> wrong;
    OnNextDialog("TLimitEditFrm", [&](ui::Form& editor) {
      TLeftoverCloser closer(driver, editor);
      auto& grid = Get<TEmiStringGrid>("sgList", editor);
      for (int round = 0; round < kRounds; ++round) {
        const std::string value = std::to_string(1000 + 37 * round);
        // The keypad that "-" opens runs with the keys alone acting in it.
        driver.OnNextModal([](ui::Form&) {});
        // From the second round on (an empty table has no value yet) "-" over the value begins a
        // negative number, a lone sign: Enter brings the keypad's message that it is no number,
        // Enter closes the message and BackSpace takes the sign off.
        const std::string message = round == 0 ? "" : "-\r\r\b";
        driver.TypeAhead(ui::TestDriver::Strokes(message + value + "\r"));
        EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &editor; }, kTypedKeysBound));
        driver.ClearModalActions();
        if (grid.Cell(1, 1) != value + ".0 MHz") wrong.push_back(value + " gave " + grid.Cell(1, 1));
      }
      closed = closer.Closed();
      Press("btOk", editor);
    });
    MainFrm->OpenDialog(*MainFrm, "TLimitEditFrm", true);
    EXPECT_EQ(std::vector<std::string>{}, wrong);
    EXPECT_EQ(std::vector<std::string>{}, closed) << "windows the keys left open";

    wrong.clear();
    OnNextDialog("TLimitEditFrm", [&](ui::Form& editor) {
      TLeftoverCloser closer(driver, editor);
      auto& grid = Get<TEmiStringGrid>("sgList", editor);
      for (int round = 0; round < 3; ++round) {
        const std::string value = std::to_string(3000 + 37 * round);
        // The browser and the keypad run with the keys alone acting in them.
        driver.OnNextModal([](ui::Form&) {});
        driver.OnNextModal([](ui::Form&) {});
        driver.ClickThenType(Get("btSave", editor),
                             ui::TestDriver::Strokes("\x1b-\r\r\b" + value + "\r"));
        EXPECT_TRUE(WaitFor([&] {
          return driver.PendingModalActions() == 0 && QApplication::activeModalWidget() == &editor;
        }));
        driver.ClearModalActions();
        if (grid.Cell(1, 1) != value + ".0 MHz") wrong.push_back(value + " gave " + grid.Cell(1, 1));
      }
      closed = closer.Closed();
      Press("btOk", editor);
    });
    MainFrm->OpenDialog(*MainFrm, "TLimitEditFrm", true);
    EXPECT_EQ(std::vector<std::string>{}, wrong) << "keys all at once";
    EXPECT_EQ(std::vector<std::string>{}, closed) << "windows the keys left open";
  }));
}

// A click on a table editor's save key with Escape, a number and Enter typed right behind it,
// before the program has handled the click: the browser that the click opens takes the Escape
// and goes, then the first digit opens the keypad on the first cell and Enter applies the number
// there; the editor below never sees the Escape and stays open. The keys come all at once
// behind the click, and at 5 ms.
TEST_F(TypedKeys, KeyBehindOpeningClickReachesTheNewWindow) {
  struct TCase {
    const char* dialogClass;
    const char* number;
    const char* shown;  // the first value cell afterwards
    int intervalMs;
  };
  const std::vector<TCase> cases = {
      {"TLimitEditFrm", "7", "7.0 MHz", 0},          {"TLimitEditFrm", "7", "7.0 MHz", 5},
      {"TRippleEditFrm", "7", "7.0 MHz", 0},         {"TRippleEditFrm", "7", "7.0 MHz", 5},
      // The keypad opens in the unit the segment's start shows: MHz at first, then GHz.
      {"TSegmentListFrm", "2345", "2.345 GHz", 0},   {"TSegmentListFrm", "1.5", "1.5 GHz", 5},
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.dialogClass) + " at " + std::to_string(c.intervalMs) + " ms");
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        std::vector<std::string> opened;
        for (int i = 0; i < 2; ++i) {
          driver.OnNextModal([&](ui::Form& f) { opened.push_back(f.metaObject()->className()); });
        }
        driver.ClickThenType(Get("btSave", form), ui::TestDriver::Strokes("\x1b" + std::string(c.number) + "\r"),
                             c.intervalMs);
        EXPECT_TRUE(WaitFor([&] {
          return driver.TypingDone() && driver.PendingModalActions() == 0 && QApplication::activeModalWidget() == &form;
        })) << "the editor did not come back on top";
        driver.ClearModalActions();
        EXPECT_EQ((std::vector<std::string>{"TDriveListFrm", "TDigitalKeyboardFrm"}), opened);
        EXPECT_TRUE(form.Visible()) << "the Escape went to the editor";
        EXPECT_EQ(c.shown, grid.Cell(1, 1));
        if (form.Visible()) Press("btOk", form);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true);
    }
  }));
}

// With Save State's browser up, a name typed on the keyboard, then Enter twice: the first key
// opens the name keyboard with it, the others follow it there, the first Enter closes the
// keyboard and the second the browser, and the state is saved under the typed name, no other.
TEST_F(TypedKeys, BrowserNameTakesTypedKeys) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    const fs::path folder(platform::Paths::folder("State"));
    for (const std::string name : {"Typed7", "4you", "x"}) {
      SCOPED_TRACE(name);
      std::vector<std::string> before;
      for (const auto& entry : fs::directory_iterator(folder)) before.push_back(entry.path().filename().string());
      std::string firstKey = "<no keyboard>";
      OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
        OnNextDialog("TDriveListFrm", [&](ui::Form&) {
          driver.OnNextModal([&](ui::Form& keyboard) {
            if (auto* edit = driver.Find<ui::Edit>("CommonEdit", &keyboard)) firstKey = edit->Text();
          });
          driver.TypeAhead(ui::TestDriver::Strokes(name + "\r\r"));
        });
        Press("btSaveState", files);
        EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &files; }, kTypedKeysBound));
        driver.ClearModalActions();
        if (QApplication::activeModalWidget() == &files) Press("btOk", files);
      });
      ClickLeft(TLeftPanel::kFiles);
      EXPECT_EQ(name.substr(0, 1), firstKey);
      std::vector<std::string> after;
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (std::find(before.begin(), before.end(), file) == before.end()) after.push_back(file);
      }
      EXPECT_EQ(std::vector<std::string>{name + ".cfg"}, after) << "the files the save wrote";
    }
  }));
}

}  // namespace
