#pragma once
// What the tests worked by real X input share: xdotool, run to its end.
#include <QProcess>
#include <QStringList>
#include <string>

namespace realinput {

// xdotool with these arguments, to its end; an empty text when it did well, else what failed.
inline std::string Xdotool(const QStringList& arguments) {
  QProcess p;
  p.start("xdotool", arguments);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    return "xdotool " + arguments.join(' ').toStdString() + " failed: " + p.readAllStandardError().toStdString();
  }
  return {};
}

}  // namespace realinput
