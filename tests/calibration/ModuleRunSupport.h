#pragma once
// Runs the electronic calibration module's automatic calibration or orientation to its end as
// the program's event loop would: the waiter in force (the tests' one moves the fake clock in
// its steps) runs the posted steps until the run's end closure has come. An exception of a step
// leaves the helper, as it leaves the step.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "calibration/ECal.h"
#include "instrument/PumpingWaiter.h"

namespace moduletest {

inline bool ToEnd(TECal& e, const std::function<void(std::function<void(bool)>)>& start) {
  auto result = std::make_shared<std::optional<bool>>();
  start([result](bool ok) { *result = ok; });
  if (!result->has_value()) TPumpingWaiter::get().Wait(120000, [result] { return result->has_value(); });
  if (!result->has_value()) e.CancelRun();
  return result->value_or(false);
}

inline bool RunAutoCal(TECal& e, bool system) {
  return ToEnd(e, [&e, system](std::function<void(bool)> done) { e.RunAutoCal(system, std::move(done)); });
}

inline bool AutoOrient(TECal& e) {
  return ToEnd(e, [&e](std::function<void(bool)> done) { e.AutoOrient(std::move(done)); });
}

}  // namespace moduletest
