/*
 * Keeps exceptions from unwinding through Qt. notify and Guard catch them and hand the message to
 * Report or HandleException, which shows it with OnException when that is set and with the message
 * box otherwise. When showing fails, the message goes to standard error. handling_ counts nested
 * showings so a failing display cannot recurse without end.
 */
#include "ui/Application.h"

#include <clocale>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "base/EAbort.h"
#include "model/Services.h"
#include "ui/KeyHandOver.h"
#include "ui/MessageBox.h"

namespace ui {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), keyHandOver_(std::make_unique<KeyHandOver>()) {
  // Qt has just called setlocale(LC_ALL, "") from the environment.
  std::setlocale(LC_NUMERIC, "C");
}

Application::~Application() = default;

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

Application& Application::ForTests() {
  if (Application* app = Instance()) return *app;
  // Instance gave null here, so a QCoreApplication of another class exists, and a second
  // application cannot be created beside it.
  if (QCoreApplication::instance()) throw std::logic_error("another kind of application is running");
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static storage: QApplication keeps argc and argv by reference, so they must outlive it, and
  // the application itself is never deleted.
  static int argc = 1;
  static char name[] = "tervan-tests";
  static char* argv[] = {name, nullptr};
  static Application* app = new Application(argc, argv);
  return *app;
}

void Application::SetTitle(const std::string& title) { setApplicationDisplayName(QString::fromStdString(title)); }

std::string Application::Title() const { return applicationDisplayName().toStdString(); }

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    HandleException(ReasonOf(e).OnScreen());
  } catch (...) {
    HandleException(TranslateText("Unknown exception"));
  }
  // Reached only after an exception was shown; the event counts as not handled and the loop goes
  // on.
  return false;
}

void Application::Report(const std::exception& e) { Report(ReasonOf(e).OnScreen()); }

void Application::ReportUnknown() { Report(TranslateText("Unknown exception")); }

void Application::Report(const std::string& message) {
  if (Application* app = Instance()) {
    app->HandleException(message);
    return;
  }
  try {
    MessageBox::Get().Show(message);
  } catch (...) {
    std::cerr << message << std::endl;
  }
}

void Application::HandleException(const std::string& message) {
  // handling_ rises with each nested call, as when showing a message throws into notify again.
  // Levels one to four show the message; the fifth writes to standard error only.
  if (handling_ >= 4) {
    // Messages keep failing while they are shown; nothing is left to show them with.
    std::cerr << message << std::endl;
    return;
  }
  ++handling_;
  try {
    if (OnException) {
      OnException(message);
    } else {
      MessageBox::Get().Show(message);
    }
  } catch (const std::exception& e) {
    std::cerr << message << " (" << e.what() << ")" << std::endl;
  } catch (...) {
    std::cerr << message << std::endl;
  }
  // Both catches swallow everything, so the counter always comes back down.
  --handling_;
}

bool Application::IsOffscreen() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace ui
