/*
 * Keeps the runs in one process-wide vector. Scope pushes an entry when it is built and removes it
 * by id when it is destroyed. The queries walk the vector from the back and skip entries whose
 * QPointer has gone null.
 */
#include "ui/ModalRuns.h"

#include <vector>

namespace ui {

namespace {

// Id tells apart two scopes that list the same window.
struct TRun {
  unsigned long Id;
  QPointer<QWidget> Window;
  bool Modeless;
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

// Ids start at 1 and only grow, so each scope's id is unique.
ModalRuns::Scope::Scope(QWidget& window, bool modeless) : id_(++LastId()) {
  Runs().push_back({id_, &window, modeless});
}

ModalRuns::Scope::~Scope() {
  // Runs nest, so this is the last one but in a run that an exception unwound out of order.
  std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Id == id_) {
      // std::next(it).base() is the forward iterator to the same element that the reverse iterator
      // points at.
      runs.erase(std::next(it).base());
      return;
    }
  }
}

QWidget* ModalRuns::Innermost() {
  const std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    // A gone innermost window is skipped, so the next run outward answers.
    if (it->Window) return it->Window.data();
  }
  return nullptr;
}

std::vector<QWidget*> ModalRuns::Windows() {
  std::vector<QWidget*> windows;
  const std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Window) windows.push_back(it->Window.data());
  }
  return windows;
}

bool ModalRuns::InnermostIsModeless() {
  const std::vector<TRun>& runs = Runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Window) return it->Modeless;
  }
  return false;
}

// Any counts entries whose window has gone, whereas Innermost does not.
bool ModalRuns::Any() { return !Runs().empty(); }

}  // namespace ui
