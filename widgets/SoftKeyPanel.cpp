/*
 * Builds a soft-key column as a base panel under a paint box that fills it, and routes the paint
 * box's paint and pointer events to the column's own handlers. Each key definition becomes a
 * TPaintButton plus an icon loaded from the built-in resources, kept in two vectors in the same
 * order. A paint refreshes the state-following captions, lays out whole rows and gives each key
 * its rectangle. The pointer handlers hit-test those rectangles, so keys can be hit only after a
 * paint. An event filter on the parent keeps the column sized to it.
 */
#include "widgets/SoftKeyPanel.h"

#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ResourceRegistry.h"
#include "display/ViewProperties.h"
#include "model/Services.h"

namespace {

// Fills the column and its base panel, and the whole paint box while no look exists.
constexpr ui::TColor kBaseColor = 0x0F0F0F;
// The gap between the keys and the column's edges.
constexpr int kBorder = 4;
// The gap below each key, so one row is ButtonHeight + 2 pixels tall.
constexpr int kRowGap = 2;

// Every size query and GetWidth go through here, so they throw through AbortWith when the global
// look is missing.
const TViewProperties& PanelLook() {
  if (!ViewProperties) throw AbortWith("The display look does not exist", {});
  return *ViewProperties;
}

// A built-in picture as an opaque RGB image; empty when the resource is missing or unreadable.
QImage LoadIcon(const char* name) {
  const std::optional<std::string_view> bytes = FindResource(name);
  if (!bytes) return {};
  QImage image;
  // The XPM text is parsed straight from the resource bytes; a failed parse yields an empty image,
  // and the key is then drawn without a picture.
  if (!image.loadFromData(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())), "XPM")) {
    return {};
  }
  // RGB32 makes the pixels opaque, so copying them onto the white work square at paint time needs
  // no blending.
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TSoftKeyPanel::TSoftKeyPanel(QWidget* parent, const std::vector<TKeyDef>& keys, bool iconLeft, bool expandRight)
    : ui::Control(parent),
      basePanel_(new ui::Panel(this)),
      paintBox_(new ui::PaintBox(basePanel_)),
      expandRight_(expandRight) {
  SetColor(kBaseColor);
  basePanel_->SetName("BasePanel");
  basePanel_->SetColor(kBaseColor);
  paintBox_->SetName("PaintBox");
  // Buttons and icons are pushed in pairs, so index i of one vector matches index i of the other;
  // PaintBoxPaint relies on this.
  for (const TKeyDef& key : keys) {
    buttons_.push_back(std::make_unique<TPaintButton>(TranslateText(key.Caption), iconLeft));
    icons_.push_back(LoadIcon(key.IconName));
  }
  // These handlers capture this; the destructor clears them again.
  paintBox_->OnPaint = [this](ui::Control&) { PaintBoxPaint(); };
  paintBox_->OnMouseDown = [this](ui::Control&, ui::MouseButton button, ui::ShiftState, int x, int y) {
    PaintBoxMouseDown(button, x, y);
  };
  paintBox_->OnMouseMove = [this](ui::Control&, ui::ShiftState shift, int x, int y) { PaintBoxMouseMove(shift, x, y); };
  paintBox_->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { PaintBoxMouseUp(); };
  paintBox_->OnMouseLeave = [this](ui::Control&) { PaintBoxMouseLeave(); };
  // Watching the parent's resize events keeps the column filling the parent; without a parent the
  // column keeps whatever bounds it is given.
  if (parent) {
    parent->installEventFilter(this);
    FillParent();
  }
}

TSoftKeyPanel::~TSoftKeyPanel() {
  // Undoes the constructor's parent filter and paint-box handlers.
  if (QWidget* parent = parentWidget()) parent->removeEventFilter(this);
  paintBox_->OnPaint = nullptr;
  paintBox_->OnMouseDown = nullptr;
  paintBox_->OnMouseMove = nullptr;
  paintBox_->OnMouseUp = nullptr;
  paintBox_->OnMouseLeave = nullptr;
}

void TSoftKeyPanel::SetTextMetrics(ui::FontMetrics* metrics) { paintBox_->KeptCanvas().SetMetrics(metrics); }

// --- size --------------------------------------------------------------------------------------

void TSoftKeyPanel::FillParent() {
  if (QWidget* parent = parentWidget()) SetBounds(0, 0, parent->width(), parent->height());
  // A hidden widget gets its resize event only when it is shown; the children follow now.
  LayoutChildren();
}

void TSoftKeyPanel::LayoutChildren() {
  // Base panel and paint box both cover the whole column, and the paint box draws every key.
  basePanel_->SetBounds(0, 0, Width(), Height());
  paintBox_->SetBounds(0, 0, Width(), Height());
  FrameResize();
}

bool TSoftKeyPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only a resize of the parent refits the column; the event still goes on to the base filter.
  if (watched == parentWidget() && event->type() == QEvent::Resize) FillParent();
  return ui::Control::eventFilter(watched, event);
}

void TSoftKeyPanel::resizeEvent(QResizeEvent* event) {
  ui::Control::resizeEvent(event);
  LayoutChildren();
}

void TSoftKeyPanel::FrameResize() { paintBox_->Invalidate(); }

int TSoftKeyPanel::GetWidth() {
  const TViewProperties& look = PanelLook();
  // Collapsed, for example, ButtonHeight 40 gives 48: a square key plus a 4-pixel border on each
  // side.
  if (!expanded_) return look.ButtonHeight + 2 * kBorder;
  ui::Canvas& canvas = paintBox_->KeptCanvas();
  canvas.SetFont(ui::Font(look.GetButtonFontName(), look.GetButtonFontSize()));
  // Measured on the paint box's kept canvas, so the result depends on the metrics set through
  // SetTextMetrics.
  return look.ButtonHeight + canvas.TextWidth("HHHHHHHHHHHH") + look.Margin + 2 * kBorder;
}

// For example, 8 keys with ButtonHeight 40 give 8 × 42 = 336.
int TSoftKeyPanel::GetHeight() const { return KeyLimit() * (PanelLook().ButtonHeight + kRowGap); }

int TSoftKeyPanel::ShownKeyCount(int height) const {
  const int step = PanelLook().ButtonHeight + kRowGap;
  // A step of zero or less, or a negative height, shows nothing; height 300 with step 42 gives 7
  // rows before the KeyLimit cap.
  const int available = step > 0 ? std::max(height, 0) / step : 0;
  return std::min(available, KeyLimit());
}

// --- state -------------------------------------------------------------------------------------

void TSoftKeyPanel::SetExpanded(bool expanded) {
  // The same value returns before OnItemClick fires, so the bar hears only of real changes.
  if (expanded == expanded_) return;
  expanded_ = expanded;
  hotIndex_ = -1;
  // The handler may destroy the column; the QPointer then skips the repaint.
  QPointer<TSoftKeyPanel> self(this);
  if (OnItemClick) OnItemClick(*this, -1);
  if (self) paintBox_->Invalidate();
}

void TSoftKeyPanel::Redraw() { paintBox_->Invalidate(); }

void TSoftKeyPanel::FollowState() {
  // Takes a snapshot of the captions, lets UpdateCaptions change them, and repaints only when one
  // differs, so calling this often costs no paint.
  std::vector<std::string> shown;
  shown.reserve(buttons_.size());
  for (const auto& button : buttons_) shown.push_back(button->Caption);
  UpdateCaptions();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->Caption != shown[i]) {
      paintBox_->Invalidate();
      return;
    }
  }
}

// --- painting ----------------------------------------------------------------------------------

void TSoftKeyPanel::PaintBoxPaint() {
  ui::Canvas& canvas = paintBox_->GetCanvas();
  // Refreshed at each paint, it drives both the row layout and the keys' hit rectangles.
  panelRect_ = paintBox_->ClientRect();
  if (!ViewProperties) {
    // Before program start has made the look (or after it is gone): an empty column.
    canvas.SetPen(ui::Pen{kBaseColor, 1, ui::PenStyle::Solid});
    canvas.SetBrush(ui::Brush{kBaseColor, ui::BrushStyle::Solid});
    canvas.Rectangle(panelRect_);
    // Zeroed rectangles contain no point, so no key can be hovered or hit while the look is
    // missing.
    for (auto& button : buttons_) button->Rect = ui::Rect();
    return;
  }
  const TViewProperties& look = *ViewProperties;
  const ui::TColor background = look.GetUndegroundColor();
  canvas.SetPen(ui::Pen{background, 1, ui::PenStyle::Solid});
  canvas.SetBrush(ui::Brush{background, ui::BrushStyle::Solid});
  canvas.Rectangle(panelRect_);

  UpdateCaptions();

  const int step = look.ButtonHeight + kRowGap;
  // Only rows that fit whole in the paint box are drawn, capped at KeyLimit.
  const int count = ShownKeyCount(panelRect_.Height());
  const int size = std::max(look.IconSize, 0);
  for (int i = 0; i < count; ++i) {
    // The picture on a white square of the icon size, as the key expects it.
    QImage work(size, size, QImage::Format_RGB32);
    work.fill(Qt::white);
    const QImage& icon = icons_[static_cast<size_t>(i)];
    if (icon.isNull()) {
      work = QImage();
    } else {
      for (int y = 0; y < std::min(size, icon.height()); ++y) {
        for (int x = 0; x < std::min(size, icon.width()); ++x) work.setPixel(x, y, icon.pixel(x, y));
      }
    }
    // For example, with ButtonHeight 40, key 2's top is Top + 2 × 42 + 4 = Top + 88.
    const int top = panelRect_.Top + i * step + kBorder;
    const ui::Rect rect(panelRect_.Left + kBorder, top, panelRect_.Right - kBorder, top + look.ButtonHeight);
    buttons_[static_cast<size_t>(i)]->Paint(canvas, work, expanded_, rect);
  }
  // Keys beyond the shown rows lose their rectangles, so a shrunken column cannot hit keys it no
  // longer draws.
  for (size_t i = static_cast<size_t>(count); i < buttons_.size(); ++i) buttons_[i]->Rect = ui::Rect();
}

// --- pointer -----------------------------------------------------------------------------------

void TSoftKeyPanel::TrackHover(int x, int y) {
  bool changed = false;
  // changed is placed last, so every button's UpdateHover runs even after one has reported a
  // change.
  for (auto& button : buttons_) changed = button->UpdateHover(x, y) || changed;
  if (changed) paintBox_->Invalidate();
  int hot = -1;
  // The first key whose rectangle holds the point becomes hot; the index is -1 between or below
  // the keys.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->Rect.Contains(x, y)) {
      hot = static_cast<int>(i);
      break;
    }
  }
  SetHotIndex(hot);
}

void TSoftKeyPanel::SetHotIndex(int index) {
  if (index == hotIndex_) return;
  hotIndex_ = index;
  paintBox_->SetCursor(index >= 0 ? ui::Cursor::HandPoint : ui::Cursor::Default);
  paintBox_->Invalidate();
}

void TSoftKeyPanel::PaintBoxMouseDown(ui::MouseButton button, int x, int y) {
  TrackHover(x, y);
  // A press with any mouse button updates the hover, but only the left button starts a press that
  // can click or drag.
  if (button != ui::MouseButton::Left) return;
  downPoint_ = ui::Point(x, y);
  pressed_ = true;
}

void TSoftKeyPanel::PaintBoxMouseMove(ui::ShiftState shift, int x, int y) {
  // While a press is held, hover is not tracked, so the hot key stays the one chosen at the press.
  if (!pressed_) {
    TrackHover(x, y);
    return;
  }
  if ((shift & ui::ssLeft) == 0) return;
  const int dx = x - downPoint_.x();
  // With expandRight true, dx +21 expands the column and -21 collapses it; exactly ±20 still
  // counts as a press. Clearing pressed_ means the release then clicks nothing.
  if (dx > kDragThreshold || dx < -kDragThreshold) {
    pressed_ = false;
    SetExpanded((dx > 0) == expandRight_);
  }
}

void TSoftKeyPanel::PaintBoxMouseUp() {
  if (pressed_) {
    pressed_ = false;
    // Reports the key that was hot at the press, wherever the release happens.
    if (hotIndex_ != -1 && OnItemClick) {
      QPointer<TSoftKeyPanel> self(this);
      OnItemClick(*this, hotIndex_);
      // The handler may have destroyed the column, in which case none of its members may be
      // touched.
      if (!self) return;
    }
    // The hot key is cleared even when no handler is set.
    hotIndex_ = -1;
  }
  paintBox_->Invalidate();
}

void TSoftKeyPanel::PaintBoxMouseLeave() {
  // Hover is cleared but hotIndex_ is kept, so a press that leaves the paint box can still click
  // its key on release.
  for (auto& button : buttons_) button->ClearHover();
  paintBox_->Invalidate();
}
