// The owner-drawn button: the modern look read back pixel by pixel, caption and glyph
// placement, and its mouse and key input.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WidgetTest.h"
#include "ui/Form.h"
#include "ui/Panel.h"
#include "ui/RecordingCanvas.h"
#include "widgets/LbButton.h"

namespace {

using Rec = ui::RecordingCanvas;

// Every button Make builds gets form_ as its owner, is placed at (10, 10) and shown. log_ gathers
// what Log's handlers report until a test clears it.
class LbButton : public WidgetTest {
 protected:
  // A button as the forms set it up: modern, grey, silver light, white shadow.
  // On a shown form, so that the pointer can reach it.
  TLbButton* Make(int width = 100, int height = 40) {
    auto* b = new TLbButton(&form_);
    b->SetName("btTest");
    b->SetBounds(10, 10, width, height);
    b->SetStyle(TLbButtonStyle::bsModern);
    b->SetColor(ui::clGray);
    b->SetLightColor(ui::clSilver);
    b->SetShadowColor(ui::clWhite);
    // The form is resized only when it is too small to keep 10 pixels beside and below a button at
    // (10, 10), and then it is made at least 300 by 200.
    if (form_.Width() < width + 20 || form_.Height() < height + 20) {
      form_.SetBounds(0, 0, std::max(300, width + 20), std::max(200, height + 20));
    }
    form_.Show();
    b->SetVisible(true);
    return b;
  }
  // The text calls of one paint through fixed metrics (12 high, 7 wide).
  static std::vector<Rec::Call> Texts(TLbButton& b) {
    // A fresh recording canvas of the button's size on each call means one paint per result; empty
    // text calls are dropped.
    Rec rec(b.Width(), b.Height());
    b.PaintTo(rec);
    std::vector<Rec::Call> texts;
    for (const Rec::Call& c : rec.CallsOf(Rec::Op::Text)) {
      if (!c.text.empty()) texts.push_back(c);
    }
    return texts;
  }
  // Logs what the button reports.
  void Log(TLbButton& b) {
    // The handlers capture this and append to log_; the right button is the only one reported
    // apart.
    b.OnMouseDown = [this](ui::Control&, ui::MouseButton button, ui::ShiftState, int, int) {
      log_.push_back(button == ui::MouseButton::Right ? "down right" : "down");
    };
    b.OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { log_.push_back("up"); };
    b.OnClick = [this](ui::Control&) { log_.push_back("click"); };
    b.OnMouseEnter = [this](ui::Control&) { log_.push_back("enter"); };
    b.OnMouseExit = [this](ui::Control&) { log_.push_back("exit"); };
  }

  // Hidden first, so no late paint reaches a handler that captured a test's locals.
  void TearDown() override {
    form_.Hide();
    WidgetTest::TearDown();
  }

  ui::Form form_;
  std::vector<std::string> log_;
};

TEST_F(LbButton, ModernFaceGradientsFrameAndBorder) {
  form_.SetColor(0x444444);
  TLbButton* b = Make();
  b->PaintNow();
  const ui::Canvas& c = b->KeptCanvas();
  EXPECT_EQ(c.Pixel(50, 0), ui::clWhite) << "rounded border in the shadow colour";
  EXPECT_EQ(c.Pixel(50, 39), ui::clWhite);
  EXPECT_EQ(c.Pixel(0, 0), 0x444444u) << "corners keep the parent's colour";
  EXPECT_EQ(c.Pixel(50, 1), ui::clSilver) << "inner frame, top: light";
  EXPECT_EQ(c.Pixel(1, 20), ui::clSilver) << "inner frame, left: light";
  EXPECT_EQ(c.Pixel(98, 20), 0xBFBFBFu) << "inner frame, right: halfway between white and grey";
  EXPECT_EQ(c.Pixel(50, 38), 0xBFBFBFu) << "inner frame, bottom";
  EXPECT_EQ(c.Pixel(50, 2), ui::clSilver) << "the first gradient starts in the light colour";
  EXPECT_EQ(c.Pixel(50, 10), ui::clGray) << "the face colour at H / 4";
  // For these greys every channel is equal, so the low byte stands for the brightness of column
  // 50.
  const auto red = [&c](int y) { return c.Pixel(50, y) & 0xFF; };
  EXPECT_LT(red(5), 0xC0u);
  EXPECT_GT(red(5), red(9)) << "darker towards H / 4";
  EXPECT_GT(red(37), red(20)) << "light again towards the bottom";
  EXPECT_EQ(c.Pixel(50, 37), 0xBBBBBBu);

  // Press leaves the button down until the Release at the end. The kept canvas c then shows the
  // pressed paint.
  Driver().Press(*b);
  EXPECT_TRUE(b->Pressed());
  b->PaintNow();
  EXPECT_EQ(c.Pixel(50, 1), 0xBFBFBFu) << "pressed: the light and dark sides swap";
  EXPECT_EQ(c.Pixel(1, 20), 0xBFBFBFu);
  EXPECT_EQ(c.Pixel(98, 20), ui::clSilver);
  EXPECT_EQ(c.Pixel(50, 38), ui::clSilver);
  EXPECT_EQ(c.Pixel(50, 11), ui::clGray) << "the face moves down one pixel";
  EXPECT_EQ(c.Pixel(50, 0), ui::clWhite);
  Driver().Release(*b);
}

TEST_F(LbButton, CaptionMovesWhenPressedAndIsCutOrWrapped) {
  // The text box is 100 - 2 x 4 = 92 wide and "Ok" is 2 x 7 = 14, so x = 4 + 39 = 43 and y = (40 -
  // 12) / 2 = 14. Pressed adds one pixel each way.
  TLbButton* b = Make(100, 40);
  b->SetCaption("Ok");  // 14 wide in a box of 92
  std::vector<Rec::Call> t = Texts(*b);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].points.at(0), ui::Point(4 + (92 - 14) / 2, 14));
  Driver().Press(*b);
  t = Texts(*b);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].points.at(0), ui::Point(4 + (92 - 14) / 2 + 1, 15));
  Driver().Release(*b);

  b->SetAlignment(ui::Alignment::Left);
  b->SetCaption("Frequency Offset");  // 112 wide: loses its end
  t = Texts(*b);
  ASSERT_EQ(t.size(), 1u);
  // Thirteen characters make 91, the most that fits in 92, so the caption is cut at a whole
  // character with nothing appended.
  EXPECT_EQ(t[0].text, "Frequency Off");
  EXPECT_EQ(t[0].points.at(0), ui::Point(4, 14));

  b->SetWordWrap(true);
  b->SetCaption("Auto Ref. Value now");  // two lines of 12, centred vertically
  t = Texts(*b);
  // The first three words are already 105 wide, so the break comes after "Ref." at 63. Two lines
  // of 12 start at (40 - 24) / 2 = 8 and at 20.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "Auto Ref.");
  EXPECT_EQ(t[0].points.at(0), ui::Point(4, 8));
  EXPECT_EQ(t[1].text, "Value now");
  EXPECT_EQ(t[1].points.at(0), ui::Point(4, 20));

  b->SetCaption("Gr\xC3\xB6\xC3\x9F" "eneinheitenwahl");  // cut by whole characters
  b->SetWordWrap(false);
  // Width 50 leaves a box of 42, room for six characters of 7. Each two-byte sequence counts as
  // one character, so the cut keeps six and never splits one.
  b->SetWidth(50);
  t = Texts(*b);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "Gr\xC3\xB6\xC3\x9F" "en");
}

TEST_F(LbButton, GlyphImageFollowsTheStateAndSitsBesideTheCaption) {
  TLbButton* b = Make(100, 40);
  // Four 10 x 10 pictures, each filled with its own colour but for its white bottom-left pixel.
  const std::vector<QRgb> colours = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};
  // Four pictures side by side in one strip. The cases below expect index 0 when up, 1 when
  // disabled, 2 when pressed and 3 when hot.
  QImage strip(40, 10, QImage::Format_RGB32);
  for (int i = 0; i < 4; ++i) {
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) strip.setPixel(i * 10 + x, y, colours[i]);
    }
    strip.setPixel(i * 10, 9, 0xFFFFFFFF);
  }
  // The 40 by 10 strip gives four square pictures.
  b->SetGlyph(strip);
  EXPECT_EQ(b->NumGlyphs(), 4);

  // Without a caption the picture sits at (43, 15), one pixel further while pressed.
  struct Case {
    const char* state;
    std::function<void()> set;
    std::function<void()> reset;
    int image;
    int shift;
  };
  const std::vector<Case> cases = {
      {"up", [] {}, [] {}, 0, 0},
      {"hot", [&] { Driver().Enter(*b); }, [&] { Driver().Leave(*b); }, 3, 0},
      {"pressed", [&] { Driver().Press(*b); }, [&] { Driver().Release(*b); }, 2, 1},
      {"disabled", [&] { b->SetEnabled(false); }, [&] { b->SetEnabled(true); }, 1, 0},
  };
  // Each case sets its state, paints and resets it, so the next one starts from up. (48, 20) lies
  // inside the picture, and its white corner pixel, (43, 24) when not pressed, must not reach the
  // canvas.
  for (const Case& c : cases) {
    c.set();
    b->PaintNow();
    const ui::Canvas& k = b->KeptCanvas();
    EXPECT_EQ(k.Pixel(48, 20), ui::FromQRgb(colours[c.image])) << c.state;
    EXPECT_EQ(k.Pixel(43 + c.shift, 15 + c.shift), ui::FromQRgb(colours[c.image])) << c.state;
    EXPECT_NE(k.Pixel(43 + c.shift, 24 + c.shift), ui::clWhite) << c.state << ": the key colour is left out";
    c.reset();
  }

  auto drawn = [&b]() {
    Rec rec(b->Width(), b->Height());
    b->PaintTo(rec);
    return rec.CallsOf(Rec::Op::Draw);
  };
  // Picture, gap and caption, 10 + 4 + 14 = 28 wide, are centred together: (100 - 14 - 4 - 10) / 2
  // = 36. Without a caption the same sum gives the 43 used above.
  b->SetCaption("Ok");  // 14 wide
  std::vector<Rec::Call> d = drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].points.at(0), ui::Point((100 - 14 - 4 - 10) / 2, 15)) << "beside the centred caption";
  EXPECT_EQ(d[0].transparent, std::optional<ui::TColor>(ui::clWhite));
  // Picture on the right of a left-aligned caption: 4 + 14 + 4 = 22. With word wrap it moves to
  // the right edge less the 4-pixel margin.
  b->SetLayout(TLbButtonLayout::blGlyphRight);
  b->SetAlignment(ui::Alignment::Left);
  d = drawn();
  EXPECT_EQ(d[0].points.at(0), ui::Point(14 + 4 + 4, 15)) << "right after the caption";
  b->SetWordWrap(true);
  d = drawn();
  EXPECT_EQ(d[0].points.at(0), ui::Point(100 - 4 - 10, 15)) << "at the right end";

  // An empty image removes every picture: zero glyphs and no draw call.
  b->SetGlyph(QImage());
  EXPECT_EQ(b->NumGlyphs(), 0);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(LbButton, DisabledButtonShowsAGreyCaptionAndNeitherPressesNorClicks) {
  TLbButton* b = Make();
  b->SetCaption("Apply");
  Log(*b);
  // Disabled after Log, so the handlers are in place. The caption is painted in 0x808080, and
  // PerformClick does nothing.
  b->SetEnabled(false);
  Driver().Click(*b);
  EXPECT_FALSE(b->Pressed());
  // The pointer that comes over it is told (enter); nothing else reaches it.
  EXPECT_EQ(log_, std::vector<std::string>{"enter"});
  log_.clear();
  const std::vector<Rec::Call> t = Texts(*b);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].font.Color, 0x808080u);
  b->PerformClick();
  EXPECT_TRUE(log_.empty());
}

TEST_F(LbButton, ReleaseInsideClicksAndReleaseOutsideDoesNot) {
  TLbButton* b = Make();
  Log(*b);
  Driver().Press(*b);
  EXPECT_TRUE(b->Pressed());
  // x 150 is past the 100-wide button, so it goes up without a click. Having held the pointer, it
  // reports the exit only after the up.
  Driver().Release(*b, 150, 20);
  EXPECT_FALSE(b->Pressed());
  // The pointer came over the button to press it; it is told that it left once released.
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "down", "up", "exit"}));

  log_.clear();
  // After that exit, the next click starts with enter again.
  Driver().Click(*b);
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "down", "up", "click"})) << "the click follows the mouse-up";

  log_.clear();
  // The pointer is already over the button, so there is no enter; the right button clicks too.
  Driver().Click(*b, ui::MouseButton::Right);
  EXPECT_EQ(log_, (std::vector<std::string>{"down right", "up", "click"}));

  // Leave first, so the enter and exit below start from a known state and toggle Hot.
  Driver().Leave(*b);
  log_.clear();
  Driver().Enter(*b);
  EXPECT_TRUE(b->Hot());
  Driver().Leave(*b);
  EXPECT_FALSE(b->Hot());
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(LbButton, ClickHandsTheModalResultToTheForm) {
  TLbButton* b = Make();
  b->SetModalResult(ui::mrOk);
  // A click passes a set modal result to the owning form.
  Driver().Click(*b);
  EXPECT_EQ(form_.ModalResult(), ui::mrOk);

  // A handler that hides its dialog (to open another one) leaves the button up.
  form_.SetModalResult(ui::mrNone);
  b->SetModalResult(ui::mrNone);
  form_.Show();
  b->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    form_.Hide();
    form_.Show();
  };
  // The mouse-down handler hides and reshows the form mid-press. Afterwards the button is not
  // pressed, and the Release only has to return normally.
  Driver().Press(*b);
  EXPECT_FALSE(b->Pressed());
  Driver().Release(*b);
}

TEST_F(LbButton, KindsSetModalResultAndCaption) {
  struct Case {
    TLbButtonKind kind;
    int result;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {TLbButtonKind::bkOK, 1, "OK"},           {TLbButtonKind::bkCancel, 2, "Abbrechen"},
      {TLbButtonKind::bkHelp, 0, "Hilfe"},      {TLbButtonKind::bkYes, 6, "Ja"},
      {TLbButtonKind::bkNo, 7, "Nein"},         {TLbButtonKind::bkClose, 0, "Schlie\xC3\x9F" "en"},
      {TLbButtonKind::bkAbort, 3, "Abbrechen"}, {TLbButtonKind::bkRetry, 4, "Wiederholen"},
      {TLbButtonKind::bkIgnore, 5, "Ignorieren"}, {TLbButtonKind::bkAll, 8, "Alle"},
  };
  // Each kind sets a caption and a modal result. bkHelp and bkClose leave the result 0; bkCancel
  // and bkAbort share a caption but not a result.
  for (const Case& c : cases) {
    TLbButton b;
    b.SetKind(c.kind);
    EXPECT_EQ(b.ModalResult(), c.result) << c.caption;
    EXPECT_EQ(b.Caption(), c.caption);
    EXPECT_EQ(b.Kind(), c.kind);
  }
  // Setting the result by hand turns the kind into bkCustom but keeps the caption. A button
  // without bounds is 100 by 23.
  TLbButton b;
  b.SetKind(TLbButtonKind::bkYes);
  b.SetModalResult(ui::mrNo);
  EXPECT_EQ(b.Kind(), TLbButtonKind::bkCustom);
  EXPECT_EQ(b.Caption(), "Ja");
  EXPECT_EQ(b.Width(), 100);
  EXPECT_EQ(b.Height(), 23);
}

TEST_F(LbButton, KeysClickFocusedDefaultCancelAndAcceleratedButtons) {
  TLbButton* focused = Make();
  Log(*focused);
  // Beside the focused button: a Panel that takes no focus, a button to be made Default, one with
  // mrCancel to be made Cancel, and one whose ampersand marks S as its accelerator.
  auto* other = new ui::Panel(&form_);
  other->SetBounds(0, 100, 50, 20);
  auto* def = new TLbButton(&form_);
  int defaults = 0;
  def->OnClick = [&defaults](ui::Control&) { ++defaults; };
  auto* cancel = new TLbButton(&form_);
  cancel->SetModalResult(ui::mrCancel);
  auto* accel = new TLbButton(&form_);
  accel->SetCaption("&Save");
  int saves = 0;
  accel->OnClick = [&saves](ui::Control&) { ++saves; };
  form_.SetBounds(0, 0, 300, 200);
  form_.Show();
  // Make showed only its own button, so the other controls are made visible here.
  for (ui::Control* c : {static_cast<ui::Control*>(other), static_cast<ui::Control*>(def),
                         static_cast<ui::Control*>(cancel), static_cast<ui::Control*>(accel)}) {
    c->SetVisible(true);
  }
  // Keys go to the focused control, else to the form: the panel "other" takes no focus, so
  // keys meant beside the button are typed while the form holds the focus.
  const auto toOther = [&](int key, ui::ShiftState shift = 0) {
    form_.SetFocus();
    Driver().Key(form_, key, shift);
  };
  const auto typeOther = [&](const std::string& text) {
    form_.SetFocus();
    Driver().Type(form_, text);
  };
  focused->SetFocus();
  // Return and Space both click the focused button. While no button is Default or Cancel, Return
  // and Escape sent to the form do nothing.
  Driver().Key(*focused, ui::vk::Return);
  Driver().Key(*focused, ui::vk::Space);
  EXPECT_EQ(log_, (std::vector<std::string>{"click", "click"}));
  toOther(ui::vk::Return);
  toOther(ui::vk::Escape);
  EXPECT_EQ(log_.size(), 2u);
  EXPECT_EQ(defaults, 0);
  EXPECT_EQ(form_.ModalResult(), ui::mrNone);

  // Enter goes to a Default button first, also from the focused one.
  def->SetDefault(true);
  log_.clear();
  focused->SetFocus();
  Driver().Key(*focused, ui::vk::Return);
  toOther(ui::vk::Return);
  // Both Returns went to def; the focused button clicked nothing this time.
  EXPECT_EQ(defaults, 2);
  EXPECT_TRUE(log_.empty());

  cancel->SetCancel(true);
  toOther(ui::vk::Escape, ui::ssShift);
  EXPECT_EQ(form_.ModalResult(), ui::mrNone) << "Escape with a shift key is not the cancel key";
  toOther(ui::vk::Escape);
  EXPECT_EQ(form_.ModalResult(), ui::mrCancel);

  // Typing S clicks the accelerated button once and x matches nothing. Once hidden, the button no
  // longer answers.
  typeOther("S");
  typeOther("x");
  EXPECT_EQ(saves, 1);
  accel->SetVisible(false);
  typeOther("s");
  EXPECT_EQ(saves, 1) << "a hidden button takes no accelerator";
}

}  // namespace
