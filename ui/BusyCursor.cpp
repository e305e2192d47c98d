/*
 * Maps the hook onto Qt's stack of application override cursors; each Show needs one Restore.
 */
#include "ui/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace ui {

void BusyCursor::Show() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void BusyCursor::Restore() { QApplication::restoreOverrideCursor(); }

}  // namespace ui
