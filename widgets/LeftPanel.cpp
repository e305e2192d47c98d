/*
 * Defines the seven keys of the left soft-key column, Measurement through Print, each with its
 * picture resource, and hands them to the shared column.
 */
#include "widgets/LeftPanel.h"

#include "base/TranslationKey.h"

namespace {

const std::vector<TSoftKeyPanel::TKeyDef>& LeftKeys() {
  static const std::vector<TSoftKeyPanel::TKeyDef> keys = {
      {TranslationKey("Measurement"), "softkey_measurement.xpm"},
      {TranslationKey("Calibration"), "softkey_calibration.xpm"},
      {TranslationKey("Average"), "softkey_average.xpm"},
      {TranslationKey("Marker"), "softkey_marker.xpm"},
      {TranslationKey("Analysis"), "softkey_analysis.xpm"},
      {TranslationKey("Files"), "softkey_files.xpm"},
      {TranslationKey("Print"), "softkey_print.xpm"},
  };
  return keys;
}

}  // namespace

// Icons sit at each key's right end, and a drag to the right expands the column.
TLeftPanel::TLeftPanel(QWidget* parent) : TSoftKeyPanel(parent, LeftKeys(), false, true) {}
