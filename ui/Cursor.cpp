/*
 * Maps each Cursor value to a Qt cursor shape; Default and Arrow both fall through to the arrow
 * after the switch.
 */
#include "ui/Cursor.h"

namespace ui {

Qt::CursorShape ToQtCursor(Cursor cursor) {
  switch (cursor) {
    case Cursor::HandPoint: return Qt::PointingHandCursor;
    case Cursor::SizeWE: return Qt::SizeHorCursor;
    case Cursor::SizeNS: return Qt::SizeVerCursor;
    case Cursor::VSplit: return Qt::SplitVCursor;
    case Cursor::HSplit: return Qt::SplitHCursor;
    case Cursor::HourGlass: return Qt::WaitCursor;
    // These two break out of the switch and reach the arrow return below.
    case Cursor::Default:
    case Cursor::Arrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace ui
