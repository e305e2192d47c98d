/*
 * Builds the common touch window. The constructor sets the border, colour, key preview and
 * centring, and creates the title panel. Its mouse events, and the form's own, feed one drag state
 * (Dragging, DragX, DragY): a press sets it, a move follows it and a release clears it. Keys and
 * closing go through CloseWith, which ends a modal run with its result and otherwise releases the
 * form. showEvent records whether the form was shown outside a modal run, which the deactivation
 * handler checks before it releases. The helpers build keys and panels and measure text in the
 * look's button font, which needs the display look to exist.
 */
#include "widgets/TouchForm.h"

#include <algorithm>

#include "display/ViewProperties.h"
#include "model/Services.h"
#include "ui/Screen.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Throws an abort when no display look exists, so each measuring helper stops there rather than
// reading through a null pointer.
TViewProperties& FormLook() {
  if (ViewProperties == nullptr) throw AbortWith("no display look", {});
  return *ViewProperties;
}

}  // namespace

TTouchForm::TTouchForm(QWidget* owner, const std::string& title) : ui::Form(owner) {
  SetBorder(ui::FormBorder::None);
  SetColor(kFormColor);
  SetKeyPreview(true);
  SetPosition(ui::FormPosition::OwnerFormCenter);
  TopPanel = new ui::Panel(this);
  TopPanel->SetName("TopPanel");
  TopPanel->SetAlignment(ui::Alignment::Center);
  // Without a look the title bar keeps its default colour; the rest of the constructor does not
  // need the look.
  if (ViewProperties != nullptr) TopPanel->SetColor(ViewProperties->PanelColor);
  TopPanel->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    TopPanelMouseDown(b, s, x, y);
  };
  TopPanel->OnMouseMove = [this](ui::Control&, ui::ShiftState s, int x, int y) { TopPanelMouseMove(s, x, y); };
  TopPanel->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    TopPanelMouseUp(b, s, x, y);
  };
  SetTitle(title);
  // The background handlers act only while the option is on.
  OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    if (backgroundDrags_) TopPanelMouseDown(b, s, x, y);
  };
  OnMouseMove = [this](ui::Control&, ui::ShiftState s, int x, int y) {
    if (backgroundDrags_) TopPanelMouseMove(s, x, y);
  };
  OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    if (backgroundDrags_) TopPanelMouseUp(b, s, x, y);
  };
  OnPaint = [this](ui::Control&) { FormPaint(); };
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState shift) { FormKeyDown(key, shift); };
  OnDeactivate = [this](ui::Control&) {
    // A form its caller ran modally (and deletes) ignores a deactivation that arrives after
    // the run.
    if (releaseOnDeactivate_ && !IsModal() && shownModeless_) Release();
  };
}

TTouchForm::~TTouchForm() = default;

void TTouchForm::SetTitle(const std::string& english) {
  // An empty title hides the bar and is not translated; any other title is translated before it is
  // shown.
  TopPanel->SetCaption(english.empty() ? std::string() : TranslateText(english));
  TopPanel->SetVisible(!english.empty());
}

// Keeps the grab point in the pressed control's own coordinates; TopPanelMouseMove measures later
// points against it.
void TTouchForm::TopPanelMouseDown(ui::MouseButton, ui::ShiftState, int x, int y) {
  Dragging = true;
  DragX = x;
  DragY = y;
}

// Example: grabbed at x 10, the pointer now at x 14 in the same control. The form moves right by
// 4, which puts the grabbed point back at x 10.
void TTouchForm::TopPanelMouseMove(ui::ShiftState, int x, int y) {
  // Moves without a previous press on the panel (or on the background, with that option on) do
  // nothing.
  if (!Dragging) return;
  // The panel moves with the form, so the grabbed point stays under the pointer.
  move(pos().x() + x - DragX, pos().y() + y - DragY);
}

void TTouchForm::TopPanelMouseUp(ui::MouseButton, ui::ShiftState, int, int) { Dragging = false; }

// Fixed takes the designed position so that nothing re-centres the form; showEvent applies the
// stored point, clamped.
void TTouchForm::SetPlacement(Placement placement, ui::Point fixed) {
  placement_ = placement;
  fixed_ = fixed;
  switch (placement) {
    case Placement::Owner: SetPosition(ui::FormPosition::OwnerFormCenter); break;
    case Placement::MainForm: SetPosition(ui::FormPosition::MainFormCenter); break;
    case Placement::Fixed: SetPosition(ui::FormPosition::Designed); break;
  }
}

void TTouchForm::showEvent(QShowEvent* event) {
  // Set again at each show. A form shown by a modal run records false, so the deactivation handler
  // leaves it to its caller.
  shownModeless_ = !IsModal();
  if (placement_ == Placement::Fixed) {
    const ui::Rect area = ui::Screen::WorkArea();
    int x = fixed_.x();
    int y = fixed_.y();
    // Example: work area 0 to 1920, width 400. A fixed x of 1700 becomes min(1700, 1520) = 1520,
    // and -50 becomes 0. A form wider than the area gets its left edge at area.Left, because max
    // is applied last.
    x = std::max(area.Left, std::min(x, area.Right - width()));
    y = std::max(area.Top, std::min(y, area.Bottom - height()));
    move(x, y);
  }
  ui::Form::showEvent(event);
}

void TTouchForm::CloseWith(int result) {
  if (IsModal()) {
    SetModalResult(result);
  } else {
    Release();
  }
}

void TTouchForm::FormKeyDown(int& key, ui::ShiftState) {
  const bool closing = key == ui::vk::Return || key == ui::vk::Escape || key == ui::vk::Cancel;
  // Under the key handler, Escape and Cancel also run OkAction. Zeroing the key keeps the three
  // keys from reaching the focused control after the form has previewed them.
  if (keyHandler_ && closing) {
    key = 0;
    OkAction();
  } else if (escapeCloses_ && key == ui::vk::Escape) {
    key = 0;
    CloseWith(ui::mrCancel);
  }
}

void TTouchForm::FormPaint() { PaintFormSkin(*this); }

int TTouchForm::ButtonTextWidth(const std::string& text) {
  TViewProperties& look = FormLook();
  // The font is set on the shared MeasureBitmap before each measurement, because another caller
  // may have left a different font on it.
  look.MeasureBitmap.SetFont(look.ButtonFont());
  return look.MeasureBitmap.TextWidth(text);
}

int TTouchForm::ButtonTextHeight(const std::string& text) {
  TViewProperties& look = FormLook();
  look.MeasureBitmap.SetFont(look.ButtonFont());
  return look.MeasureBitmap.TextHeight(text);
}

void TTouchForm::ApplyButtonFont() {
  const ui::Font font = FormLook().ButtonFont();
  SetFont(font);
  KeptCanvas().SetFont(font);
  // findChildren searches recursively by default, so controls inside group panels get the font
  // too. Each control keeps its own text colour.
  for (ui::Control* c : findChildren<ui::Control*>()) {
    ui::Font own = font;
    own.Color = c->GetFont().Color;  // value panels keep their blue
    c->SetFont(own);
  }
}

TLbButton* TTouchForm::MakeButton(QWidget* parent, const std::string& name, const std::string& caption) {
  auto* b = new TLbButton(parent);
  b->SetName(name);
  b->SetStyle(TLbButtonStyle::bsModern);
  b->SetColor(ui::clGray);
  b->SetLightColor(ui::clSilver);
  b->SetShadowColor(ui::clWhite);
  b->SetTabStop(false);
  b->SetWordWrap(true);
  if (!caption.empty()) b->SetCaption(caption);
  return b;
}

TLbButton* TTouchForm::MakeKey(QWidget* parent, const std::string& name, const std::string& caption) {
  TLbButton* key = MakeButton(parent, name, caption);
  key->SetFocusOnPress(false);
  return key;
}

ui::Panel* TTouchForm::MakeCaptionPanel(const std::string& name, const std::string& english) {
  auto* p = new ui::Panel(this);
  p->SetName(name);
  p->SetColor(ui::clWhite);
  p->SetAlignment(ui::Alignment::Left);
  // The blank prefix starts the caption one blank in from the panel edge, the same as SetValueText
  // does for values.
  p->SetCaption(std::string(kBlankText) + TranslateText(english));
  return p;
}

ui::Panel* TTouchForm::MakeValuePanel(const std::string& name) {
  auto* p = new ui::Panel(this);
  p->SetName(name);
  p->SetColor(ui::clWhite);
  p->SetAlignment(ui::Alignment::Left);
  ui::Font f = p->GetFont();
  f.Color = ui::clBlue;
  p->SetFont(f);
  return p;
}

void TTouchForm::SetValueText(ui::Panel& panel, const std::string& value) {
  panel.SetCaption(std::string(kBlankText) + value);
}

ui::Panel* TTouchForm::MakeGroupPanel(QWidget* parent, const std::string& name) {
  auto* p = new ui::Panel(parent);
  p->SetName(name);
  p->SetColor(kFormColor);
  return p;
}
