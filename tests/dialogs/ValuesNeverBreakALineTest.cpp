// Every text a client or the user sets that a file written line by line keeps (a kit's and a
// standard's name in the kit file, a window's title and the fixture networks' file names in the
// state, the cable list's name in the state, a cable's name in its list) is refused where it is
// set when such a line cannot keep it as written (a line break or a NUL, a blank or a control
// byte at an end, a kit's name longer than its file takes): over SCPI with 224 and the reason,
// on the window's keyboard with the reason, the keyboard left open. The values set instead read back as set
// after the end and a new start, and no file is set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "automation/ScpiTestSteps.h"
#include "calibration/CalKit.h"
#include "common/FileBytes.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/KeptLinesRig.h"
#include "platform/Paths.h"
#include "ui/QtTcp.h"
#include "ui/ScriptedMessageBox.h"

namespace {

namespace fs = std::filesystem;
using automation::ScpiTestClient;
using namespace scpisteps;

class ValuesNeverBreakALine : public KeptLinesRig {};

TEST_F(ValuesNeverBreakALine, FromTheWindowAndOverScpiThroughARestart) {
  const std::string network = "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n1100 0.1 0 0.9 0 0.9 0 0.1 0\n";
  struct Member {
    const char* what;
    std::string set;    // the command; the text follows it
    std::string query;  // what reads it back
    std::string good;   // the text set
  };
  const std::vector<Member> members = {
      {"a kit's name", "SENS1:CORR:COLL:CKIT:LAB", "SENS1:CORR:COLL:CKIT:LAB?", "Bench kit"},
      {"a standard's name", "SENS1:CORR:COLL:CKIT:STAN4:LAB", "SENS1:CORR:COLL:CKIT:STAN4:LAB?", "Thru of ours"},
      {"a window's title", "DISP:WIND1:TITL:DATA", "DISP:WIND1:TITL:DATA?", "Antenna 3"},
      {"an embedded network's file", "CALC1:FSIM:SEND:PMC:PORT1:USER:FIL", "CALC1:FSIM:SEND:PMC:PORT1:USER:FIL?",
       "net"},
      {"a de-embedded network's file", "CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL", "CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL?",
       "net"},
      {"the cable list's name", "SYST:CABL:SAVE", "", "mine"},
  };
  const std::string broken = "Thru\r[Open]\rC0=5.5e-14\r[Thru]";
  fs::create_directories(Root() / "FixtureSim");
  testenv::WriteBytes(Root() / "FixtureSim" / "net.s2p", network);
  std::vector<std::string> readBack(members.size());
  // The kit file there already, so that the end rewrites it line by line.
  WithClient([&](ScpiTestClient& c) { Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0 7", ""); });
  ASSERT_TRUE(fs::is_regular_file(Root() / "CalKit" / "CalKit01.dat"));
  ui::ScriptedMessageBox boxes;
  WithClient([&](ScpiTestClient& c) {
    Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0 42", "");
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      SCOPED_TRACE(m.what);
      Step(c, m.set + " \"" + m.good + "\"", "");
      if (!m.query.empty()) readBack[i] = c.Query(m.query).value_or("(no reply)");
      const std::string error = ErrorOf(c, m.set + " \"" + broken + "\"");
      EXPECT_EQ(error.rfind("224,", 0), 0u) << error;
      EXPECT_NE(error.find("line break"), std::string::npos) << error;
      if (!m.query.empty()) Step(c, m.query, readBack[i]);
    }
    // In-process, where a text may hold LF and NUL too: refused alike.
    const automation::Node kit = NodeAt({{"SENSe", {int32_t(1)}}, {"CORRection"}, {"COLLect"}, {"CKIT"}});
    for (const std::string& text : {std::string("a\nb"), std::string("a\0b", 3), std::string("a\r\nb")}) {
      const automation::CallResult r = invoke(kit, "LABel", automation::CallKind::Put, {automation::Variant(text)});
      EXPECT_EQ(r.Outcome.ScpiNumber, 224) << r.Outcome.Description;
    }
    Step(c, "SENS1:CORR:COLL:CKIT:LAB?", readBack[0]);
    // The window: every text typed there comes from the on-screen keyboard. A text pasted with
    // a line break, or with a blank or a tab at an end (or, for a kit's name, longer than the
    // kit file takes) is refused with the reason, the keyboard stays open with it; the text
    // typed then is taken.
    Step(c, "SYST:CABL:ACT 2", "");
    using Refused = std::vector<std::pair<std::string, std::string>>;  // a text, a word of its reason
    const auto typed = [&](const std::string& good, const Refused& extra, bool& refusedAndOpen) {
      return [&, good, extra](ui::Form& keys) {
        auto& keyboard = dynamic_cast<TVirtualKeyboardFrm&>(keys);
        Refused refused = {{good + "\n[CableList]\nCableCount=0", "line break"}, {" " + good, "blank"}, {good + "\t", "blank"}};
        refused.insert(refused.end(), extra.begin(), extra.end());
        refusedAndOpen = true;
        for (const auto& [text, word] : refused) {
          boxes.ClearLog();
          keyboard.CommonEdit->SetText(text);
          driver.Press(*keyboard.btApply);
          const bool said = keyboard.ModalResult() == 0 && boxes.Shown().size() == 1 &&
                            boxes.Shown()[0].find(word) != std::string::npos;
          EXPECT_TRUE(said) << ::testing::PrintToString(text.substr(0, 40)) << ": "
                            << (boxes.Shown().empty() ? "no box" : boxes.Shown()[0]);
          refusedAndOpen = refusedAndOpen && said;
        }
        keyboard.CommonEdit->SetText(good);
        driver.Press(*keyboard.btApply);
      };
    };
    struct WindowMember {
      const char* what;
      std::function<void(std::function<void(ui::Form&)> keyboard)> open;  // to the keyboard and back
      std::string good;
      std::string query;
      Refused extra;  // refused for this member alone
    };
    const std::vector<WindowMember> windowMembers = {
        {"a cable's name",
         [&](std::function<void(ui::Form&)> keyboard) {
           driver.OnNextModal([&, keyboard](ui::Form& dtf) {
             driver.OnNextModal([&, keyboard](ui::Form& editor) {
               driver.OnNextModal(keyboard);
               auto& grid = Get<TEmiStringGrid>("sgList", editor);
               grid.SetCurrent(1, 3);
               const ui::Rect cell = grid.CellRect(1, 3);
               driver.DoubleClick(grid, cell.Left + 3, cell.Top + 3);
               Press("btApply", editor);
             });
             Press("pnCable", dtf);
             Press("btOk", dtf);
           });
           MainFrm->RightPanelClick(TRightPanel::kDtfSettings);
         },
         "Bench cable", "SYST:CABL:NAME?", {}},
        {"a kit's name",
         [&](std::function<void(ui::Form&)> keyboard) {
           driver.OnNextModal([&, keyboard](ui::Form& calibration) {
             driver.OnNextModal([&, keyboard](ui::Form& list) {
               driver.OnNextModal([&, keyboard](ui::Form& kit) {
                 driver.OnNextModal(keyboard);
                 Press("pnCalKit", kit);
                 Press("btOk", kit);
               });
               Press("btEditKit", list);
               driver.Key(list, ui::vk::Escape);
             });
             Press("pnCalKitValue", calibration);
             Press("btCancel", calibration);
           });
           ClickLeft(TLeftPanel::kCalibration);
         },
         "Kit of the window", "SENS1:CORR:COLL:CKIT:LAB?",
         {{std::string(TCalKit::MaxTextBytes + 1, 'k'), "longer than"}}},
    };
    for (const WindowMember& m : windowMembers) {
      SCOPED_TRACE(m.what);
      bool refusedAndOpen = false;
      m.open(typed(m.good, m.extra, refusedAndOpen));
      EXPECT_TRUE(refusedAndOpen) << (boxes.Shown().empty() ? "no box" : boxes.Shown()[0]);
      Step(c, m.query, "\"" + m.good + "\"");
    }
    Step(c, "SYST:CABL:SAVE \"mine\"", "");
    // A file the user picks in the window whose own name holds a line break (a state or a kit
    // would keep its name as a line): refused with the reason, nothing taken.
    testenv::WriteBytes(Root() / "Cable" / "two\nlines.cbl", "[CableList]\r\nCableCount=0\r\n");
    boxes.ClearLog();
    bool picked = false;
    driver.OnNextModal([&](ui::Form& dtf) {
      driver.OnNextModal([&](ui::Form& editor) {
        driver.OnNextModal([&](ui::Form& form) {
          auto& browser = dynamic_cast<TDriveListFrm&>(form);
          const auto at = std::find(browser.Files.begin(), browser.Files.end(), "two\nlines.cbl");
          if (at == browser.Files.end()) {
            Press("btCancel", browser);
            return;
          }
          picked = true;
          browser.sgList->SetRow(static_cast<int>(browser.Folders.size() + static_cast<size_t>(at - browser.Files.begin())));
          browser.sgListClick();
          Press("btOk", browser);
        });
        Press("btRecall", editor);
        Press("btApply", editor);
      });
      Press("pnCable", dtf);
      Press("btOk", dtf);
    });
    MainFrm->RightPanelClick(TRightPanel::kDtfSettings);
    EXPECT_TRUE(picked) << "the browser did not list the file";
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].find("line break"), std::string::npos) << boxes.Shown()[0];
    Step(c, "SYST:CABL:NAME?", "\"Bench cable\"");
    MainFrm->SetAutosave(true);
  });
  // A new start reads every value back as set, and sets no file aside.
  WithClient([&](ScpiTestClient& c) {
    Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0?", "42");
    // (The kit's name is the one the window set last, below.)
    for (size_t i = 1; i < members.size(); ++i) {
      SCOPED_TRACE(members[i].what);
      if (!members[i].query.empty()) Step(c, members[i].query, readBack[i]);
    }
    Step(c, "SYST:CABL:ACT?", "2");
    Step(c, "SYST:CABL:NAME?", "\"Bench cable\"");
    Step(c, "SENS1:CORR:COLL:CKIT:LAB?", "\"Kit of the window\"");
  });
  for (const char* folder : {"State", "CalKit", "Cable"}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(Root() / folder, ec)) {
      EXPECT_EQ(e.path().string().find(".bad"), std::string::npos) << e.path() << " was set aside";
    }
  }
}

// A line keeps no blank (nor tab, VT, FF) at either end of its value: the readers trim them. A
// text set with one there is a text the file cannot keep as set either, so it reads back as set
// after the end and a new start, or is refused where it is set, never changed in silence.
TEST_F(ValuesNeverBreakALine, BlanksAtTheEndsOfATextReadBackAsSetOrAreRefused) {
  struct Member {
    const char* what;
    std::string set;
    std::string query;
  };
  const std::vector<Member> members = {
      {"a kit's name", "SENS1:CORR:COLL:CKIT:LAB", "SENS1:CORR:COLL:CKIT:LAB?"},
      {"a standard's name", "SENS1:CORR:COLL:CKIT:STAN4:LAB", "SENS1:CORR:COLL:CKIT:STAN4:LAB?"},
      {"a window's title", "DISP:WIND1:TITL:DATA", "DISP:WIND1:TITL:DATA?"},
  };
  const std::vector<std::string> texts = {"  Bench", "Bench\t", "Bench\x0b\x0c", " "};
  // The kit file there already, so that the end rewrites it line by line.
  WithClient([&](ScpiTestClient& c) { Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0 7", ""); });
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::vector<std::string> taken(members.size());
    WithClient([&](ScpiTestClient& c) {
      for (size_t i = 0; i < members.size(); ++i) {
        const std::string error = ErrorOf(c, members[i].set + " \"" + text + "\"");
        taken[i] = c.Query(members[i].query).value_or("(no reply)");
        if (error.rfind("0,", 0) != 0) {
          EXPECT_EQ(error.rfind("224,", 0), 0u) << members[i].what << ": " << error;
        }
      }
      Step(c, "MMEM:STOR:STAT \"blanks\"", "");
    });
    WithClient([&](ScpiTestClient& c) {
      Step(c, "MMEM:LOAD:STAT \"blanks\"", "");
      for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(c.Query(members[i].query).value_or("(no reply)"), taken[i]) << members[i].what;
      }
    });
  }
}

// The refusal of blanks at the ends is for the texts a line keeps as its value alone: a state's
// own file name is only the name of the file written and read, and a client may give it a blank
// at either end and find the file under that name.
TEST_F(ValuesNeverBreakALine, ANameNoLineKeepsMayBeginOrEndWithABlank) {
  for (const std::string name : {" spaced", "spaced "}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    WithClient([&](ScpiTestClient& c) {
      Step(c, "DISP:WIND1:TITL:DATA \"Before\"", "");
      Step(c, "MMEM:STOR:STAT \"" + name + "\"", "");
      Step(c, "DISP:WIND1:TITL:DATA \"After\"", "");
      Step(c, "MMEM:LOAD:STAT \"" + name + "\"", "");
      Step(c, "DISP:WIND1:TITL:DATA?", "\"Before\"");
    });
    std::string there;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Root(), ec)) there += " [" + e.path().string() + "]";
    EXPECT_TRUE(fs::is_regular_file(Root() / "State" / (name + ".cfg"))) << "no file of the name given:" << there;
  }
}

// A kit file with a name longer than the reader takes (TCalKit::MaxTextBytes) is damage to the
// next start, which refuses it whole and sets it aside. A name that long set over SCPI is refused
// where it is set, or kept: the next start reads it back with every other value of the kit, and
// sets nothing aside.
TEST_F(ValuesNeverBreakALine, ANameLongerThanAKitFileHoldsIsRefusedWhereItIsSet) {
  const std::vector<std::pair<const char*, std::string>> members = {
      {"a kit's name", "SENS1:CORR:COLL:CKIT:LAB"},
      {"a standard's name", "SENS1:CORR:COLL:CKIT:STAN4:LAB"},
  };
  const std::string longName(TCalKit::MaxTextBytes + 1, 'k');
  for (const auto& [what, command] : members) {
    SCOPED_TRACE(what);
    Clean();
    std::string taken;
    WithClient([&](ScpiTestClient& c) {
      Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0 42", "");
      const std::string error = ErrorOf(c, command + " \"" + longName + "\"");
      if (error.rfind("0,", 0) != 0) {
        EXPECT_EQ(error.rfind("224,", 0), 0u) << error;
      }
      taken = c.Query(command + "?").value_or("(no reply)");
    });
    WithClient([&](ScpiTestClient& c) {
      Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0?", "42");
      EXPECT_EQ(c.Query(command + "?").value_or("(no reply)").size(), taken.size());
    });
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(Root() / "CalKit", ec)) {
      EXPECT_EQ(e.path().string().find(".bad"), std::string::npos) << e.path() << " was set aside";
    }
  }
}

// The same for a file name a state keeps: a fixture network " net.s2p" read back as "net.s2p"
// is another file, loaded without a word when it is there.
TEST_F(ValuesNeverBreakALine, AFixtureFileNamedWithABlankFirstIsTheSameFileAfterALoad) {
  fs::create_directories(Root() / "FixtureSim");
  testenv::WriteBytes(Root() / "FixtureSim" / " net.s2p", "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n1100 0.1 0 0.9 0 0.9 0 0.1 0\n");
  testenv::WriteBytes(Root() / "FixtureSim" / "net.s2p", "# MHz S RI R 50\n100 0.5 0 0.5 0 0.5 0 0.5 0\n1100 0.5 0 0.5 0 0.5 0 0.5 0\n");
  const std::string file = "CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL";
  std::string taken;
  WithClient([&](ScpiTestClient& c) {
    const std::string error = ErrorOf(c, file + " \" net.s2p\"");
    if (error.rfind("0,", 0) != 0) {
      EXPECT_EQ(error.rfind("224,", 0), 0u) << error;
    }
    taken = c.Query(file + "?").value_or("(no reply)");
    Step(c, "MMEM:STOR:STAT \"fixture\"", "");
  });
  WithClient([&](ScpiTestClient& c) {
    Step(c, "MMEM:LOAD:STAT \"fixture\"", "");
    Step(c, file + "?", taken);
  });
}

// A window's title has no length of its own, but the state keeps it as a line, and the state's
// reader takes no file above its size (the autosave is set aside at the next start). An
// in-process client, whose text no line of a socket bounds, sets a title that long: it is
// refused where it is set, or the next start reads the title back, and sets nothing aside.
// Fails today, kept until mended: the program writes a state larger than its own reader takes.
TEST_F(ValuesNeverBreakALine, DISABLED_ATitleLongerThanAStateTakesIsRefusedWhereItIsSetOrReadBack) {
  const std::string title(40u << 20, 'T');  // 80 MB as UTF-16
  size_t taken = 0;
  WithClient([&](ScpiTestClient&) {
    const automation::Node window = NodeAt({{"DISPlay"}, {"WINDow", {int32_t(1)}}, {"TITLe"}});
    const automation::CallResult r = invoke(window, "DATA", automation::CallKind::Put, {automation::Variant(title)});
    if (r.Outcome.ScpiNumber != 0) {
      EXPECT_EQ(r.Outcome.ScpiNumber, 224) << r.Outcome.Description;
    }
    taken = MainFrm->GetView(0)->GetMeasCaption().size();
    MainFrm->SetAutosave(true);
  });
  WithClient([&](ScpiTestClient&) {
    EXPECT_EQ(MainFrm->GetView(0)->GetMeasCaption().size(), taken) << "the title did not read back";
  });
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(Root() / "State", ec)) {
    EXPECT_EQ(e.path().string().find(".bad"), std::string::npos) << e.path() << " was set aside";
  }
}

// The limit and ripple tables a client sets, each as long as a table takes (10000 segments),
// on every trace of every channel, are kept by the state as lines of their own: after the end
// and a new start each reads back as set, and the autosave is not set aside.
// Fails today, kept until mended: the program writes a state larger than its own reader takes.
TEST_F(ValuesNeverBreakALine, DISABLED_LimitTablesAsLongAsATableTakesReadBackAfterANewStart) {
  constexpr int kSegments = 10000;
  const auto table = [](int values, int channel, int trace) {
    std::string text = std::to_string(kSegments);
    char number[64];
    for (int k = 0; k < kSegments; ++k) {
      // Values of seventeen digits, as a sweep's stimuli are.
      const double begin = 1e8 + k * 123456.789012345 + channel * 0.0123456789 + trace * 0.00456789;
      std::snprintf(number, sizeof number, ",1,%.17g,%.17g", begin, begin + 100000.123456789);
      text += number;
      for (int v = 2; v < values - 1; ++v) {
        std::snprintf(number, sizeof number, ",%.17g", -3.14159265358979 * (v + k % 7));
        text += number;
      }
    }
    return text;
  };
  std::vector<std::pair<std::string, std::string>> asSet;  // the query, its reply
  WithClient([&](ScpiTestClient& c) {
    Step(c, "DISP:SPL 6", "");
    for (int ch = 1; ch <= 4; ++ch) {
      const std::string n = std::to_string(ch);
      Step(c, "CALC" + n + ":PAR:COUN 4", "");
      for (int tr = 1; tr <= 4; ++tr) {
        Step(c, "CALC" + n + ":PAR" + std::to_string(tr) + ":SEL", "");
        Step(c, "CALC" + n + ":SEL:LIM:DATA " + table(5, ch, tr), "");
        Step(c, "CALC" + n + ":SEL:RLIM:DATA " + table(4, ch, tr), "");
        for (const char* query : {":SEL:LIM:DATA?", ":SEL:RLIM:DATA?"}) {
          asSet.emplace_back("CALC" + n + query, c.Query("CALC" + n + query).value_or("(no reply)"));
        }
      }
    }
    MainFrm->SetAutosave(true);
  });
  std::error_code ec;
  const uintmax_t size = fs::file_size(Root() / "State" / "Autosave.cfg", ec);
  // Each table read back where the new start took the state, the whole state where it did not.
  WithClient([&](ScpiTestClient& c) {
    const std::string layout = c.Query("DISP:SPL?").value_or("(no reply)");
    ASSERT_EQ(layout, "6") << "the state was not taken (the autosave holds " << size << " bytes)";
    size_t i = 0;
    for (int ch = 1; ch <= 4; ++ch) {
      for (int tr = 1; tr <= 4; ++tr, i += 2) {
        Step(c, "CALC" + std::to_string(ch) + ":PAR" + std::to_string(tr) + ":SEL", "");
        for (size_t q = i; q < i + 2; ++q) {
          const std::string back = c.Query(asSet[q].first).value_or("(no reply)");
          EXPECT_TRUE(back == asSet[q].second) << asSet[q].first << " of trace " << ch << "." << tr << " reads back as "
                                               << back.substr(0, 40);
        }
      }
    }
  });
  for (const fs::directory_entry& e : fs::directory_iterator(Root() / "State", ec)) {
    EXPECT_EQ(e.path().string().find(".bad"), std::string::npos) << e.path() << " was set aside";
  }
}

}  // namespace
