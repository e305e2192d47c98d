// Modal runs, their nesting, and the deferred release of modeless forms.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <string>
#include <vector>

#include "UiTest.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/EventLoop.h"
#include "ui/Panel.h"
#include "ui/WaitBox.h"

namespace {

using ui::Form;

class ModalRun : public UiTest {
 protected:
  // An Ok button at the form's top left that ends its run with mrOk.
  static ui::Button& AddOk(Form& form) {
    auto* ok = new ui::Button(&form);
    ok->SetName("btOk");
    ok->SetModalResult(ui::mrOk);
    ok->SetBounds(0, 0, 80, 25);
    return *ok;
  }
};

TEST_F(ModalRun, ReturnsTheModalResultOnceOneIsSet) {
  Form form;
  form.SetName("dlg");
  form.SetBounds(0, 0, 100, 100);
  bool modalInside = false;
  Driver().OnNextModal([&](Form& f) {
    modalInside = f.IsModal();
    EXPECT_TRUE(f.Showing());
    f.SetModalResult(ui::mrNone);  // zero keeps the loop going
    f.SetModalResult(ui::mrAbort);
  });
  EXPECT_EQ(form.ShowModal(), ui::mrAbort);
  EXPECT_TRUE(modalInside);
  EXPECT_FALSE(form.IsModal());
  EXPECT_FALSE(form.Showing());
}

TEST_F(ModalRun, NestedRunReturnsToItsOpener) {
  Form outer;
  outer.SetBounds(0, 0, 200, 200);
  std::vector<std::string> steps;
  Driver().OnNextModal([&](Form& f) {
    Form inner(&f);
    inner.SetBounds(0, 0, 50, 50);
    steps.push_back("inner returned " + std::to_string(inner.ShowModal()));
    steps.push_back(std::string("outer still modal ") + (f.IsModal() ? "yes" : "no"));
    f.SetModalResult(ui::mrOk);
  });
  Driver().OnNextModal([&](Form& f) {
    steps.push_back("inner runs");
    f.SetModalResult(ui::mrCancel);
  });
  EXPECT_EQ(outer.ShowModal(), ui::mrOk);
  EXPECT_EQ(steps, (std::vector<std::string>{"inner runs", "inner returned 2", "outer still modal yes"}));
}

// A form whose result is set from code while a window opened later covers it (a message of a
// wait that runs inside the form's run): that later window stays free for the user to close, no
// wait box comes over it, and the form's run returns once the wait has.
TEST_F(ModalRun, AResultSetUnderALaterWindowLeavesThatWindowFree) {
  Form under;
  under.SetBounds(0, 0, 200, 200);
  Form later;
  later.SetBounds(20, 20, 100, 60);
  AddOk(later);
  bool boxCame = true;
  int laterResult = ui::mrNone;
  Driver().OnNextModal([&](Form&) {
    bool done = false;
    QTimer::singleShot(0, [&] {
      laterResult = later.ShowModal();
      done = true;
    });
    ui::EventLoop::WaitUntil([&] { return done; }, 10000);
  });
  Driver().OnNextModal([&](Form& f) {
    under.SetModalResult(ui::mrAbort);
    boxCame = ui::WaitBox::Current() != nullptr;
    Driver().Click(Driver().Get<ui::Button>("btOk", &f));
  });
  EXPECT_EQ(ui::mrAbort, under.ShowModal());
  EXPECT_EQ(ui::mrOk, laterResult);
  EXPECT_FALSE(boxCame);
}

// Keys typed while the wait box stands in for a run the user has ended (its caller's action
// waits for a wait nested in the run) go to the window that comes after it, in order; the box
// takes none.
TEST_F(ModalRun, KeysTypedWhileTheWaitBoxStandsInReachTheNextWindow) {
  Form first;
  first.SetBounds(0, 0, 200, 100);
  AddOk(first);
  Form next;
  next.SetBounds(0, 0, 200, 100);
  auto* field = new ui::Edit(&next);
  field->SetName("edValue");
  field->SetBounds(0, 0, 150, 25);
  // The window that follows opens with its field focused, as the program's keyboard does.
  next.OnShow = [field](ui::Control&) { field->SetFocus(); };
  bool boxUp = false;
  Driver().OnNextModal([&](Form& f) {
    bool waited = false;
    QTimer::singleShot(300, [&] { waited = true; });
    QTimer::singleShot(20, [&] {
      Driver().Click(Driver().Get<ui::Button>("btOk", &f));
      boxUp = ui::WaitBox::Current() != nullptr;
      Driver().TypeAhead(ui::TestDriver::Strokes("42"));
    });
    ui::EventLoop::WaitUntil([&] { return waited; }, 10000);
  });
  std::string got;
  Driver().OnNextModal([&](Form& f) {
    ui::EventLoop::WaitUntil([&] { return Driver().TypingDone() && field->Text() == "42"; }, 2000);
    got = field->Text();
    f.SetModalResult(ui::mrCancel);
  });
  ASSERT_EQ(ui::mrOk, first.ShowModal());
  EXPECT_TRUE(boxUp);
  next.ShowModal();
  EXPECT_EQ("42", got);
}

// A click that comes right behind the press ending a run, before the run has returned and its
// caller acted, reaches none of the windows the run kept from input, as their block would have
// had it; once the run has returned, clicks work again. The run ends by its Ok button and by
// Enter.
TEST_F(ModalRun, AClickRightBehindTheClosingPressOpensNothingBeforeTheCallerActs) {
  Form main;
  main.SetBounds(0, 0, 300, 200);
  auto* open = new ui::Button(&main);
  open->SetBounds(10, 10, 80, 25);
  int clicks = 0;
  open->OnClick = [&](ui::Control&) { ++clicks; };
  main.Show();
  Form dialog(&main);
  dialog.SetBounds(150, 100, 120, 60);
  ui::Button& ok = AddOk(dialog);
  ok.SetDefault(true);
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Enter" : "Ok");
    int clicksBeforeReturn = -1;
    Driver().OnNextModal([&](Form& f) {
      if (byKey) {
        Driver().Key(f, ui::vk::Return);
      } else {
        Driver().Click(ok);
      }
      Driver().Click(*open);
      clicksBeforeReturn = clicks;
    });
    EXPECT_EQ(ui::mrOk, dialog.ShowModal());
    EXPECT_EQ(0, clicksBeforeReturn);
    Driver().ProcessEvents();
    EXPECT_EQ(0, clicks) << "nor later";
    Driver().Click(*open);
    EXPECT_EQ(1, clicks) << "the window is free again";
    clicks = 0;
  }
}

TEST_F(ModalRun, ButtonsAndTheCancelKeyEndTheRun) {
  Form form;
  form.SetBounds(0, 0, 200, 100);
  AddOk(form);
  auto* cancel = new ui::Button(&form);
  cancel->SetCancel(true);
  cancel->SetModalResult(ui::mrCancel);
  cancel->SetBounds(90, 0, 80, 25);
  Driver().OnNextModal([&](Form& f) { Driver().Click(Driver().Get<ui::Button>("btOk", &f)); });
  EXPECT_EQ(form.ShowModal(), ui::mrOk);
  Driver().OnNextModal([&](Form& f) { Driver().Key(f, ui::vk::Escape); });
  EXPECT_EQ(form.ShowModal(), ui::mrCancel);
}

TEST_F(ModalRun, HideHandlerHasTheLastWordAndAResultSetOnShowEndsAtOnce) {
  Form form;
  form.SetBounds(0, 0, 100, 100);
  form.OnHide = [](ui::Control& f) {
    auto& self = static_cast<Form&>(f);
    if (self.ModalResult() == ui::mrCancel) self.SetModalResult(ui::mrAbort);
  };
  Driver().OnNextModal([](Form& f) { f.SetModalResult(ui::mrCancel); });
  EXPECT_EQ(form.ShowModal(), ui::mrAbort);

  Form quick;
  quick.OnShow = [](ui::Control& f) { static_cast<Form&>(f).SetModalResult(ui::mrOk); };
  Driver().OnNextModal([](Form&) {});
  EXPECT_EQ(quick.ShowModal(), ui::mrOk);
}

TEST_F(ModalRun, UnscriptedRunIsReportedAndCancelled) {
  std::vector<std::string> failures;
  ui::TestDriver strict([&](const std::string& m) { failures.push_back(m); });
  Form form;
  form.SetName("TPointsListFrm");
  EXPECT_EQ(form.ShowModal(), ui::mrCancel);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("TPointsListFrm"), std::string::npos);
}

TEST_F(ModalRun, ReleaseInsideANestedRunWaitsForTheHandlerToReturn) {
  auto* list = new Form();
  list->SetName("pickList");
  list->SetBounds(0, 0, 100, 100);
  auto* row = new ui::Panel(list);
  row->SetBounds(0, 0, 100, 30);
  QPointer<Form> alive(list);
  bool aliveAfterNestedRun = false;
  row->OnMouseDown = [&](ui::Control& sender, ui::MouseButton, ui::ShiftState, int, int) {
    Form editor(sender.ParentForm());
    editor.SetBounds(0, 0, 50, 50);
    Driver().OnNextModal([&](Form& e) {
      alive->Release();            // e.g. the list lost the activation to the editor
      ui::EventLoop::ProcessPending();  // the release is handled inside the nested loop
      e.SetModalResult(ui::mrOk);
    });
    editor.ShowModal();
    ui::EventLoop::ProcessPending();
    aliveAfterNestedRun = !alive.isNull();
    static_cast<ui::Panel&>(sender).SetCaption("still here");  // the handler goes on using its form
  };
  list->Show();
  Driver().Press(*row);
  EXPECT_TRUE(aliveAfterNestedRun);
  ASSERT_FALSE(alive.isNull());  // the release runs after the handler, at the next events
  EXPECT_TRUE(alive->ReleasePending());
  Driver().ProcessEvents();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ModalRun, ReleaseOfAnIdleFormAndDeactivation) {
  auto* keypad = new Form();
  keypad->SetBounds(0, 0, 100, 100);
  QPointer<Form> alive(keypad);
  bool aliveAfterRelease = false;
  keypad->OnDeactivate = [&](ui::Control& f) {
    auto& self = static_cast<Form&>(f);
    if (!self.IsModal()) self.Release();
    aliveAfterRelease = !alive.isNull();  // never inside the handler that asked for it
  };
  keypad->Show();
  Driver().Deactivate(*keypad);
  EXPECT_TRUE(aliveAfterRelease);
  Driver().ProcessEvents();
  EXPECT_TRUE(alive.isNull());

  // A form is not released while its own modal run is on the stack.
  auto* modal = new Form();
  QPointer<Form> modalAlive(modal);
  Driver().OnNextModal([&](Form& f) {
    f.Release();
    ui::EventLoop::ProcessPending();
    EXPECT_FALSE(modalAlive.isNull());
    f.SetModalResult(ui::mrOk);
  });
  EXPECT_EQ(modal->ShowModal(), ui::mrOk);
  ASSERT_FALSE(modalAlive.isNull());
  Driver().ProcessEvents();
  EXPECT_TRUE(modalAlive.isNull());
}

TEST_F(ModalRun, CloseOfAModalFormCancelsAndOfAModelessOneAsksOnClose) {
  Form form;
  Driver().OnNextModal([](Form& f) { f.Close(); });
  EXPECT_EQ(form.ShowModal(), ui::mrCancel);

  auto* modeless = new Form();
  QPointer<Form> alive(modeless);
  modeless->OnClose = [](Form&, ui::CloseAction& action) { action = ui::CloseAction::Free; };
  modeless->Show();
  modeless->Close();
  Driver().ProcessEvents();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ModalRun, APostedKeyReachesTheFocusedControlOfTheFormThatOpensNext) {
  Form grid;
  grid.SetBounds(0, 0, 200, 100);
  auto* gridEdit = new ui::Edit(&grid);
  grid.Show();
  gridEdit->SetFocus();

  Form keypad(&grid);
  keypad.SetBounds(0, 0, 100, 50);
  auto* value = new ui::Edit(&keypad);
  value->SetBounds(0, 0, 100, 20);
  keypad.OnShow = [&](ui::Control&) {
    value->SetText("1500");
    value->SetFocus();
    value->SelectAll();
  };
  std::string typed;
  Driver().OnNextModal([&](Form& f) {
    ui::EventLoop::ProcessPending();
    typed = value->Text();
    f.SetModalResult(ui::mrOk);
  });
  ui::PostKey('7');
  keypad.ShowModal();
  EXPECT_EQ(typed, "7");
  EXPECT_EQ(gridEdit->Text(), "");
}

}  // namespace
