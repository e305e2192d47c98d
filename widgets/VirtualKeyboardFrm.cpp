/*
 * An on-screen keyboard that edits a caller's string through CommonEdit. The constructor builds a
 * Latin panel and a Cyrillic panel from row tables. Each key carries its role and span as
 * properties, and its tag encodes row × 100 + column. Every key press goes through KeyPressed,
 * which acts on the edit line by role and returns the focus to the edit. Layout places each key
 * from its tag and span, and ShowLayout shows one panel at a time. Ok checks the typed text before
 * writing it to the referenced string; Cancel closes without writing.
 */
#include "widgets/VirtualKeyboardFrm.h"

#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "display/ViewProperties.h"
#include "model/Services.h"
#include "ui/Edit.h"
#include "ui/MessageBox.h"
#include "widgets/KeyGlyph.h"
#include "widgets/LbButton.h"

namespace {

// Dynamic property names, written in AddKey and read back in KeyPressed, btCapsMouseDown and
// Layout.
constexpr const char* kRoleProperty = "keyRole";
constexpr const char* kSpanProperty = "keySpan";

// One row of typing keys from column `first` on.
struct TRowKeys {
  // row counts from 0 at the top of the key panel; a key's column is first plus its index in
  // captions.
  int row;
  int first;
  std::vector<const char*> captions;
};

const std::vector<TRowKeys>& LatinRows() {
  // Row 4 starts at column 2 because Caps (tag 400, span 2) takes columns 0 and 1 there.
  static const std::vector<TRowKeys> rows = {
      {0, 0, {"!", "@", "#", "$", "%", "^", "&&", "*", "(", ")", "_", "-", "+", "="}},
      {1, 0, {"~", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "\\"}},
      {2, 0, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "{", "}"}},
      {3, 0, {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", ":", "\"", "'", "/"}},
      {4, 2, {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "<", ">", "?"}},
  };
  return rows;
}

const std::vector<TRowKeys>& CyrillicRows() {
  static const std::vector<TRowKeys> rows = {
      {0, 0, {"!", "\"", "\u2116", ";", "%", ":", "?", "*", "(", ")", "_", "-", "+", "="}},
      {1, 0, {"\u0401", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "\\"}},
      {2, 0, {"\u0419", "\u0426", "\u0423", "\u041A", "\u0415", "\u041D", "\u0413", "\u0428", "\u0429", "\u0417",
              "\u0425", "\u042A", "{", "}"}},
      {3, 0, {"\u0424", "\u042B", "\u0412", "\u0410", "\u041F", "\u0420", "\u041E", "\u041B", "\u0414", "\u0416",
              "\u042D", "\"", "'", "/"}},
      {4, 2, {"\u042F", "\u0427", "\u0421", "\u041C", "\u0418", "\u0422", "\u042C", "\u0411", "\u042E", ",", ".",
              "?"}},
  };
  return rows;
}

// The text a key types: its caption, "&&" standing for one "&".
std::string TypedText(const std::string& caption) { return caption == "&&" ? "&" : caption; }

}  // namespace

TVirtualKeyboardFrm::TVirtualKeyboardFrm(QWidget* owner, std::string& text, char32_t firstChar)
    : TTouchForm(owner), TextRef(text), firstChar_(firstChar) {
  SetName("VirtualKeyboardFrm");
  SetRefocusOwner(true);
  // A press on a key must leave the focus, and so the selection, in the text: the form takes
  // the focus only by the keyboard.
  setFocusPolicy(Qt::TabFocus);
  CommonEdit = new ui::Edit(this);
  CommonEdit->SetName("CommonEdit");
  CommonEdit->SetText(text);
  // Enter (13) and Escape (27) in the edit act as Ok and Cancel; the key is zeroed so the edit
  // does nothing more with it.
  CommonEdit->OnKeyPress = [this](ui::Control&, char32_t& key) {
    if (key == 13) {
      key = 0;
      btApplyMouseDown();
    } else if (key == 27) {
      key = 0;
      btCancelMouseDown();
    }
  };
  pnEn = new ui::Panel(this);
  pnEn->SetName("pnEn");
  pnEn->SetColor(kFormColor);
  pnRu = new ui::Panel(this);
  pnRu->SetName("pnRu");
  pnRu->SetColor(kFormColor);
  // Both layouts are built once. Layout then places the keys on both panels, and ShowLayout
  // decides which panel is visible.
  BuildLayout(pnEn, false);
  BuildLayout(pnRu, true);
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btCancel->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btCancelMouseDown(); };
  btApply = MakeButton(this, "btApply", TranslateText("Ok"));
  btApply->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btApplyMouseDown(); };
  OnShow = [this](ui::Control&) { FormShow(); };
  Layout();
}

TVirtualKeyboardFrm::~TVirtualKeyboardFrm() = default;

TLbButton* TVirtualKeyboardFrm::AddKey(ui::Panel* panel, bool cyrillic, int tag, const std::string& caption,
                                       TRole role, int span) {
  // Names are btEn or btRu plus the tag. Tags are unique within each panel, which KeyAt relies on.
  // Word wrap is off so that captions such as "Caps" stay on one line.
  TLbButton* key = MakeKey(panel, std::string(cyrillic ? "btRu" : "btEn") + std::to_string(tag), caption);
  key->SetWordWrap(false);
  key->SetTag(tag);
  key->setProperty(kRoleProperty, static_cast<int>(role));
  key->setProperty(kSpanProperty, span);
  key->OnMouseDown = [this](ui::Control& s, ui::MouseButton, ui::ShiftState, int, int) {
    KeyPressed(static_cast<TLbButton&>(s));
  };
  // The release also returns the focus to the edit.
  key->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { CommonEdit->SetFocus(); };
  return key;
}

void TVirtualKeyboardFrm::BuildLayout(ui::Panel* panel, bool cyrillic) {
  for (const TRowKeys& row : cyrillic ? CyrillicRows() : LatinRows()) {
    for (size_t i = 0; i < row.captions.size(); ++i) {
      // Example: "Q" is row 2, first 0, index 0, giving tag 200. "Z" is row 4, first 2, index 0,
      // giving tag 402.
      AddKey(panel, cyrillic, row.row * 100 + row.first + static_cast<int>(i), row.captions[i], TRole::Type, 1);
    }
  }
  AddKey(panel, cyrillic, 14, "", TRole::BackSpace, 1)->SetGlyph(KeyGlyph(TKeyGlyph::BackSpace));
  // Span 2 fills columns 12 and 13 of row 1, after its twelve typing keys; BackSpace (14) fills
  // column 14 of row 0.
  AddKey(panel, cyrillic, 112, "Del", TRole::Del, 2);
  AddKey(panel, cyrillic, 400, "Caps", TRole::Caps, 2);
  AddKey(panel, cyrillic, 500, cyrillic ? "Ru" : "En", TRole::Layout, 2);
  AddKey(panel, cyrillic, 503, " ", TRole::Type, 7);
  AddKey(panel, cyrillic, 512, "", TRole::Left, 1)->SetGlyph(KeyGlyph(TKeyGlyph::Left));
  TLbButton* right = AddKey(panel, cyrillic, 513, "", TRole::Right, 1);
  right->SetGlyph(KeyGlyph(TKeyGlyph::Right));
  right->SetLayout(TLbButtonLayout::blGlyphRight);
}

TLbButton* TVirtualKeyboardFrm::KeyAt(bool cyrillic, int tag) const {
  // Searches only the panel of the requested layout; returns null when no key there has that tag.
  for (TLbButton* key : (cyrillic ? pnRu : pnEn)->findChildren<TLbButton*>()) {
    if (key->Tag() == tag) return key;
  }
  return nullptr;
}

void TVirtualKeyboardFrm::KeyPressed(TLbButton& key) {
  QLineEdit& line = CommonEdit->LineEdit();
  switch (static_cast<TRole>(key.property(kRoleProperty).toInt())) {
    // QLineEdit::insert replaces any selected text, so a key typed over a selection replaces it.
    case TRole::Type: line.insert(QString::fromStdString(TypedText(key.Caption()))); break;
    case TRole::BackSpace: line.backspace(); break;
    case TRole::Del: line.del(); break;
    case TRole::Left: line.cursorBackward(false, 1); break;
    case TRole::Right: line.cursorForward(false, 1); break;
    case TRole::Caps: btCapsMouseDown(); break;
    case TRole::Layout: ShowLayout(!cyrillicFront_); break;
  }
  // The focus goes back to the edit after every role, so the cursor and selection stay where the
  // key left them.
  CommonEdit->SetFocus();
}

void TVirtualKeyboardFrm::btCapsMouseDown() {
  // Changes the captions of every typing key on both panels. Typed text is read from the caption,
  // so later letters follow the new case. Non-letter captions stay as they are.
  LowerCaseKeys = !LowerCaseKeys;
  for (ui::Panel* panel : {pnEn, pnRu}) {
    for (TLbButton* key : panel->findChildren<TLbButton*>()) {
      if (static_cast<TRole>(key->property(kRoleProperty).toInt()) != TRole::Type) continue;
      const QString caption = QString::fromStdString(key->Caption());
      key->SetCaption((LowerCaseKeys ? caption.toLower() : caption.toUpper()).toStdString());
    }
  }
}

void TVirtualKeyboardFrm::ShowLayout(bool cyrillic) {
  cyrillicFront_ = cyrillic;
  pnEn->SetVisible(!cyrillic);
  pnRu->SetVisible(cyrillic);
  (cyrillic ? pnRu : pnEn)->BringToFront();
}

void TVirtualKeyboardFrm::btApplyMouseDown() {
  // Every text typed here (a name, a caption, a file name) may become a value of a file written
  // line by line: one pasted with a line break is refused, and one such a line cannot keep as
  // written where the caller keeps it so (a blank at an end, more than the file takes); the
  // keyboard stays open with it.
  const std::string typed = CommonEdit->Text();
  // With KeptInALine, the full line check applies with MaxBytes; otherwise only a line break is
  // refused. A refusal leaves TextRef unchanged and the keyboard open.
  const TReason why = KeptInALine ? LineTextRefusal(typed, MaxBytes) : HoldsLineBreak(typed) ? LineBreakRefusal() : TReason{};
  if (!why.empty()) {
    ui::MessageBox::Get().Show(why.OnScreen());
    return;
  }
  // TextRef is written only here, so Cancel and Escape leave the caller's string as it was.
  TextRef = typed;
  CloseWith(ui::mrOk);
}

void TVirtualKeyboardFrm::btCancelMouseDown() { CloseWith(ui::mrCancel); }

void TVirtualKeyboardFrm::Layout() {
  ApplyButtonFont();
  const int f = ViewProperties->FieldHeight;
  const int m = ViewProperties->Margin;
  // Fifteen columns of width f, with m before each and after the last, plus 1 on each side for the
  // panel inset. Example: f 40 and m 4 give 600 + 64 + 2 = 666.
  const int width = 15 * f + 16 * m + 2;
  SetClientSize(width, 8 * f + 9 * m + 2);
  CommonEdit->SetBoundsRect(ui::Rect(m, m, width - m, m + f));
  // Centres the text height vertically. Example: f 40 and an "H" height of 16 give a margin of 12;
  // the margin is at least 1.
  CommonEdit->SetTextMargin(std::max(1, (f - ButtonTextHeight("H")) / 2));
  for (ui::Panel* panel : {pnEn, pnRu}) {
    panel->SetBoundsRect(ui::Rect(1, f + m + 1, width - 1, 7 * f + 8 * m));
    for (TLbButton* key : panel->findChildren<TLbButton*>()) {
      const int t = key->Tag();
      const int span = key->property(kSpanProperty).toInt();
      key->SetBounds(m + (t % 100) * (f + m), m + (t / 100) * (f + m), span * f + (span - 1) * m, f);
    }
  }
  // The Latin panel is in front after each layout.
  ShowLayout(false);
  // Each button gets half of the width inside the margins, inset by f at both ends. Example: width
  // 666 and m 4 give h = 327, so Cancel runs from 44 to 291.
  const int h = (width - 3 * m) / 2;
  btCancel->SetBoundsRect(ui::Rect(f + m, 7 * f + 8 * m, h + m - f, 8 * f + 8 * m));
  btApply->SetBoundsRect(ui::Rect(f + 2 * m + h, 7 * f + 8 * m, 2 * h + 2 * m - f, 8 * f + 8 * m));
}

void TVirtualKeyboardFrm::FormShow() {
  CommonEdit->SetFocus();
  CommonEdit->SelectAll();
  if (firstChar_ != 0) {
    // Because of SelectAll, the first character replaces the whole text. It is cleared so that a
    // later show does not insert it again.
    CommonEdit->LineEdit().insert(QString::fromUcs4(&firstChar_, 1));
    firstChar_ = 0;
  }
}

// Tab and Shift+Tab never take the focus away from the edit; returning true marks the move as
// handled.
bool TVirtualKeyboardFrm::focusNextPrevChild(bool) {
  if (!CommonEdit->Focused()) CommonEdit->SetFocus();
  return true;
}
