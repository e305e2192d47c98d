#include "widgets/DigitalKeyboardFrm.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/EAbort.h"
#include "base/MeasureUnitTables.h"
#include "base/MeasureUnits.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "ui/Application.h"
#include "ui/Edit.h"
#include "widgets/KeyGlyph.h"
#include "widgets/LbButton.h"

namespace {

// How digits typed in one unit are read in the row's own (x * from / to), as Ok reads them.
struct TUnitReading {
  double From = 1.0;
  double To = 1.0;
  double InRow(double x) const {
    double value = x * From / To;
    // The product alone may overflow where the value does not (1e308 typed in MHz for a setting
    // held in MHz): then the units' ratio first. Ordinary values keep the exact product order.
    if (!std::isfinite(value) && std::isfinite(x)) value = x * (From / To);
    return value;
  }
};

std::string DecimalText(double shown, double inRow, const TUnitReading& reading);
std::string DecimalText(double value) { return DecimalText(value, value, TUnitReading{}); }

const TMeasureUnitTables& EnglishTables() {
  static const TMeasureUnitTables tables;
  return tables;
}

const TMeasureUnitTables& Tables() {
  if (TDigitalKeyboardFrm::UnitTablesHook) {
    if (const TMeasureUnitTables* t = TDigitalKeyboardFrm::UnitTablesHook()) return *t;
  }
  return EnglishTables();
}

// A step in the unit it is named in, without the last bits of the product; a step of a hertz
// shown in GHz keeps its nine decimals.
std::string StepNumber(double value) { return DecimalText(value); }

// A value the reading of the typed digits in another unit put a rounding off its row's bound.
// The slack is a few dozen of the last bits of the value: what reading it in another unit
// (a product or quotient of a few roundings) may leave, and no digit a user types.
constexpr double kReadingSlack = 1e-14;

bool NearlyAt(double value, double bound) {
  return std::isfinite(bound) && std::fabs(value - bound) <= kReadingSlack * std::max(1.0, std::fabs(bound));
}

// A row's value `inRow` as digits in the unit it is shown in (`shown` there), which Ok reads
// back (`reading`) as that value to its last bits, however small it is in its unit (a value far
// below one of it opens on its own digits, not a rounding of them; Ok judges bounds with a
// slack no smaller): the fewest decimals up to twelve that do, else every digit the double has.
// Digits only, as the keypad takes them: no exponent (1E17), never "-0".
std::string DecimalText(double shown, double inRow, const TUnitReading& reading) {
  if (!std::isfinite(shown)) return FormatFloat("###0.######", shown);
  const auto readsBack = [&](const std::string& text) {
    const std::optional<double> back = TryTextToFloat(text);
    return back && std::fabs(reading.InRow(*back) - inRow) <= kReadingSlack * std::fabs(inRow);
  };
  if (std::fabs(shown) >= 1e15) {
    // Past where the number format turns to an exponent: the whole number's significant digits
    // (as few as read back) and zeros, not the binary double's expansion (1e23 is no
    // 99999999999999991611392).
    std::string last;
    for (int significant = 1; significant <= 17; ++significant) {
      char rounded[64];
      std::snprintf(rounded, sizeof rounded, "%.*e", significant - 1, std::fabs(shown));
      const std::string r(rounded);
      const size_t e = r.find('e');
      std::string digits = r.substr(0, e);
      digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
      const int exponent = std::atoi(r.c_str() + e + 1);
      if (static_cast<int>(digits.size()) > exponent + 1) break;
      last = (shown < 0 ? "-" : "") + digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
      if (readsBack(last)) return last;
    }
    if (!last.empty()) return last;
  }
  const auto text = [shown](int decimals) {
    return FormatFloat(decimals == 0 ? std::string("###0") : "###0." + std::string(static_cast<size_t>(decimals), '#'),
                       shown + 0.0);
  };
  for (int decimals = 0; decimals <= 12; ++decimals) {
    const std::string t = text(decimals);
    if (readsBack(t)) return t;
  }
  // Seventeen significant digits tell every double from its neighbours; the text keeps only the
  // digits the value needs of them.
  const int magnitude = shown == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(shown))));
  return text(std::clamp(17 - magnitude, 13, 340));
}

// The refusal of a text that is no number; a message box has no use for megabytes of it.
std::string NotANumberText(const std::string& text) {
  constexpr size_t kShown = 64;
  std::string shown = text.substr(0, kShown);
  if (text.size() > kShown) shown += "...";
  return TranslateFormat("'%1' is not a valid floating point value", {shown});
}

}  // namespace

TDigitalKeyboardFrm::TUnitTablesHook TDigitalKeyboardFrm::UnitTablesHook;

TDigitalKeyboardFrm::TDigitalKeyboardFrm(QWidget* owner, const std::string& title, int unitIndex, int unitKind,
                                         TSetter setter, TGetter getter, char32_t firstChar, TShownUnit shown)
    : TTouchForm(owner, title), firstChar_(firstChar) {
  SetName("DigitalKeyboardFrm");
  SetStayOnTop(true);
  SetReleaseOnDeactivate(true);
  SetRefocusOwner(true);
  // Shown modeless (the chart's value box), it takes the digits typed behind the click that
  // opened it, whichever window the window system still gives them to.
  SetTakesKeysWhileShown(true);
  SetBackgroundDrags(title.empty());
  // A press on a key must leave the focus, and so the selection, in the value: the form takes
  // the focus only by the keyboard.
  setFocusPolicy(Qt::TabFocus);
  Title = title;
  // The title is shown as given: the callers pass it translated.
  TopPanel->SetCaption(title);

  CommonEdit = new ui::Edit(this);
  CommonEdit->SetName("CommonEdit");
  CommonEdit->SetBorder(false);
  CommonEdit->SetColor(ui::clWhite);
  // Any edit counts, also one typed back to the text as it opened: that value the user meant.
  connect(&CommonEdit->LineEdit(), &QLineEdit::textChanged, this, [this] { touched_ = true; });
  UnitEdit = new ui::Edit(this);
  UnitEdit->SetName("UnitEdit");
  UnitEdit->SetColor(ui::clWhite);
  UnitEdit->SetEnabled(false);

  const char* digits[3][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}};
  for (int row = 1; row <= 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const std::string d = digits[row - 1][col];
      Key("bt" + d, row * 100 + col, d);
    }
  }
  Key("btBackSpace", 103, "")->SetGlyph(KeyGlyph(TKeyGlyph::BackSpace));
  TLbButton* minus = Key("btMinus", 303, "\u00B1");
  minus->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btMinusMouseDown(); };
  Key("bt0", 400, "0");
  Key("btPoint", 401, ".");
  Key("btLeft", 402, "")->SetGlyph(KeyGlyph(TKeyGlyph::Left));
  TLbButton* right = Key("btRight", 403, "");
  right->SetGlyph(KeyGlyph(TKeyGlyph::Right));
  right->SetLayout(TLbButtonLayout::blGlyphRight);
  for (int i = 0; i < 5; ++i) {
    unitKeys_[i] = Key("btM" + IntToText(i), (i + 1) * 100 + 4, "");
    unitKeys_[i]->OnMouseDown = [this](ui::Control& s, ui::MouseButton, ui::ShiftState, int, int) {
      btUnitsMouseDown(s);
    };
  }
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btCancel->SetTag(500);
  btCancel->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btCancelMouseDown(); };
  btApply = MakeButton(this, "btApply", TranslateText("Ok"));
  btApply->SetTag(502);
  btApply->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btApplyMouseDown(); };
  // Ok that did not close (its text was no number) gives the value back its focus, so that the
  // user goes on typing or leaves with Escape.
  btApply->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    if (!ReleasePending() && ModalResult() == ui::mrNone) CommonEdit->SetFocus();
  };

  Setter = std::move(setter);
  Getter = std::move(getter);
  UnitKind = unitKind;
  UnitIndex = unitIndex;
  CallerUnitIndex = unitIndex;
  shown_ = shown;
  OpenOnValue();
  CommonEdit->OnKeyDown = [this](ui::Control&, int&, ui::ShiftState shift) { EditShift = shift; };
  CommonEdit->OnKeyPress = [this](ui::Control&, char32_t& key) { CommonEditKeyPress(key); };
  OnShow = [this](ui::Control&) { FormShow(); };
  RefreshUnitKeys();
  Layout();
}

TDigitalKeyboardFrm::~TDigitalKeyboardFrm() = default;

void TDigitalKeyboardFrm::OpenOnValue() {
  UnitIndex = CallerUnitIndex;
  const double inRow = Getter ? Getter() : 0.0;
  double value = inRow;
  // A zero too opens in the unit its row shows it in (the smallest): the digits typed mean
  // what the row showed, "0 ps" taking "5" as 5 ps.
  if (shown_ == TShownUnit::Scaled && GetUnitCount() > 1 && std::isfinite(value)) {
    unsigned index = 0;
    FormatWithUnit(value, index, Tables().OfKind(UnitKind), GetUnitMultiplier(CallerUnitIndex));
    UnitIndex = static_cast<int>(index);
  }
  openedUnit_ = UnitIndex;
  // On every digit Ok reads back as the row's value, so that the sign key or Ok gives that value
  // and not a rounding of it (a bound of a time-domain row, 3.4482758620689653 ns).
  CommonEdit->SetText(DecimalText(value, inRow, TUnitReading{GetUnitMultiplier(UnitIndex), GetUnitMultiplier(CallerUnitIndex)}));
  openedText_ = CommonEdit->Text();
  touched_ = false;
}

void TDigitalKeyboardFrm::FollowBasis(TKeypadBasisReader reader) {
  basisReader_ = std::move(reader);
  if (!basisReader_) return;
  basis_ = basisReader_();
  if (!basis_.Caption.empty()) TopPanel->SetCaption(basis_.Caption);
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, [this] { Follow(); });
  timer->start();
}

bool TDigitalKeyboardFrm::Follow() {
  if (!basisReader_) return false;
  TKeypadBasis now = basisReader_();
  // Once the number has nothing to be set on, the keypad keeps what it showed until its Ok.
  if (!now.Refusal.empty()) {
    now.UnitKind = basis_.UnitKind;
    now.UnitIndex = basis_.UnitIndex;
    now.Origin = basis_.Origin;
    now.Caption = basis_.Caption;
  }
  if (now == basis_) return false;
  const bool unitChanged = now.UnitKind != basis_.UnitKind || now.UnitIndex != basis_.UnitIndex;
  const bool meaningChanged = unitChanged || now.Origin != basis_.Origin;
  const bool untouched = Untouched();
  const std::string typedIn = GetUnitText(UnitIndex);
  // A caption alone may change (a marker renumbered): the number means what it meant.
  if (now.Caption != basis_.Caption) TopPanel->SetCaption(now.Caption.empty() ? Title : now.Caption);
  basis_ = std::move(now);
  if (!meaningChanged) return false;
  UnitKind = basis_.UnitKind;
  CallerUnitIndex = basis_.UnitIndex;
  if (untouched) {
    // Nothing typed yet: the value as the row shows it now, wholly selected as at the start.
    OpenOnValue();
    CommonEdit->SelectAll();
  } else {
    // Digits typed against the basis before: the next Ok sets nothing and says what changed,
    // whether this look ran from the timer (the user may not have seen it) or from that Ok. What
    // was typed is then shown, and read at a later Ok, in the unit the row shows now.
    if (unitChanged) UnitIndex = CallerUnitIndex;
    changeNotice_ =
        unitChanged ? TranslateFormat("The unit changed from %1 to %2 after the number was typed: nothing was set",
                                      {typedIn, GetUnitText(CallerUnitIndex)})
                    : TranslateText("What the number counts from changed after it was typed: nothing was set");
  }
  RefreshUnitKeys();
  if (unitChanged) Layout();
  return true;
}

TLbButton* TDigitalKeyboardFrm::Key(const std::string& name, int tag, const std::string& caption) {
  TLbButton* b = MakeKey(this, name, caption);
  b->SetWordWrap(false);
  b->SetTag(tag);
  b->OnMouseDown = [this](ui::Control& s, ui::MouseButton, ui::ShiftState, int, int) { btMouseDown(s); };
  return b;
}

int TDigitalKeyboardFrm::GetUnitCount() const {
  if (TMeasureUnitTables::StorageOfKind(UnitKind) < 0) return 0;
  return static_cast<int>(Tables().OfKind(UnitKind).size());
}

std::string TDigitalKeyboardFrm::GetUnitText(int i) const {
  if (UnitKind == ukNone || i < 0 || i >= GetUnitCount()) return {};
  return Tables().OfKind(UnitKind)[static_cast<size_t>(i)].Text;
}

double TDigitalKeyboardFrm::GetUnitMultiplier(int i) const {
  if (UnitKind == ukNone || i < 0 || i >= GetUnitCount()) return 1.0;
  return Tables().OfKind(UnitKind)[static_cast<size_t>(i)].Multiplier;
}

void TDigitalKeyboardFrm::RefreshUnitKeys() {
  UnitEdit->SetText(GetUnitText(UnitIndex));
  const int n = GetUnitCount();
  for (int i = 0; i < 5; ++i) {
    if (i < n) unitKeys_[i]->SetCaption(GetUnitText(i));
  }
}

void TDigitalKeyboardFrm::Layout() {
  ApplyButtonFont();
  const int k = ViewProperties->FieldHeight + 2;
  const int m = ViewProperties->Margin;
  const bool noUnit = UnitKind == ukNone;
  const int width = noUnit ? 4 * k + 5 * m : 6 * k + 7 * m;
  const bool titled = !Title.empty();
  const int height = titled ? 7 * k + 8 * m : 6 * k + 7 * m;
  SetClientSize(width, height);
  const int shift = titled ? k + m : 0;
  if (titled) {
    TopPanel->SetBoundsRect(ui::Rect(m, m, width - m, m + k));
  } else {
    TopPanel->SetBounds(0, 0, 0, 0);
  }
  const int top = titled ? 2 * m + k : m;
  CommonEdit->SetBoundsRect(ui::Rect(m, top, 4 * k + 4 * m, top + k));
  UnitEdit->SetBoundsRect(ui::Rect(4 * k + 5 * m, top, 6 * k + 6 * m, top + k));
  const int bevel = std::max(1, (k - ButtonTextHeight("0")) / 2);
  CommonEdit->SetTextMargin(bevel);
  UnitEdit->SetTextMargin(bevel);
  for (TLbButton* b : findChildren<TLbButton*>()) {
    const int t = b->Tag();
    const int left = m + (t % 100) * (k + m);
    const int keyTop = m + (t / 100) * (k + m) + shift;
    const bool wide = b == btCancel || b == btApply || t % 100 == 4;
    b->SetBounds(left, keyTop, wide ? 2 * k + m : k, k);
  }
  const int n = noUnit ? 0 : GetUnitCount();
  for (int i = 0; i < 5; ++i) unitKeys_[i]->SetVisible(i < n);
}

void TDigitalKeyboardFrm::FormShow() {
  CommonEdit->SetFocus();
  CommonEdit->SelectAll();
  const char32_t c = firstChar_;
  firstChar_ = 0;
  const bool acts = (c >= U'0' && c <= U'9') || c == U'.' || c == U',' || c == U'-';
  if (acts) {
    char32_t key = c;
    CommonEditKeyPress(key);
  }
}

bool TDigitalKeyboardFrm::TextValue(double& value) {
  try {
    value = StrToFloatAnySeparator(CommonEdit->Text());
    return true;
  } catch (const EAbort&) {
    ReportBadText(NotANumberText(CommonEdit->Text()));
    return false;
  }
}

void TDigitalKeyboardFrm::ReportBadText(const std::string& message) {
  // The message box takes the activation; a modeless keypad must not take that for the user
  // leaving it, or the typed text would be lost with it.
  const bool release = ReleaseOnDeactivate();
  SetReleaseOnDeactivate(false);
  QPointer<TDigitalKeyboardFrm> self(this);
  ui::Application::Report(message);
  if (!self) return;
  SetReleaseOnDeactivate(release);
  if (!isVisible()) return;
  activateWindow();
  CommonEdit->SetFocus();
  // The key whose press brought the message takes the focus once the press is handled, and the
  // release that would give it back went to the message: the value takes it again after that,
  // so that typed keys, Enter and Escape reach it however the message was closed.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible() || self->ReleasePending() || self->ModalResult() != ui::mrNone) return;
    self->activateWindow();
    self->CommonEdit->SetFocus();
  });
}

bool TDigitalKeyboardFrm::WhollySelected() const {
  const QLineEdit& line = CommonEdit->LineEdit();
  return line.selectedText().size() == line.text().size();
}

void TDigitalKeyboardFrm::Digit(const std::string& digit) {
  const std::string text = CommonEdit->Text();
  // A lone sign is a negative entry begun: its digits go behind it, wherever the caret stands
  // and whatever is selected, so the sign is neither replaced nor left behind the digits.
  if (text == "-") {
    CommonEdit->SetText(text + digit);
    CommonEdit->SetSelStart(static_cast<int>(CommonEdit->LineEdit().text().size()));
    return;
  }
  // A point whose zero was taken back ("." or "-.") takes the digit where the zero stood.
  if (text == "." || text == "-.") {
    CommonEdit->SetSelText(digit);
    return;
  }
  // "-0" keeps its sign for the digit after it.
  if (!text.empty()) {
    double value = 0.0;
    if (!TextValue(value)) return;
    if (value == 0.0 && text.find('.') == std::string::npos) CommonEdit->SetText(text[0] == '-' ? "-" : "");
  }
  CommonEdit->SetSelText(digit);
}

void TDigitalKeyboardFrm::Point() {
  const std::string text = CommonEdit->Text();
  if (WhollySelected()) {
    CommonEdit->SetText("0.");
    CommonEdit->SetSelStart(2);
    return;
  }
  if (text == "-") {
    CommonEdit->SetText("-0.");
    CommonEdit->SetSelStart(3);
    return;
  }
  if (text.find('.') != std::string::npos) return;
  CommonEdit->SetSelText(CommonEdit->SelStart() == 0 ? "0." : ".");
}

void TDigitalKeyboardFrm::BackSpace() {
  // The line editor deletes the selection, or the whole character before the caret.
  CommonEdit->LineEdit().backspace();
  if (CommonEdit->Text().empty()) {
    CommonEdit->SetText("0");
    CommonEdit->SelectAll();
  }
}

void TDigitalKeyboardFrm::MoveCaret(int step) {
  QLineEdit& line = CommonEdit->LineEdit();
  if (step < 0) {
    line.cursorBackward(false, 1);
  } else {
    line.cursorForward(false, 1);
  }
}

void TDigitalKeyboardFrm::btMouseDown(ui::Control& sender) {
  const int t = sender.Tag();
  const int row = t / 100;
  const int col = t % 100;
  if ((row >= 1 && row <= 3 && col <= 2) || t == 400) {
    Digit(IntToText(t == 400 ? 0 : (row - 1) * 3 + col + 1));
  } else if (t == 401) {
    Point();
  } else if (t == 103) {
    BackSpace();
  } else if (t == 402) {
    MoveCaret(-1);
  } else if (t == 403) {
    MoveCaret(1);
  }
}

void TDigitalKeyboardFrm::btMinusMouseDown() {
  const std::string text = CommonEdit->Text();
  // A zero has no value to negate: the sign goes on or off the text as it stands, so "-" on 0
  // begins a negative entry (-0, whose digit replaces the 0 behind the sign) and "-" again, or on
  // a lone sign, takes it off.
  if (text == "-") {
    CommonEdit->SetText("0");
    CommonEdit->SetSelStart(1);
    return;
  }
  // A point whose zero was taken back: the sign goes on or off before it, and the digit typed
  // next still takes the zero's place.
  if (text == "." || text == "-.") {
    // The caret keeps its place beside the point, before or after it.
    const int caret = CommonEdit->SelStart();
    CommonEdit->SetText(text == "." ? "-." : ".");
    CommonEdit->SetSelStart(text == "." ? caret + 1 : std::max(caret - 1, 0));
    return;
  }
  double v = 0.0;
  if (!TextValue(v)) return;
  // The sign goes on or off the digits as typed: every one of them stays (1.500000001).
  std::string digits(TrimText(text));
  const bool negative = digits[0] == '-';
  if (digits[0] == '-' || digits[0] == '+') digits.erase(0, 1);
  CommonEdit->SetText(negative ? digits : "-" + digits);
  CommonEdit->SetSelStart(static_cast<int>(CommonEdit->LineEdit().text().size()));
}

void TDigitalKeyboardFrm::btUnitsMouseDown(ui::Control& sender) {
  const int index = sender.Tag() / 100 - 1;
  if (index >= 0 && index < 5) UnitIndex = index;
  touched_ = touched_ || UnitIndex != openedUnit_;
  RefreshUnitKeys();
}

void TDigitalKeyboardFrm::btCancelMouseDown() { CloseWith(ui::mrCancel); }

bool TDigitalKeyboardFrm::Untouched() const {
  return !touched_ && CommonEdit->Text() == openedText_ && UnitIndex == openedUnit_;
}

void TDigitalKeyboardFrm::btApplyMouseDown() {
  // A user who typed nothing set nothing: the value read at the opening is not written back over
  // what another client, or the program, put there since (the setting or what it counts from).
  // Keys the keypad does not take alone ("inf") leave the number as it opened, but were typed.
  if (strayKey_ != 0) {
    std::u32string key(1, strayKey_);
    strayKey_ = 0;
    ReportBadText(TranslateFormat("The keypad takes digits, a point and a sign: the key %1 was left out, so the number "
                                  "shown is not the one typed; nothing was set",
                                  {QString::fromStdU32String(key).toStdString()}));
    return;
  }
  if (Untouched()) {
    CloseWith(ui::mrOk);
    return;
  }
  // The number was typed against the basis shown: a basis changed since is shown first, and a
  // target that is gone is said to be gone.
  Follow();
  if (!basis_.Refusal.empty()) {
    QPointer<TDigitalKeyboardFrm> self(this);
    ReportBadText(basis_.Refusal);
    if (self) CloseWith(ui::mrCancel);
    return;
  }
  if (!changeNotice_.empty()) {
    const std::string notice = std::move(changeNotice_);
    changeNotice_.clear();
    ReportBadText(notice);
    return;
  }
  const std::string text = CommonEdit->Text();
  double x = 0.0;
  if (!TextValue(x)) return;
  // "-0" is zero to the caller.
  if (x == 0.0) x = 0.0;
  double value = TUnitReading{GetUnitMultiplier(UnitIndex), GetUnitMultiplier(CallerUnitIndex)}.InRow(x);
  // A value too large for its unit is no number either.
  if (!std::isfinite(value)) {
    ReportBadText(NotANumberText(text));
    return;
  }
  if (!InRange(value, x, text)) return;
  if (Setter) Setter(value);
  CloseWith(ui::mrOk);
}

bool TDigitalKeyboardFrm::InRange(double& value, double typed, const std::string& text) {
  const bool above = value > basis_.High && !NearlyAt(value, basis_.High);
  const bool below = value < basis_.Low && !NearlyAt(value, basis_.Low);
  const bool inGap = basis_.GapHigh > basis_.GapLow && value > basis_.GapLow && value < basis_.GapHigh &&
                     !NearlyAt(value, basis_.GapLow) && !NearlyAt(value, basis_.GapHigh);
  const bool fraction =
      Setter.target<TWholeSetter>() != nullptr && std::isfinite(value) && !NearlyAt(value, std::round(value));
  const bool offTheList = !basis_.Choices.empty() && std::none_of(basis_.Choices.begin(), basis_.Choices.end(),
                                                                  [value](double c) { return NearlyAt(value, c); });
  // A value the setter would round to its step; a typed value read in another unit lies off it
  // by a rounding of the product at most, which the tolerance takes in.
  const double steps = basis_.Step > 0 && std::isfinite(value) ? value / basis_.Step : 0.0;
  const bool offStep = basis_.Step > 0 && std::isfinite(value) &&
                       std::fabs(steps - std::round(steps)) > kReadingSlack * std::max(1e3, std::fabs(steps));
  if (!above && !below && !inGap && !fraction && !offTheList && !offStep) {
    // What the keypad counts as the bound, the whole number or the listed value is that value to
    // the setter too: no setter cuts 4.999...9 to 4 or judges an end at the gap's edge inside it.
    const bool gap = basis_.GapHigh > basis_.GapLow;
    for (const double at : {basis_.High, basis_.Low}) {
      if (NearlyAt(value, at)) value = at;
    }
    for (const double at : {basis_.GapLow, basis_.GapHigh}) {
      if (gap && NearlyAt(value, at)) value = at;
    }
    if (Setter.target<TWholeSetter>() != nullptr) value = std::round(value);
    for (const double c : basis_.Choices) {
      if (NearlyAt(value, c)) value = c;
    }
    return true;
  }
  // Said in the unit typed: "3000 GHz is above the highest, 14 GHz".
  const double to = GetUnitMultiplier(CallerUnitIndex) / GetUnitMultiplier(UnitIndex);
  // A value of the row named in the unit typed, with the digits that, typed back, Ok reads as it.
  const TUnitReading reading{GetUnitMultiplier(UnitIndex), GetUnitMultiplier(CallerUnitIndex)};
  const auto named = [&](double inRow) { return DecimalText(inRow * to, inRow, reading); };
  const std::string unit = GetUnitText(UnitIndex);
  const auto withUnit = [&unit](const std::string& number) { return unit.empty() ? number : number + " " + unit; };
  const std::string typedText = withUnit(std::isfinite(typed) ? std::string(TrimText(text)) : text);
  if (offStep && !above && !below) {
    const auto nearest = [&](double n) { return withUnit(named(n * basis_.Step)); };
    ReportBadText(TranslateFormat("%1 is not a step of %2: the nearest are %3 and %4; nothing was set",
                                  {typedText, StepText(basis_.Step), nearest(std::floor(steps)),
                                   nearest(std::ceil(steps))}));
    return false;
  }
  if (offTheList && !above && !below) {
    std::string list;
    for (const double c : basis_.Choices) list += (list.empty() ? "" : ", ") + withUnit(named(c));
    ReportBadText(TranslateFormat("%1 is none of the values this setting takes (%2): nothing was set", {typedText, list}));
    return false;
  }
  if (fraction && !above && !below) {
    ReportBadText(TranslateFormat("%1 is no whole number, which this setting takes only: nothing was set", {typedText}));
    return false;
  }
  if (inGap && !above && !below) {
    ReportBadText(TranslateFormat("%1 lies between %2 and %3, which this setting cannot take: nothing was set",
                                  {typedText, withUnit(named(basis_.GapLow)),
                                   withUnit(named(basis_.GapHigh))}));
    return false;
  }
  const std::string bound = withUnit(named(above ? basis_.High : basis_.Low));
  ReportBadText(above ? TranslateFormat("%1 is above the highest, %2: nothing was set", {typedText, bound})
                      : TranslateFormat("%1 is below the lowest, %2: nothing was set", {typedText, bound}));
  return false;
}

std::string TDigitalKeyboardFrm::StepText(double step) const {
  // In the unit typed where it reads there ("0.05 dBm", "0.005 ms"); a step too fine for it (1 Hz
  // beside GHz) in the largest unit it is a whole one of at least.
  const auto in = [this, step](int i) { return step * GetUnitMultiplier(CallerUnitIndex) / GetUnitMultiplier(i); };
  int shown = UnitIndex;
  if (in(shown) < 0.001 * (1 - 1e-9)) {
    for (int i = 0; i < GetUnitCount(); ++i) {
      shown = i;
      if (in(i) >= 1 - 1e-9) break;
    }
  }
  const std::string unit = GetUnitText(shown);
  const std::string number = StepNumber(in(shown));
  return unit.empty() ? number : number + " " + unit;
}

void TDigitalKeyboardFrm::CommonEditKeyPress(char32_t& key) {
  const char32_t c = key;
  if (c >= U'0' && c <= U'9') {
    key = 0;
    Digit(std::string(1, static_cast<char>(c)));
  } else if (c == U'.' || c == U',') {
    key = 0;
    Point();
  } else if (c == U'-') {
    key = 0;
    // Over the whole value, nothing typed yet, a typed minus begins a new negative number, as
    // a digit there begins a new number: a typist means "-0.3", not the value shown negated.
    // Once something is typed it is the "±" key.
    if (WhollySelected() && !CommonEdit->Text().empty()) {
      CommonEdit->SetText("-");
      CommonEdit->SetSelStart(1);
    } else {
      btMinusMouseDown();
    }
  } else if (c == U'+') {
    // A plus sign says what a number without a sign means already.
    key = 0;
  } else if (c == 8) {
    key = 0;
    BackSpace();
  } else if (c == 13) {
    key = 0;
    btApplyMouseDown();
  } else if (c == 27 || c == 3) {
    key = 0;
    btCancelMouseDown();
  } else if (!(EditShift & ui::ssCtrl)) {
    if (c >= 0x20 && c != 0x7f && strayKey_ == 0) strayKey_ = c;
    key = 0;
  }
}

bool TDigitalKeyboardFrm::focusNextPrevChild(bool) {
  if (!CommonEdit->Focused()) CommonEdit->SetFocus();
  return true;
}
