#include "base/MeasureUnits.h"

#include <cmath>
#include "base/NumberFormat.h"
#include "base/Numbers.h"

std::string FormatWithUnit(double& value, unsigned& unitIndex, const TMeasureUnits& units) {
  return FormatWithUnit(value, unitIndex, units, 1.0);
}

std::string FormatWithUnit(double& value, unsigned& unitIndex, const TMeasureUnits& units, double scale) {
  constexpr const char* kPattern = "###0.######";
  unitIndex = 0;
  if (units.empty()) {
    value *= scale;
    return FormatFloat(kPattern, value);
  }
  // Each unit's size in the value's own unit.
  const auto size = [&](size_t k) { return scale == 1.0 ? units[k].Multiplier : units[k].Multiplier / scale; };
  size_t i = 0;
  while (i < units.size()) {
    const double r = std::fabs(value / size(i));
    if (r > 1.0 || NearlyEqual(r, 1.0)) break;
    ++i;
  }
  if (i == units.size()) i = units.size() - 1;
  value /= size(i);
  unitIndex = static_cast<unsigned>(i);
  // The blank stays even when the unit has no text: callers line values up on it.
  return FormatFloat(kPattern, value) + ' ' + units[i].Text;
}
