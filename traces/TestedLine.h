#pragma once
// What the limit and ripple lines share: the trace they read (the owning trace's adapter by
// default, or whatever SetTraceLink installs), their change notice, and keeping their results
// current: tested while the trace's switch for the line is on, cleared otherwise.
#include "model/FObject.h"

class ILineTrace;

class TTestedLine : public TFObject {
 public:
  ~TTestedLine() override;

  // Replaces the trace the line reads (null: back to the owning trace's adapter).
  void SetTraceLink(ILineTrace* link);

  virtual void Test() = 0;
  virtual void ClearResults() = 0;
  // Tests again when the trace's switch for the line is on and its displayed points changed
  // since the last test: the sweep tests at its end, but a pass stopped part way, or points
  // that arrived since, are judged as soon as anything reads the results (a Fail stands with
  // the first measured point that fails).
  void MakeCurrent();
  // Tests when on, else clears the results.
  void TestOrClear(bool on);

 protected:
  explicit TTestedLine(TFObject* owner);

  // The trace the line reads, or null when it has none.
  ILineTrace* Link() const;
  // The trace's redraw-and-change notice, with the line as sender.
  void Notify();
  void TestAndNotify();
  // Tests when the trace's switch for this line is on, else clears the results.
  void Refresh();
  virtual bool TestSwitchOn(const ILineTrace& trace) const = 0;
  // Test notes the displayed points it judges.
  void NoteTested();

 private:
  unsigned long long testedVersion_ = 0;
  bool testedOnce_ = false;
  ILineTrace* link_ = nullptr;
  mutable ILineTrace* ownerLink_ = nullptr;
};
