#include "ui/QtMessageBox.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <optional>

#include "ui/Form.h"
#include "ui/ModalRuns.h"
#include "ui/WaitBox.h"

namespace ui {

namespace {

QString TitleOr(const std::string& caption) {
  if (!caption.empty()) return QString::fromStdString(caption);
  return QApplication::applicationDisplayName();
}

// The text with a break opportunity (a zero-width space) after each path separator or
// punctuation mark of a long word, and every so many characters of a long stretch without one:
// a long file name otherwise cannot wrap and stretches the box past the screen.
QString Wrappable(const QString& text) {
  constexpr int kLongWord = 24, kPiece = 16;
  constexpr QChar kBreak(0x200B);
  const auto breaksAfter = [](QChar c) { return c == u'/' || c == u'\\' || c == u'_' || c == u'-' || c == u'.'; };
  QString out;
  out.reserve(text.size() + text.size() / kPiece + 8);
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i].isSpace()) {
      out += text[i++];
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end - i <= kLongWord) {
      out += text.mid(i, end - i);
    } else {
      int since = 0;
      for (qsizetype k = i; k < end; ++k) {
        out += text[k];
        ++since;
        if (text[k].isHighSurrogate()) continue;  // never inside a pair
        if (k + 1 < end && (breaksAfter(text[k]) || since >= kPiece)) {
          out += kBreak;
          since = 0;
        }
      }
    }
    i = end;
  }
  return out;
}

void SetUp(QMessageBox& box, const std::string& text, const std::string& caption) {
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setWindowTitle(TitleOr(caption));
  // Plain text: a file name may hold what rich text would take for markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(Wrappable(QString::fromStdString(text)));
}

// A posted box takes every key while it shows, as the box of a modal run would.
class TPostedBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (!listed_) listed_.emplace(*this, true);
  }
  void hideEvent(QHideEvent* event) override {
    listed_.reset();
    QMessageBox::hideEvent(event);
  }

 private:
  std::optional<ModalRuns::Scope> listed_;
};

struct TPosted {
  std::string Text;
  QPointer<QWidget> Owner;
  bool Owned = false;
};

std::deque<TPosted>& PostedQueue() {
  static std::deque<TPosted> queue;
  return queue;
}

// Held as a plain widget: the box's own destructor says it is going (`destroyed`) when it is a
// message box no longer, and a pointer of the box's type may not be taken to it then.
QPointer<QWidget>& PostedOpen() {
  static QPointer<QWidget> open;
  return open;
}

void OpenNextPosted();

// The next one opens from the loop, once the closed box has gone its way; a box that went
// after the next one opened has nothing left to say.
void PostedClosed(const QObject* box) {
  if (PostedOpen() && PostedOpen().data() != box) return;
  PostedOpen() = nullptr;
  QTimer::singleShot(0, qApp, [] { OpenNextPosted(); });
}

void OpenNextPosted() {
  std::deque<TPosted>& queue = PostedQueue();
  while (!PostedOpen() && !queue.empty()) {
    TPosted next = std::move(queue.front());
    queue.pop_front();
    // Its window has gone, and the occasion with it.
    if (next.Owned && !next.Owner) continue;
    auto* box = new TPostedBox(next.Owner.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    SetUp(*box, next.Text, std::string());
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(next.Owner ? Qt::WindowModal : Qt::NonModal);
    const QObject* const key = box;
    QObject::connect(box, &QDialog::finished, qApp, [key] { PostedClosed(key); });
    QObject::connect(box, &QObject::destroyed, qApp, [key] { PostedClosed(key); });
    PostedOpen() = box;
    box->show();
  }
}

}  // namespace

void QtMessageBox::Post(const std::string& text) {
  QWidget* owner = Form::MainForm();
  PostedQueue().push_back({text, owner, owner != nullptr});
  OpenNextPosted();
}

int QtMessageBox::Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  QMessageBox box;
  SetUp(box, text, caption);
  switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
  }
  QMessageBox::StandardButtons set;
  switch (buttons) {
    case Buttons::Ok: set = QMessageBox::Ok; break;
    case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case Buttons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
  }
  box.setStandardButtons(set);
  // An answer given while a wait nested in the box's run holds it up keeps the other windows
  // blocked until the asker has acted on it, as for our own forms.
  const int waitsAtStart = WaitBox::WaitsAtRunStart();
  // Released however the run ends: a hold left counted would keep the box up for good.
  struct THold {
    bool Held = false;
    ~THold() {
      if (Held) WaitBox::Release();
    }
  } hold;
  QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                   [&] { hold.Held = hold.Held || WaitBox::HoldFor(box, waitsAtStart); });
  const int answer = [&] {
    ModalRuns::Scope listed(box);
    return box.exec();
  }();
  switch (answer) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    default: break;
  }
  // Closed by the window's close box: what Escape would have answered.
  if (set.testFlag(QMessageBox::Cancel)) return 2;
  if (set.testFlag(QMessageBox::No)) return 7;
  if (set.testFlag(QMessageBox::Abort)) return 3;
  return 1;
}

void QtMessageBox::Show(const std::string& text) { Ask(text, std::string(), Buttons::Ok); }

}  // namespace ui
