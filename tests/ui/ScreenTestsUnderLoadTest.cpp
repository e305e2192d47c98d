// The virtual X display of the screen tests (tests/xvfb_run.sh) with the processors busy: a
// screen test runs the program several times in one process, and each run connects to the
// server again the moment the one before has gone. CTest runs it on that display with the real
// platform (TERVAN_DEMO_RUN names it); elsewhere it is skipped. The whole screen-test suite under
// load, round after round, is tools/screen_tests_under_load.sh.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/TestDriver.h"

namespace {

// Threads that keep processors busy at a lower priority, as a build beside the tests does.
class BusyProcessors {
 public:
  explicit BusyProcessors(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        unsigned long spins = 0;
        while (!stop_.load(std::memory_order_relaxed)) ++spins;
        sink_.fetch_add(spins, std::memory_order_relaxed);
      });
    }
  }
  ~BusyProcessors() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sink_{0};
  std::vector<std::thread> threads_;
};

// Whether the window is shown on the server within the bound that only ends a hung test.
bool Exposed(QWidget& w) {
  QElapsedTimer waited;
  waited.start();
  while (!(w.windowHandle() && w.windowHandle()->isExposed()) && waited.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return w.windowHandle() && w.windowHandle()->isExposed();
}

// Whether a client connects, is answered and goes; the connection's error code otherwise.
int ConnectAndGo() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  int error = xcb_connection_has_error(c);
  if (error == 0) {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    if (!reply) error = xcb_connection_has_error(c);
  }
  xcb_disconnect(c);
  return error;
}

}  // namespace

// Clients that come and go one after another, each the only one: the server takes every one.
TEST(ScreenTestsUnderLoad, EachClientConnectsTheMomentTheOneBeforeHasGone) {
  if (std::getenv("TERVAN_DEMO_RUN") == nullptr) GTEST_SKIP() << "runs on a virtual X display through its own CTest entry";
  BusyProcessors load(std::max(2u, std::thread::hardware_concurrency() / 2));
  int refused = 0;
  int lastError = 0;
  for (int client = 0; client < 100; ++client) {
    if (const int error = ConnectAndGo()) {
      ++refused;
      lastError = error;
    }
  }
  EXPECT_EQ(refused, 0) << "of 100 clients; the last error " << lastError;
}

// The program's own start, again and again in one process. A connection the server drops ends
// the process in Qt's platform start ("could not connect to display"): the test fails so too.
TEST(ScreenTestsUnderLoad, TheProgramStartsAgainAndAgainOnOneDisplay) {
  const char* platformName = std::getenv("TERVAN_DEMO_RUN");
  if (platformName == nullptr) GTEST_SKIP() << "runs on a virtual X display through its own CTest entry";
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on " << platformName;
  qputenv("QT_QPA_PLATFORM", platformName);

  BusyProcessors load(std::max(2u, std::thread::hardware_concurrency() / 2));
  for (int run = 0; run < 10; ++run) {
    int argc = 1;
    char name[] = "tervan";
    char* argv[] = {name, nullptr};
    ui::Application app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), platformName);
    QWidget window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(Exposed(window)) << "run " << run << ": the window was not shown";
  }
}

// On a loaded server, a dialog that opens and closes over a window can leave the widgets without
// an active window while the platform's focus stays on that window, and no change of focus comes
// again. A press on the window still reaches it, as a person's click would.
TEST(ScreenTestsUnderLoad, APressReachesTheWindowThatKeptThePlatformsFocus) {
  const char* platformName = std::getenv("TERVAN_DEMO_RUN");
  if (platformName == nullptr) GTEST_SKIP() << "runs on a virtual X display through its own CTest entry";
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on " << platformName;
  qputenv("QT_QPA_PLATFORM", platformName);
  int argc = 1;
  char name[] = "tervan";
  char* argv[] = {name, nullptr};
  ui::Application app(argc, argv);
  ui::TestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });

  ui::Form form;
  form.SetBounds(0, 0, 200, 100);
  auto* ok = new ui::Button(&form);
  ok->SetName("btOk");
  ok->SetModalResult(ui::mrOk);
  ok->SetBounds(10, 10, 80, 25);
  driver.OnNextModal([&](ui::Form& f) {
    ASSERT_TRUE(Exposed(f));
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::focusWindow() != f.windowHandle() && waited.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(QGuiApplication::focusWindow(), f.windowHandle());
    // The widgets' side of that state; the platform's focus stays where it is.
    QApplication::setActiveWindow(nullptr);
    driver.Click(driver.Get<ui::Button>("btOk", &f));
  });
  EXPECT_EQ(form.ShowModal(), ui::mrOk);
}
