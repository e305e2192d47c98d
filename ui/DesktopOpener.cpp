/*
 * Opens a local file with its desktop program, or hands the path to OpenWithDesktopHook when one
 * is set.
 */
#include "ui/DesktopOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace ui {

std::function<bool(const std::string& path)> OpenWithDesktopHook;

bool OpenWithDesktop(const std::string& path) {
  if (OpenWithDesktopHook)
    return OpenWithDesktopHook(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace ui
