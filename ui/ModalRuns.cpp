#include "ui/ModalRuns.h"

#include <vector>

namespace ui {

namespace {

struct TRun {
  unsigned long Id;
  QPointer<QWidget> Window;
};

std::vector<TRun>& Runs() {
  static std::vector<TRun> runs;
  return runs;
}

unsigned long& LastId() {
  static unsigned long id = 0;
  return id;
}

}  // namespace

ModalRuns::Scope::Scope(QWidget& window) : id_(++LastId()) { Runs().push_back({id_, &window}); }

ModalRuns::Scope::~Scope() {
  // Runs nest, so this is the last one but in a run that an exception unwound out of order.
  std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Id == id_) {
      runs.erase(std::next(it).base());
      return;
    }
  }
}

QWidget* ModalRuns::Innermost() {
  const std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Window) return it->Window.data();
  }
  return nullptr;
}

bool ModalRuns::Any() { return !Runs().empty(); }

}  // namespace ui
