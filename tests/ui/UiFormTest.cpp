// Forms and controls: mouse and key routing, key preview, masks, placement, timers, the
// exception edge of the event loop, the dispatcher and the locale.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UiTest.h"
#include "common/TestEnv.h"
#include "platform/Clock.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Edit.h"
#include "ui/EventLoop.h"
#include "ui/Gauge.h"
#include "ui/Label.h"
#include "ui/PaintBox.h"
#include "ui/Panel.h"
#include "ui/QtUiDispatcher.h"
#include "ui/Screen.h"
#include "ui/Timer.h"

namespace {

using ui::Form;
using ui::Panel;

// Adds nothing to UiTest: each test gets the test application and a fresh Driver.
class UiForm : public UiTest {};

// Records each handler call as one string of sender name, event, button as its enum number, shift
// state as its number and position, so a test compares a whole sequence at once.
struct MouseLog {
  std::vector<std::string> events;
  void Hook(ui::Control& c) {
    // Down lists button then shift: "pn down 0 8 5,6" is button 0 with shift state 8, the left
    // button held.
    c.OnMouseDown = [this](ui::Control& s, ui::MouseButton b, ui::ShiftState sh, int x, int y) {
      events.push_back(s.Name() + " down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(sh) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    c.OnMouseUp = [this](ui::Control& s, ui::MouseButton b, ui::ShiftState, int x, int y) {
      events.push_back(s.Name() + " up " + std::to_string(static_cast<int>(b)) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    c.OnMouseMove = [this](ui::Control& s, ui::ShiftState sh, int x, int y) {
      events.push_back(s.Name() + " move " + std::to_string(sh) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    c.OnClick = [this](ui::Control& s) { events.push_back(s.Name() + " click"); };
    c.OnDblClick = [this](ui::Control& s) { events.push_back(s.Name() + " dblclick"); };
    c.OnMouseEnter = [this](ui::Control& s) { events.push_back(s.Name() + " enter"); };
    c.OnMouseLeave = [this](ui::Control& s) { events.push_back(s.Name() + " leave"); };
  }
};

// A shown 200 x 100 form holding one 50 x 20 panel whose mouse events are logged.
struct LoggedPanel {
  // The panel is made with the form as its parent and never deleted here; the form is shown last
  // so that driver input reaches it.
  LoggedPanel(const char* name, int left, int top) {
    form.SetBounds(0, 0, 200, 100);
    panel = new Panel(&form);
    panel->SetName(name);
    panel->SetBounds(left, top, 50, 20);
    log.Hook(*panel);
    form.Show();
  }
  Form form;
  Panel* panel = nullptr;
  MouseLog log;
};

TEST_F(UiForm, MouseEventsCarryTheSenderButtonShiftAndPosition) {
  LoggedPanel shown("pnTriggerValue", 10, 10);
  Panel* panel = shown.panel;
  const MouseLog& log = shown.log;

  // One click at (5,6) gives enter, a move to the point, down, click and up, with the click logged
  // before the up.
  Driver().Click(*panel, 5, 6);
  Driver().Press(*panel, 7, 8, ui::MouseButton::Right, ui::ssShift);
  Driver().Release(*panel, 7, 8, ui::MouseButton::Right);
  // The pointer comes to each point before its button goes down, as a person's does.
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "pnTriggerValue enter", "pnTriggerValue move 0 5,6",
                            "pnTriggerValue down 0 8 5,6",  // left: ssLeft held
                            "pnTriggerValue click", "pnTriggerValue up 0 5,6",
                            "pnTriggerValue move 1 7,8",  // the shift key is down already
                            "pnTriggerValue down 1 17 7,8",  // right, ssShift | ssRight
                            "pnTriggerValue up 1 7,8"}));
  // Find matches by name and by type, so the same name asked as an Edit gives nullptr.
  EXPECT_EQ(Driver().Find<Panel>("pnTriggerValue"), panel);
  EXPECT_EQ(Driver().Find<ui::Edit>("pnTriggerValue"), nullptr);
}

TEST_F(UiForm, AReleaseOutsideGivesMouseUpButNoClickAndMovesFollowThePress) {
  LoggedPanel shown("pn", 10, 10);
  Panel* panel = shown.panel;
  const MouseLog& log = shown.log;

  // Two steps over a 100 by 0 offset give moves at x 55 and 105, each with shift 8 because the
  // left button is held.
  Driver().Drag(*panel, 5, 5, 100, 0, 2);  // ends at (105, 5), outside the panel
  // The panel learns that the pointer has left it once the button is up.
  EXPECT_EQ(log.events, (std::vector<std::string>{"pn enter", "pn move 0 5,5", "pn down 0 8 5,5", "pn move 8 55,5",
                                                  "pn move 8 105,5", "pn up 0 105,5", "pn leave"}));
}

TEST_F(UiForm, DoubleClickAndHover) {
  LoggedPanel shown("pn", 0, 0);
  Panel* panel = shown.panel;
  const MouseLog& log = shown.log;

  // Enter without a point puts the pointer at the panel's centre: 50 x 20 gives (25,10).
  Driver().Enter(*panel);
  Driver().Move(*panel, 3, 4);
  // The second press carries shift 72, which with ssLeft at 8 leaves 64 for the double-click flag.
  Driver().DoubleClick(*panel, 1, 2);
  Driver().Leave(*panel);
  EXPECT_EQ(log.events, (std::vector<std::string>{"pn enter", "pn move 0 25,10", "pn move 0 3,4", "pn move 0 1,2",
                                                  "pn down 0 8 1,2", "pn click", "pn up 0 1,2",
                                                  "pn dblclick", "pn down 0 72 1,2",  // ssDouble | ssLeft
                                                  "pn up 0 1,2", "pn leave"}));
}

// A press that closes its form is never released there; a press in the next form, by the same
// driver or by the next test's, starts a click of its own even where the wheel brought the
// pointer to it without a move.
TEST_F(UiForm, APressThatClosesItsFormPairsWithNoLaterPress) {
  // Run twice, with the second form driven by the same driver and by a new one, so neither may
  // pair its press with the press left open in the first form.
  for (const bool nextDriver : {false, true}) {
    {
      LoggedPanel first("pnOk", 150, 70);
      // Replaces the logging handler for this panel: the press hides its form, so its release
      // never comes.
      first.panel->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { first.form.Hide(); };
      Driver().Press(*first.panel);
    }
    // A driver of its own, reporting its failures as failures of the running test.
    ui::TestDriver next([](const std::string& m) { ADD_FAILURE() << m; });
    ui::TestDriver& driver = nextDriver ? next : Driver();
    LoggedPanel second("pnRow", 10, 10);
    // The wheel brings the pointer to the panel without a move, so the expected log goes from
    // enter straight to down at the centre (25,10).
    driver.Wheel(*second.panel, -120);
    driver.Click(*second.panel);
    EXPECT_EQ(second.log.events, (std::vector<std::string>{"pnRow enter", "pnRow down 0 8 25,10", "pnRow click", "pnRow up 0 25,10"}))
        << (nextDriver ? "the next driver" : "the same driver");
  }
}

TEST_F(UiForm, DisabledFormTakesNoInput) {
  Form form;
  form.SetBounds(0, 0, 100, 100);
  auto* panel = new Panel(&form);
  panel->SetBounds(0, 0, 50, 50);
  int downs = 0;
  panel->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { ++downs; };
  form.Show();
  form.SetEnabled(false);
  Driver().Click(*panel);
  EXPECT_EQ(downs, 0);
  form.SetEnabled(true);
  Driver().Click(*panel);
  EXPECT_EQ(downs, 1);
}

TEST_F(UiForm, KeyPreviewSeesKeysFirstAndCanConsumeThem) {
  Form form;
  form.SetBounds(0, 0, 200, 100);
  // With key preview the form's key handlers run before those of the focused edit.
  form.SetKeyPreview(true);
  auto* edit = new ui::Edit(&form);
  edit->SetBounds(0, 0, 100, 20);
  std::vector<std::string> seen;
  form.OnKeyDown = [&](ui::Control&, int& key, ui::ShiftState) {
    seen.push_back("form down " + std::to_string(key));
    // Zeroing the key consumes it, so the edit never sees Return, Escape or Cancel and only the
    // form's entries are logged.
    if (key == ui::vk::Return || key == ui::vk::Escape || key == ui::vk::Cancel) key = 0;
  };
  form.OnKeyPress = [&](ui::Control&, char32_t& key) {
    seen.push_back("form press " + std::to_string(key));
    if (key == U'x') key = 0;
  };
  edit->OnKeyDown = [&](ui::Control&, int& key, ui::ShiftState) { seen.push_back("edit down " + std::to_string(key)); };
  edit->OnKeyPress = [&](ui::Control&, char32_t& key) { seen.push_back("edit press " + std::to_string(key)); };
  form.Show();
  edit->SetFocus();

  for (int key : {ui::vk::Return, ui::vk::Escape, ui::vk::Cancel}) Driver().Key(form, key);
  EXPECT_EQ(seen, (std::vector<std::string>{"form down 13", "form down 27", "form down 3"}));

  seen.clear();
  // Key down carries the upper-case key code 88 for 'x' and the press the character 120; the form
  // zeroes the press, so only '7' reaches the text.
  Driver().Type(form, "x7");
  EXPECT_EQ(seen, (std::vector<std::string>{"form down 88", "edit down 88", "form press 120",  // 'x' swallowed
                                            "form down 55", "edit down 55", "form press 55", "edit press 55"}));
  EXPECT_EQ(edit->Text(), "7");
}

TEST_F(UiForm, EditKeepsCaretSelectionAndLetsCtrlShortcutsThrough) {
  Form form;
  form.SetBounds(0, 0, 200, 100);
  auto* edit = new ui::Edit(&form);
  edit->SetBounds(0, 0, 100, 20);
  // A filter like the keypad's: digits pass, other characters are swallowed unless Ctrl is down.
  bool ctrl = false;
  // Ctrl is noted on key down because OnKeyPress gets no shift state.
  edit->OnKeyDown = [&](ui::Control&, int&, ui::ShiftState shift) { ctrl = (shift & ui::ssCtrl) != 0; };
  edit->OnKeyPress = [&](ui::Control&, char32_t& key) {
    if ((key < U'0' || key > U'9') && !ctrl) key = 0;
  };
  int changes = 0;
  edit->OnChange = [&](ui::Control&) { ++changes; };
  form.Show();
  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());

  edit->SetText("1500.25");
  // Setting the text from code counts as a change too.
  EXPECT_EQ(changes, 1);
  edit->SelectAll();
  EXPECT_EQ(edit->SelStart(), 0);
  EXPECT_EQ(edit->SelLength(), 7);
  // The typed '7' replaces the whole selection "1500.25"; 'a' is swallowed, leaving the caret
  // after the 7 at 1.
  Driver().Type(*edit, "7a");
  EXPECT_EQ(edit->Text(), "7");
  EXPECT_EQ(edit->SelStart(), 1);

  edit->SetText("12");
  edit->SetSelStart(0);
  // With an empty selection at 0 the text goes in before the caret: "12" becomes "0.12".
  edit->SetSelText("0.");
  EXPECT_EQ(edit->Text(), "0.12");
  edit->SetSelStart(1);
  // Start 1 and length 2 of "0.12" select ".1".
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), ".1");

  QGuiApplication::clipboard()->setText("99");
  edit->SetSelStart(4);
  // Ctrl held lets 'V' past the filter; the paste lands at position 4, the end, giving "0.1299".
  Driver().Key(*edit, 'V', ui::ssCtrl);
  EXPECT_EQ(edit->Text(), "0.1299");
  // Left from the caret at 6 after the paste moves it to 5.
  Driver().Key(*edit, ui::vk::Left);  // caret keys reach the editor
  EXPECT_EQ(edit->SelStart(), 5);
}

TEST_F(UiForm, DialogKeysReachDefaultAndCancelButtonsAndAccelerators) {
  Form form;
  form.SetBounds(0, 0, 200, 100);
  auto* ok = new ui::Button(&form);
  // "&Apply" makes 'a' its accelerator, so typing "a" gives the third "ok".
  ok->SetCaption("&Apply");
  ok->SetDefault(true);
  ok->SetBounds(0, 0, 80, 25);
  auto* cancel = new ui::Button(&form);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);
  cancel->SetBounds(90, 0, 80, 25);
  std::vector<std::string> clicks;
  ok->OnClick = [&](ui::Control&) { clicks.push_back("ok"); };
  cancel->OnClick = [&](ui::Control&) { clicks.push_back("cancel"); };
  form.Show();

  Driver().Key(form, ui::vk::Return);
  Driver().Key(form, ui::vk::Escape);
  Driver().Type(form, "a");
  Driver().Key(form, ui::vk::Escape, ui::ssShift);  // not a plain Escape
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel", "ok"}));
  EXPECT_EQ(ui::AcceleratorOf("&Ok"), U'o');
  // A doubled ampersand is a literal one and names no accelerator, so the result is 0.
  EXPECT_EQ(ui::AcceleratorOf("A&&B"), 0u);
}

TEST_F(UiForm, TransparentColourCutsTheKeyColouredPixelsOut) {
  Form form;
  form.SetBounds(0, 0, 60, 40);
  // Pixels painted in clFormKey are cut out of the form's mask; the rest keep this colour.
  form.SetColor(0x444444);
  form.SetTransparentColor(true);
  form.OnPaint = [](ui::Control& f) {
    ui::Canvas& c = f.GetCanvas();
    c.SetPen(ui::Pen{ui::clFormKey, 1, ui::PenStyle::Solid});
    c.SetBrush(ui::Brush{ui::clFormKey, ui::BrushStyle::Solid});
    // Covers pixels 0 to 2 only: right and bottom are exclusive, as the check at (3,0) shows.
    c.Rectangle(0, 0, 3, 3);
  };
  form.PaintNow();
  EXPECT_FALSE(form.InMask(0, 0));
  EXPECT_FALSE(form.InMask(2, 2));
  EXPECT_TRUE(form.InMask(3, 0));
  EXPECT_TRUE(form.InMask(30, 20));
  EXPECT_EQ(form.KeptCanvas().Pixel(30, 20), 0x444444u);
}

TEST_F(UiForm, FormsCentreOnTheirOwnerTheMainFormOrTheScreen) {
  Form owner;
  owner.SetBounds(100, 100, 400, 300);
  owner.Show();
  auto* child = new Form(&owner);
  child->SetBounds(0, 0, 100, 50);
  child->SetPosition(ui::FormPosition::OwnerFormCenter);
  child->Show();
  // Centred on the owner: left 100 + (400 - 100) / 2 = 250, top 100 + (300 - 50) / 2 = 225.
  EXPECT_EQ(child->BoundsRect(), ui::Rect(250, 225, 350, 275));
  EXPECT_EQ(child->OwnerForm(), &owner);

  Form lone;
  lone.SetBounds(0, 0, 100, 50);
  lone.SetPosition(ui::FormPosition::OwnerFormCenter);
  // A form without an owner centres on the main form; it is cleared afterwards so later tests do
  // not see it.
  Form::SetMainForm(&owner);
  lone.Show();
  EXPECT_EQ(lone.BoundsRect(), ui::Rect(250, 225, 350, 275));
  Form::SetMainForm(nullptr);

  Form screen;
  screen.SetBounds(0, 0, 100, 50);
  screen.SetPosition(ui::FormPosition::ScreenCenter);
  screen.Show();
  const ui::Rect s = ui::Screen::Bounds();
  EXPECT_EQ(screen.Left(), s.Left + (s.Width() - 100) / 2);
  EXPECT_EQ(screen.Top(), s.Top + (s.Height() - 50) / 2);

  screen.FillWorkArea();
  EXPECT_EQ(screen.BoundsRect(), ui::Screen::WorkArea());
  // Changing window flags of a shown Qt widget hides it, so the form must still be showing after
  // this.
  screen.SetStayOnTop(true);
  EXPECT_TRUE(screen.Showing());
  EXPECT_TRUE(screen.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(UiForm, DestroyedFormGivesTheFocusBackToItsOwner) {
  Form owner;
  owner.SetBounds(0, 0, 300, 200);
  auto* ownerEdit = new ui::Edit(&owner);
  ownerEdit->SetBounds(0, 0, 100, 20);
  owner.Show();
  ownerEdit->SetFocus();
  auto* pad = new Form(&owner);
  pad->SetFocusOwnerOnDestroy(true);
  pad->SetBounds(0, 0, 100, 100);
  auto* padEdit = new ui::Edit(pad);
  pad->Show();
  padEdit->SetFocus();
  // Focus changes arrive as events; processing them first makes the checks see the settled state.
  Driver().ProcessEvents();
  EXPECT_TRUE(padEdit->Focused());
  delete pad;
  Driver().ProcessEvents();
  EXPECT_TRUE(owner.isActiveWindow());
}

TEST_F(UiForm, CursorsMapToTheirShapes) {
  ui::PaintBox box;
  // Each cursor must map to its Qt shape and read back as the same cursor.
  const std::vector<std::pair<ui::Cursor, Qt::CursorShape>> cases = {
      {ui::Cursor::Default, Qt::ArrowCursor},     {ui::Cursor::HandPoint, Qt::PointingHandCursor},
      {ui::Cursor::SizeWE, Qt::SizeHorCursor},    {ui::Cursor::SizeNS, Qt::SizeVerCursor},
      {ui::Cursor::VSplit, Qt::SplitVCursor},     {ui::Cursor::HSplit, Qt::SplitHCursor},
      {ui::Cursor::HourGlass, Qt::WaitCursor},
  };
  for (const auto& [cursor, shape] : cases) {
    box.SetCursor(cursor);
    EXPECT_EQ(box.cursor().shape(), shape);
    EXPECT_EQ(box.GetCursor(), cursor);
  }
}

TEST_F(UiForm, PaintBoxDrawsThroughItsCanvasAndPaintsIntoAnotherForPrinting) {
  ui::PaintBox box;
  box.SetBounds(0, 0, 30, 20);
  int paints = 0;
  box.OnPaint = [&](ui::Control& sender) {
    ++paints;
    ui::Canvas& c = sender.GetCanvas();
    c.SetBrush(ui::Brush{0x0000FF, ui::BrushStyle::Solid});
    // Half the canvas width: on the 30-wide box that is 15, so x 0 to 14 turn blue and x 15 stays
    // white.
    c.FillRect(ui::Rect(0, 0, c.Width() / 2, 20));
  };
  box.PaintNow();
  EXPECT_EQ(box.KeptCanvas().Pixel(14, 10), 0x0000FFu);
  EXPECT_EQ(box.KeptCanvas().Pixel(15, 10), 0xFFFFFFu);

  ui::ImageCanvas print(60, 20);
  // PaintTo runs OnPaint again with the print canvas as the canvas, whose width 60 gives a fill to
  // x 29; afterwards GetCanvas is the kept canvas again and paints counts two.
  box.PaintTo(print);
  EXPECT_EQ(print.Pixel(29, 10), 0x0000FFu);
  EXPECT_EQ(&box.GetCanvas(), &box.KeptCanvas());
  EXPECT_EQ(paints, 2);
}

TEST_F(UiForm, PanelLabelCheckBoxAndGaugeKeepTheirState) {
  Form form;
  form.SetBounds(0, 0, 200, 100);
  auto* panel = new Panel(&form);
  panel->SetBounds(0, 0, 80, 30);
  panel->SetColor(0x00FFFF);
  panel->SetCaption(" Trigger");
  panel->SetAlignment(ui::Alignment::Left);
  panel->PaintNow();
  // The top right pixel (79,0) still has the panel colour.
  EXPECT_EQ(panel->KeptCanvas().Pixel(79, 0), 0x00FFFFu);

  auto* label = new ui::Label(&form);
  label->SetFont(ui::Font("Tahoma", 9));
  label->SetCaption("HHHH");
  ui::ImageCanvas measure(1, 1);
  measure.SetFont(ui::Font("Tahoma", 9));
  // The label sizes itself to its caption as measured in the same font.
  EXPECT_EQ(label->Width(), measure.TextWidth("HHHH"));
  EXPECT_EQ(label->Height(), measure.TextHeight("H"));

  auto* check = new ui::CheckBox(&form);
  check->SetBounds(0, 40, 100, 20);
  int clicks = 0;
  check->OnClick = [&](ui::Control&) { ++clicks; };
  form.Show();
  Driver().Click(*check);
  EXPECT_TRUE(check->Checked());
  // Setting a different state from code fires OnClick; setting the same state again does not.
  check->SetChecked(false);  // from code: also a click
  check->SetChecked(false);  // unchanged: none
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(clicks, 2);

  ui::Gauge gauge;
  // 200 of 201 is 99.5 percent, given as 99; a progress above the maximum is held at 201.
  gauge.SetMaxValue(201);
  gauge.SetProgress(200);
  EXPECT_EQ(gauge.PercentDone(), 99);
  gauge.SetProgress(500);
  EXPECT_EQ(gauge.Progress(), 201);
  gauge.SetBounds(0, 0, 100, 10);
  gauge.SetForeColor(0x0000FF);
  // 100 of 201 fills just under half the 100-pixel gauge, so x 10 is blue and x 90 white.
  gauge.SetProgress(100);
  gauge.SetShowText(false);
  gauge.PaintNow();
  EXPECT_EQ(gauge.KeptCanvas().Pixel(10, 5), 0x0000FFu);
  EXPECT_EQ(gauge.KeptCanvas().Pixel(90, 5), 0xFFFFFFu);
}

TEST_F(UiForm, TimersRunOnTheInstalledClockInTests) {
  // With the manual clock installed and the fake in place, timers fire only through RunDue, which
  // returns how many ran.
  platform::ManualClock clock;
  platform::ScopedClock useClock(clock);
  ui::Timer::Fake fake;
  ui::Timer timer;
  int ticks = 0;
  timer.OnTimer = [&](ui::Timer&) { ++ticks; };
  timer.SetInterval(20);
  EXPECT_FALSE(timer.Running());  // not enabled yet
  timer.SetEnabled(true);
  // 19 ms into a 20 ms interval nothing is due; one more millisecond makes one tick due.
  clock.advanceMs(19);
  EXPECT_EQ(ui::Timer::Fake::RunDue(), 0);
  clock.advanceMs(1);
  EXPECT_EQ(ui::Timer::Fake::RunDue(), 1);
  clock.advanceMs(100);  // five intervals late: one tick, as a window timer gives
  EXPECT_EQ(ui::Timer::Fake::RunDue(), 1);
  EXPECT_EQ(ticks, 2);
  // Interval 0 stops the ticks, and a new interval on a disabled timer starts none.
  timer.SetInterval(0);
  clock.advanceMs(100);
  EXPECT_EQ(ui::Timer::Fake::RunDue(), 0);
  timer.SetInterval(10);
  timer.SetEnabled(false);
  clock.advanceMs(100);
  EXPECT_EQ(ui::Timer::Fake::RunDue(), 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(UiForm, RealTimerFiresInTheEventLoop) {
  ui::Timer timer;
  int ticks = 0;
  timer.OnTimer = [&](ui::Timer& t) {
    ++ticks;
    // The handler disables its timer, and the extra 20 ms wait shows no second tick follows.
    t.SetEnabled(false);
  };
  timer.SetInterval(5);
  timer.SetEnabled(true);
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return ticks > 0; }, 5000));
  ui::EventLoop::WaitMs(20);
  EXPECT_EQ(ticks, 1);
}

TEST_F(UiForm, AThrowingHandlerIsShownAndTheNextEventIsHandled) {
  Form form;
  form.SetBounds(0, 0, 100, 100);
  auto* panel = new Panel(&form);
  panel->SetBounds(0, 0, 50, 50);
  int calls = 0;
  panel->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    // Only the first call throws; its message must reach the driver's box and the second press
    // must still reach the handler.
    if (++calls == 1) throw std::runtime_error("'abc' is not a valid floating point value");
  };
  form.Show();
  Driver().Press(*panel);
  Driver().Release(*panel);
  EXPECT_EQ(Driver().Box().Shown(), std::vector<std::string>{"'abc' is not a valid floating point value"});
  Driver().Press(*panel);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Driver().Box().Shown().size(), 1u);
}

TEST_F(UiForm, UnscriptedQuestionFailsInsteadOfBlocking) {
  std::vector<std::string> failures;
  // One scripted answer: the second Ask is unscripted, so it reports a failure, returns mrNo at
  // once, and both questions are logged.
  ui::ScriptedMessageBox box([&](const std::string& m) { failures.push_back(m); });
  box.Answer(ui::mrYes);
  EXPECT_EQ(ui::MessageBox::Get().Ask("a.cfg already exist.", "", ui::MessageBox::Buttons::YesNo), ui::mrYes);
  EXPECT_EQ(ui::MessageBox::Get().Ask("again?", "", ui::MessageBox::Buttons::YesNo), ui::mrNo);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("again?"), std::string::npos);
  EXPECT_EQ(box.Log().size(), 2u);
}

TEST_F(UiForm, DispatcherRunsPostsFromOtherThreadsInOrderOnTheUiThread) {
  ui::QtUiDispatcher dispatcher;
  std::vector<int> order;
  std::atomic<bool> wrongThread{false};
  const std::thread::id ui = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      // Each closure notes whether it runs on the thread that made the dispatcher.
      dispatcher.post([&, i] {
        if (std::this_thread::get_id() != ui) wrongThread = true;
        order.push_back(i);
      });
    }
  });
  // All 100 posts are queued before the UI thread runs any, so the order check tests the queue
  // itself.
  worker.join();
  bool delayed = false;
  dispatcher.postDelayed([&] { delayed = true; }, 10);
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return order.size() == 100 && delayed; }, 5000));
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

  // install returns the dispatcher it replaces; it is put back so that no later test uses this
  // local one after its scope ends.
  platform::UiDispatcher* previous = platform::UiDispatcher::install(&dispatcher);
  bool ran = false;
  platform::UiDispatcher::get().post([&] { ran = true; });
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return ran; }, 5000));
  platform::UiDispatcher::install(previous);
}

// The connect sequence's settling and the link's pauses are steps of seconds: each runs on its
// time, neither early nor as late as a coarse timer's twentieth (up to 150 ms here). Posted at
// instants spread over half a second, so that some of them would fall between the boundaries
// such a timer rounds to. Beside each, a plain precise timer of the same time started at the
// same instant: on a loaded machine both are late alike, so the step is judged against it.
TEST_F(UiForm, DispatcherDelayedStepsOfSecondsRunOnTime) {
  ui::QtUiDispatcher dispatcher;
  // Twelve posts 43 ms apart span about half a second; a thirteenth timeout stops the timer.
  constexpr int kSteps = 12;
  constexpr int64_t kDelayMs = 3000;
  using TDispatchClock = std::chrono::steady_clock;
  std::vector<TDispatchClock::time_point> posted(kSteps), ran(kSteps), peer(kSteps);
  int postedCount = 0;
  int ranCount = 0;
  int peerCount = 0;
  QTimer spread;
  spread.setTimerType(Qt::PreciseTimer);
  spread.setInterval(43);
  QObject::connect(&spread, &QTimer::timeout, [&] {
    if (postedCount == kSteps) {
      spread.stop();
      return;
    }
    const int i = postedCount++;
    posted[static_cast<size_t>(i)] = TDispatchClock::now();
    dispatcher.postDelayed(
        [&, i] {
          ran[static_cast<size_t>(i)] = TDispatchClock::now();
          ++ranCount;
        },
        kDelayMs);
    // The peer timer starts at the same instant with the same delay, the reference for lateness.
    QTimer::singleShot(static_cast<int>(kDelayMs), Qt::PreciseTimer, [&, i] {
      peer[static_cast<size_t>(i)] = TDispatchClock::now();
      ++peerCount;
    });
  });
  spread.start();
  // The 15 s bound covers 3 s of delay plus the spread with ample slack.
  ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return ranCount == kSteps && peerCount == kSteps; }, 15000));
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  for (size_t i = 0; i < kSteps; ++i) {
    const auto ms = duration_cast<milliseconds>(ran[i] - posted[i]).count();
    EXPECT_GE(ms, kDelayMs - 1) << "step " << i;  // the clock counts whole milliseconds
    const auto behindPeer = duration_cast<milliseconds>(ran[i] - peer[i]).count();
    // Lateness is measured against the peer, so load that delays both alike does not count; a step
    // that ran before its peer gives a negative value.
    EXPECT_LT(behindPeer, 60) << "step " << i << " ran " << ms << " ms after it was posted";
  }
}

TEST_F(UiForm, DispatcherRunsWhatIsQueuedBehindAClosureThatWaits) {
  ui::QtUiDispatcher dispatcher;
  std::vector<std::string> order;
  bool sawSecond = false;
  bool sawThird = false;
  std::thread worker([&] {
    // Both queued before the UI thread looks: the first waits in a nested loop for the second.
    dispatcher.post([&] {
      order.push_back("first begins");
      // This nested wait must run the second post; a dispatcher that waits for the running closure
      // to end before the next one times out here, and sawSecond is false.
      sawSecond = ui::EventLoop::WaitUntil([&] { return order.size() >= 2; }, 5000);
      // Posted while it waits: must run inside the wait as well.
      dispatcher.post([&] { order.push_back("third"); });
      sawThird = ui::EventLoop::WaitUntil([&] { return order.size() >= 3; }, 5000);
      order.push_back("first ends");
    });
    dispatcher.post([&] { order.push_back("second"); });
  });
  worker.join();
  // Four entries in all: the first closure's two, the second and the third.
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return order.size() == 4; }, 10000));
  EXPECT_TRUE(sawSecond);
  EXPECT_TRUE(sawThird);
  EXPECT_EQ(order, (std::vector<std::string>{"first begins", "second", "third", "first ends"}));
}

TEST_F(UiForm, BeepGoesToTheHookInTests) {
  std::vector<std::pair<int, int>> beeps;
  // SetBeepHook returns the hook it replaces, put back right after the beep.
  auto previous = ui::Screen::SetBeepHook([&](int hz, int ms) { beeps.push_back({hz, ms}); });
  ui::Screen::Beep(880, 100);
  ui::Screen::SetBeepHook(previous);
  EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{880, 100}}));
  EXPECT_FALSE(ui::Screen::WorkArea().IsEmpty());
}

// The decimal point of the C library after the application has started, also when the
// environment asks for a locale with a decimal comma.
TEST(UiFormLocale, NumericLocaleIsCAfterStart) {
  std::string wanted;
  // The comma locale is prepared only when this test starts the application itself; otherwise only
  // the checks on "C" apply.
  if (QCoreApplication::instance() == nullptr) {
    const std::filesystem::path dir = testenv::Root() / "locale";
    std::filesystem::create_directories(dir);
    // Compiles a de_DE locale into a directory under the test root, its output discarded.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    // An earlier compiled locale is accepted even when localedef fails this time.
    if (rc == 0 || std::filesystem::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC")) {
      // LOCPATH makes the C library look for locales in that directory, and LC_ALL asks for the
      // comma locale in every category.
      setenv("LOCPATH", dir.c_str(), 1);
      setenv("LC_ALL", "de_DE.UTF-8", 1);
      wanted = "de_DE.UTF-8";
    }
  }
  ui::Application::ForTests();
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // wanted stays empty when the locale could not be made, and then the character-type check is
  // skipped.
  if (!wanted.empty()) {
    // The environment did reach the C library, so the test saw a comma locale put back to "C".
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), wanted);
  }
}

}  // namespace
