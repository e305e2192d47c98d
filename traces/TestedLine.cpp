/*
 * Resolves the trace a tested line reads and records when it was last tested. An explicitly
 * installed link takes precedence; otherwise an adapter for the owner is built on first use, kept,
 * and deleted with the line. Test implementations call NoteTested to store the trace's data
 * version, which MakeCurrent compares before it tests again.
 */
#include "traces/TestedLine.h"

#include "traces/LineTrace.h"

TTestedLine::TTestedLine(TFObject* owner) : TFObject(owner) {}

TTestedLine::~TTestedLine() { delete ownerLink_; }

void TTestedLine::SetTraceLink(ILineTrace* link) { link_ = link; }

ILineTrace* TTestedLine::Link() const {
  if (link_ != nullptr) return link_;
  if (ownerLink_ == nullptr) ownerLink_ = MakeOwnerLineTrace(GetOwner());
  return ownerLink_;
}

void TTestedLine::Notify() {
  if (ILineTrace* t = Link()) t->LineChanged(this);
}

void TTestedLine::TestAndNotify() {
  Test();
  Notify();
}

void TTestedLine::TestOrClear(bool on) {
  if (on) {
    Test();
  } else {
    ClearResults();
  }
}

void TTestedLine::NoteTested() {
  const ILineTrace* t = Link();
  testedVersion_ = t != nullptr ? t->DataVersion() : 0;
  testedOnce_ = true;
}

void TTestedLine::MakeCurrent() {
  const ILineTrace* t = Link();
  if (t == nullptr || !TestSwitchOn(*t)) return;
  // Both conditions are needed: before any test the stored version is 0, which could equal a fresh
  // trace's version and wrongly skip the first test.
  if (testedOnce_ && t->DataVersion() == testedVersion_) return;
  Test();
}

void TTestedLine::Refresh() {
  const ILineTrace* t = Link();
  TestOrClear(t != nullptr && TestSwitchOn(*t));
}
