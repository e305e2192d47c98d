// The touch file browser in a fresh data root, driven by clicks and keys: the kind's folder
// and name, the extension filter, hidden files and folders, walking up and into folders with
// the typed name, the drives, Cancel and its keys, and file systems that misbehave.
#include "widgets/DriveListFrm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "WidgetTest.h"
#include "common/TestEnv.h"
#include "ui/Edit.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh data root of its own, named drivelist-1, drivelist-2 and so on by a
// static counter, and TERVAN_HOME points at it. The browser reads that root, so leftovers from one
// test never show in the next.
class DriveList : public WidgetTest {
 protected:
  DriveList() : WidgetTest(12, 7) {}
  void SetUp() override {
    WidgetTest::SetUp();
    static int counter = 0;
    const char* previous = std::getenv("TERVAN_HOME");
    // The previous TERVAN_HOME is saved so TearDown can put it back, with an unset variable saved
    // as an empty string.
    savedHome = previous ? previous : "";
    root = testenv::Root() / ("drivelist-" + std::to_string(++counter));
    fs::create_directories(root);
    // The last argument 1 makes setenv overwrite any existing value. The browser is only built
    // later, inside Run, so it already sees this root.
    setenv("TERVAN_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    // The environment is restored before the root is removed. The error_code overload keeps
    // remove_all from throwing when a test has already deleted parts of the tree itself.
    setenv("TERVAN_HOME", savedHome.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root, ec);
    WidgetTest::TearDown();
  }

  // Missing parent folders are created first, then a one-byte file is written.
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  // Runs a browser on `text` modally with the action; a run it leaves open ends with 99.
  int Run(std::string& text, int kind, const std::function<void(TDriveListFrm&)>& action) {
    // The browser lives on this stack frame and holds `text` by reference. Tests read `text` after
    // ShowModal returns to see what Ok wrote back into it.
    TDriveListFrm b(nullptr, "Save State", text, kind);
    // The handler runs once the modal loop has started, so the action sees a form that is already
    // laid out and listed. If the action leaves no result, 99 closes the loop so the test cannot
    // hang, and any EXPECT of mrOk or mrCancel then fails.
    Driver().OnNextModal([&](ui::Form&) {
      action(b);
      if (b.ModalResult() == ui::mrNone) b.SetModalResult(99);
    });
    return b.ShowModal();
  }
  void ClickRow(TDriveListFrm& b, int row, bool twice) {
    // A zero-height cell rectangle means the row is scrolled out of view, where a click would
    // miss. ASSERT in a void helper only returns from the helper.
    const ui::Rect r = b.sgList->CellRect(0, row);
    ASSERT_GT(r.Height(), 0) << "row " << row << " is not in view";
    const int x = (r.Left + r.Right) / 2;
    const int y = (r.Top + r.Bottom) / 2;
    if (twice) {
      Driver().DoubleClick(*b.sgList, x, y);
    } else {
      Driver().Click(*b.sgList, x, y);
    }
  }
  // Rows list Folders first and then Files, so a file's row is its index plus the folder count.
  // For example, with Folders {"..", "Sub"}, the file at index 0 is row 2. An unknown name fails
  // the test and yields row 0.
  int RowOf(TDriveListFrm& b, const std::string& name) {
    for (size_t i = 0; i < b.Folders.size(); ++i) {
      if (b.Folders[i] == name) return static_cast<int>(i);
    }
    for (size_t i = 0; i < b.Files.size(); ++i) {
      if (b.Files[i] == name) return static_cast<int>(b.Folders.size() + i);
    }
    ADD_FAILURE() << name << " is not listed";
    return 0;
  }
  // Edits the name on the keyboard the file panel opens.
  void TypeName(TDriveListFrm& b, const std::string& name) {
    // The handler is registered before the panel is pressed, because pressing the panel opens the
    // keyboard modally. The handler types over the CommonEdit text and Return commits it. Press
    // and Release are both sent, as a real touch would send them.
    Driver().OnNextModal([&](ui::Form& form) {
      auto& edit = Driver().Get<ui::Edit>("CommonEdit", &form);
      Driver().TypeOver(edit, name);
      Driver().Key(edit, ui::vk::Return);
    });
    Driver().Press(*b.pnFileValue);
    Driver().Release(*b.pnFileValue);
  }

  fs::path root;
  std::string savedHome;
};

// The fresh root has no State folder, so opening kind 2 must create it. Captions carry one padding
// space on each side.
TEST_F(DriveList, AnEmptyTextOpensTheKindsFolderWithNoname) {
  ASSERT_FALSE(fs::exists(root / "State"));
  std::string text;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              EXPECT_TRUE(fs::is_directory(root / "State"));
              EXPECT_EQ(298, b.Width());
              EXPECT_EQ(275, b.Height());
              EXPECT_EQ(ui::Rect(6, 70, 280, 205), b.sgList->BoundsRect());
              EXPECT_EQ(ui::Rect(6, 6, 216, 32), b.TopPanel->BoundsRect());
              EXPECT_EQ(ui::Rect(222, 6, 292, 32), b.btDrive->BoundsRect());
              EXPECT_EQ(ui::Rect(152, 243, 292, 269), b.btOk->BoundsRect());
              EXPECT_EQ("Save State", b.TopPanel->Caption());
              EXPECT_EQ(" noname.cfg ", b.pnFileValue->Caption());
              EXPECT_EQ(" " + (root / "State").string() + " ", b.pnPathValue->Caption());
              Driver().Press(*b.btOk);
            }));
  // With an empty text, Ok writes back the kind's folder joined with the default name.
  EXPECT_EQ((root / "State" / "noname.cfg").string(), text);
}

// Kind 10 keeps ".cal" in either letter case, drops dot-files and "zz.cal.bak", yet lists the dot
// folder ".kept". The three folder rows push the first file down to row 3, for a total of 3 + 2 =
// 5 rows.
TEST_F(DriveList, KindsFilterTheirExtensionAndHideDotFiles) {
  for (const char* f : {"a.cal", "B.CAL", "c.cfg", ".hidden.cal", "zz.cal.bak"}) Touch(root / "State" / f);
  fs::create_directories(root / "State" / "Sub");
  fs::create_directories(root / "State" / ".kept");
  for (const char* f : {"r.rlm", "l.lim", "Q.RLM"}) Touch(root / "Limit" / f);
  std::string text;
  Run(text, 10, [&](TDriveListFrm& b) {
    EXPECT_EQ((std::vector<std::string>{"..", ".kept", "Sub"}), b.Folders);
    EXPECT_EQ((std::vector<std::string>{"a.cal", "B.CAL"}), b.Files);
    EXPECT_EQ(5, b.sgList->RowCount());
    EXPECT_EQ("a.cal", b.sgList->Cell(0, 3));
  });
  Run(text, 8, [&](TDriveListFrm& b) {
    // Q.RLM is listed before r.rlm.
    EXPECT_EQ((std::vector<std::string>{"Q.RLM", "r.rlm"}), b.Files);
    EXPECT_EQ(".rlm", b.Extension);
  });
  // All three runs are left open and end with 99, which writes nothing, so text is still empty
  // afterwards.
  Run(text, 7, [&](TDriveListFrm& b) { EXPECT_EQ(std::vector<std::string>{"l.lim"}, b.Files); });
  EXPECT_TRUE(text.empty());
}

// Double-clicking ".." moves up but keeps the name. Double-clicking a file only takes its name,
// leaving ModalResult at mrNone. A single click on a folder changes nothing. Return then acts as
// Ok.
TEST_F(DriveList, UpThenAFileRowKeepsTheBrowserOpenUntilOk) {
  Touch(root / "x.cfg");
  std::string text;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              ClickRow(b, 0, true);  // ".."
              EXPECT_EQ(root.string(), b.Folder);
              EXPECT_EQ(" " + root.string() + " ", b.pnPathValue->Caption());
              EXPECT_EQ((root / "noname.cfg").string(), b.FileName);
              ClickRow(b, RowOf(b, "x.cfg"), true);
              EXPECT_EQ(" x.cfg ", b.pnFileValue->Caption());
              EXPECT_EQ(ui::mrNone, b.ModalResult());
              ClickRow(b, RowOf(b, "State"), false);  // a folder row: nothing
              EXPECT_EQ(" x.cfg ", b.pnFileValue->Caption());
              Driver().Key(b, ui::vk::Return);
            }));
  EXPECT_EQ((root / "x.cfg").string(), text);
}

// A typed name is not closed by Enter on the keyboard. A double-click into a folder carries the
// name along, and no extension is appended to it.
TEST_F(DriveList, TheTypedNameTravelsIntoAnEnteredFolder) {
  fs::create_directories(root / "State" / "sub");
  std::string text;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              TypeName(b, "trace");
              EXPECT_TRUE(b.Visible());
              EXPECT_EQ(" trace ", b.pnFileValue->Caption());
              ClickRow(b, RowOf(b, "sub"), true);
              EXPECT_EQ((root / "State" / "sub" / "trace").string(), b.FileName);
              Driver().Press(*b.btOk);
            }));
  EXPECT_EQ((root / "State" / "sub" / "trace").string(), text) << "a name without extension stays so";

  // A full path in another folder is shown there and comes back unchanged.
  Touch(root / "fixtures" / "f.s2p");
  // A full path opens its own folder instead of the kind's folder, even for a kind whose folder
  // differs.
  std::string fixture = (root / "fixtures" / "f.s2p").string();
  EXPECT_EQ(ui::mrOk, Run(fixture, 4, [&](TDriveListFrm& b) {
              EXPECT_EQ((root / "fixtures").string(), b.Folder);
              EXPECT_EQ(std::vector<std::string>{"f.s2p"}, b.Files);
              Driver().Press(*b.btOk);
            }));
  EXPECT_EQ((root / "fixtures" / "f.s2p").string(), fixture);
}

// An empty typed name leaves Ok without effect. The helper then closes the run with 99, so text
// stays empty.
TEST_F(DriveList, OkWithoutAUsableNameDoesNothing) {
  std::string text;
  Run(text, 2, [&](TDriveListFrm& b) {
    TypeName(b, "");
    Driver().Press(*b.btOk);
    EXPECT_EQ(ui::mrNone, b.ModalResult());
  });
  EXPECT_TRUE(text.empty());
}

// A typed name is a bare name in the folder shown: one that would lead elsewhere is refused
// with a message, Ok refuses it again, and the name accepted before it stays the browser's
// until a usable one is typed.
TEST_F(DriveList, TypedNameConfinedToTheFolderShown) {
  // Each bad name is refused twice, once when typed and once on Ok, giving two messages. The log
  // is cleared per iteration so the count covers one run only. Retyping "kept" afterwards lets Ok
  // finish.
  for (const char* bad : {"../../escaped", "../x", "sub/x", "/tmp/x", "dir\\ok.cfg", ".", "..", "a/"}) {
    Driver().Box().ClearLog();
    std::string text;
    EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
                TypeName(b, "kept");
                TypeName(b, bad);
                EXPECT_TRUE(b.Visible()) << bad;
                EXPECT_EQ((root / "State" / "kept").string(), b.FileName) << bad;
                Driver().Press(*b.btOk);
                Driver().Release(*b.btOk);
                EXPECT_EQ(ui::mrNone, b.ModalResult()) << bad;
                TypeName(b, "kept");
                Driver().Press(*b.btOk);
              }));
    EXPECT_EQ((root / "State" / "kept").string(), text) << bad;
    ASSERT_EQ(2u, Driver().Box().Shown().size()) << bad;
    for (const std::string& shown : Driver().Box().Shown()) {
      EXPECT_EQ("\"" + std::string(bad) +
                    "\" is not a file name of this folder: a name holds no \"/\" or \"\\\" and is not \".\" or \"..\".",
                shown);
    }
  }
  // Names that only look odd stay names of this folder.
  Driver().Box().ClearLog();
  // Dots and spaces are fine as long as the name is not exactly "." or "..". Each of these names
  // is joined to State unchanged and produces no message.
  for (const char* odd : {"...", "a..b", ".cfg", "x y.cfg"}) {
    std::string text;
    Run(text, 2, [&](TDriveListFrm& b) {
      TypeName(b, odd);
      Driver().Press(*b.btOk);
    });
    EXPECT_EQ((root / "State" / odd).string(), text) << odd;
  }
  EXPECT_TRUE(Driver().Box().Shown().empty());
}

// The wheel scrolls the list; the arrow keys move the highlight and choose the row as a click
// does, so Enter returns the file highlighted.
// A refused name stays in the field and on the keyboard that opens next, for the user to mend.
TEST_F(DriveList, RefusedNameKeptForTheUserToMend) {
  // The keyboard reopens with the refused "a/b". End followed by two Backspaces removes "/b", and
  // typing "-b" gives "a-b". Only one message is shown, from the first typing, because Ok sees a
  // usable name.
  std::string text;
  std::string reopenedWith;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              TypeName(b, "a/b");
              EXPECT_EQ(" a/b ", b.pnFileValue->Caption());
              Driver().OnNextModal([&](ui::Form& form) {
                auto& edit = Driver().Get<ui::Edit>("CommonEdit", &form);
                reopenedWith = edit.Text();
                Driver().Key(edit, ui::vk::End);
                Driver().Key(edit, ui::vk::Back);
                Driver().Key(edit, ui::vk::Back);
                Driver().Type(edit, "-b");
                Driver().Key(edit, ui::vk::Return);
              });
              Driver().Press(*b.pnFileValue);
              Driver().Release(*b.pnFileValue);
              EXPECT_EQ(" a-b ", b.pnFileValue->Caption());
              Driver().Press(*b.btOk);
            }));
  EXPECT_EQ("a/b", reopenedWith);
  EXPECT_EQ((root / "State" / "a-b").string(), text);
  EXPECT_EQ(1u, Driver().Box().Shown().size());
}

// Touch adds eight files to the ".." row, making nine rows. Negative deltas scroll down, one notch
// per 120.
TEST_F(DriveList, GridWheelScrollsAndArrowKeysChooseTheRow) {
  for (int i = 0; i < 8; ++i) Touch(root / "State" / ("f" + std::to_string(i) + ".cfg"));
  std::string text;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              ASSERT_EQ(9, b.sgList->RowCount());  // ".." and eight files
              EXPECT_EQ(0, b.sgList->TopRow());
              Driver().Wheel(*b.sgList, -120);
              EXPECT_EQ(1, b.sgList->TopRow());
              // Three notches from TopRow 1 reach 4 and no further. With nine rows, 4 is the last
              // top row that still fills the view.
              Driver().Wheel(*b.sgList, -360);
              EXPECT_EQ(4, b.sgList->TopRow()) << "the last row reached";
              Driver().Wheel(*b.sgList, -120);
              EXPECT_EQ(4, b.sgList->TopRow());
              // A delta of 60 is half a notch. It does not scroll on its own, but two of them add
              // up to one notch upward.
              Driver().Wheel(*b.sgList, 60);
              EXPECT_EQ(4, b.sgList->TopRow()) << "half a notch";
              Driver().Wheel(*b.sgList, 60);
              EXPECT_EQ(3, b.sgList->TopRow());
              EXPECT_EQ(0, b.sgList->Row()) << "the wheel leaves the highlight";
              // The sixth row, out of reach before, now takes a click.
              ClickRow(b, 5, false);
              EXPECT_EQ(" f4.cfg ", b.pnFileValue->Caption());
              Driver().Key(b, ui::vk::Down);
              EXPECT_EQ(6, b.sgList->Row());
              EXPECT_EQ(" f5.cfg ", b.pnFileValue->Caption());
              Driver().Key(b, ui::vk::End);
              EXPECT_EQ(" f7.cfg ", b.pnFileValue->Caption());
              Driver().Key(b, ui::vk::Up);
              EXPECT_EQ(" f6.cfg ", b.pnFileValue->Caption());
              Driver().Key(b, ui::vk::Return);
            }));
  EXPECT_EQ((root / "State" / "f6.cfg").string(), text);
}

// The drive button switches to drive mode, which lists "/" first and the data root among the
// drives. Double-clicking "/" leaves drive mode and opens the top folder, which has no ".." row.
TEST_F(DriveList, TheRootDriveGivesOneSeparator) {
  std::string text;
  EXPECT_EQ(ui::mrOk, Run(text, 2, [&](TDriveListFrm& b) {
              Driver().Press(*b.btDrive);
              ASSERT_TRUE(b.DriveMode);
              EXPECT_EQ(ui::TColor(0xC0FFFF), b.btDrive->Color());
              ASSERT_FALSE(b.Drives.empty());
              EXPECT_EQ("/", b.Drives[0]);
              EXPECT_NE(b.Drives.end(), std::find(b.Drives.begin(), b.Drives.end(), root.string()));
              ClickRow(b, 0, true);
              EXPECT_FALSE(b.DriveMode);
              EXPECT_EQ(ui::clGray, b.btDrive->Color());
              EXPECT_EQ("/", b.Folder);
              EXPECT_TRUE(b.Folders.empty() || b.Folders[0] != "..");
              Driver().Press(*b.btOk);
            }));
  // Joining "/" with the name yields a single slash, not "//".
  EXPECT_EQ("/noname.cfg", text);
}

TEST_F(DriveList, CancelAndItsKeysLeaveTheTextEmpty) {
  // 0: the Cancel button.
  for (int key : {0, int(ui::vk::Escape), int(ui::vk::Cancel)}) {
    std::string text;
    EXPECT_EQ(ui::mrCancel, Run(text, 2, [&](TDriveListFrm& b) {
                if (key == 0) {
                  Driver().Press(*b.btCancel);
                } else {
                  Driver().Key(b, key);
                }
              }))
        << key;
    EXPECT_TRUE(text.empty()) << key;
  }
}

// Ten thousand files must all be listed, with the ".." row making 10001 rows. The odd folder holds
// a name with a line break, raw high bytes, a 255-byte name, a symlink loop and a dangling link.
TEST_F(DriveList, FileSystemsThatMisbehaveLeaveAUsableListing) {
  const fs::path many = root / "many";
  fs::create_directories(many);
  for (int i = 0; i < 10000; ++i) std::ofstream(many / ("f" + std::to_string(i) + ".cfg"));
  Touch(root / "odd" / "line\nbreak.cfg");
  Touch(root / "odd" / std::string("bad\xff\xfe.cfg"));
  Touch(root / "odd" / (std::string(251, 'n') + ".cfg"));
  fs::create_symlink(root / "odd" / "loopB", root / "odd" / "loopA");
  fs::create_symlink(root / "odd" / "loopA", root / "odd" / "loopB");
  fs::create_symlink(root / "nowhere", root / "odd" / "dangling.cfg");
  fs::create_directories(root / "odd" / "gone");

  std::string text = (many / "x.cfg").string();
  Run(text, 2, [&](TDriveListFrm& b) {
    EXPECT_EQ(10000u, b.Files.size());
    EXPECT_EQ(10001, b.sgList->RowCount());
    EXPECT_EQ("f0.cfg", b.Files[0]);
  });
  std::string odd = (root / "odd" / "y.cfg").string();
  Run(odd, 2, [&](TDriveListFrm& b) {
    // Neither the loop links nor the dangling link is taken as a folder, and exactly three entries
    // come through as files.
    EXPECT_EQ((std::vector<std::string>{"..", "gone"}), b.Folders);
    EXPECT_EQ(3u, b.Files.size());
    for (int r = 0; r < b.sgList->RowCount(); ++r) {
      const std::string cell = b.sgList->Cell(0, r);
      // A round trip through QString's UTF-8 decoding returns the same bytes only for valid UTF-8,
      // so every cell shown is valid UTF-8.
      EXPECT_TRUE(QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size())).toStdString() == cell);
    }
    // A folder removed while listed: the browser stays where it can list.
    fs::remove(root / "odd" / "gone");
    // Row 1 is "gone", which no longer exists. Entering it fails, and the browser stays in odd.
    ClickRow(b, 1, true);
    EXPECT_EQ((root / "odd").string(), b.Folder);
    // The folder shown removed too: up still works.
    fs::remove_all(root / "odd");
    // With the shown folder deleted as well, ".." still leads to the data root.
    ClickRow(b, 0, true);
    EXPECT_EQ(root.string(), b.Folder);
    Driver().Press(*b.btOk);
  });
  // After walking up, Ok joins the kept name y.cfg to the root.
  EXPECT_EQ((root / "y.cfg").string(), odd);

  // A file where the kind's folder should be, and a path into a missing folder.
  Touch(root / "Cable");
  std::string cable;
  Run(cable, 9, [&](TDriveListFrm& b) { EXPECT_EQ(root.string(), b.Folder); });
  // A path into a missing folder falls back to the kind's folder but keeps the name z.cfg.
  std::string missing = "/no/such/folder/z.cfg";
  Run(missing, 2, [&](TDriveListFrm& b) {
    EXPECT_EQ((root / "State").string(), b.Folder);
    EXPECT_EQ(" z.cfg ", b.pnFileValue->Caption());
  });
  // A backslash path keeps only its last part, w.cfg, which is placed in the kind's folder.
  std::string windows = "C:\\Data\\w.cfg";
  Run(windows, 2, [&](TDriveListFrm& b) { EXPECT_EQ((root / "State" / "w.cfg").string(), b.FileName); });
}

}  // namespace
