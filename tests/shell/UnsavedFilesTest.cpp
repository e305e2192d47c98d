// The files an end could not write (a full disk under a SIGTERM: tests/shell/full_disk_at_end.sh
// runs that end) are named again by the next start, in its window, in the user's language, and
// only once.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "model/RunMode.h"
#include "platform/SettingsStore.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "shell/UnsavedFiles.h"
#include "ui/Application.h"
#include "ui/ScriptedMessageBox.h"

namespace {

class FullDiskAtTheEndNeitherHoldsNorHides : public ::testing::Test {
 protected:
  void SetUp() override { ui::Application::ForTests(); }
  void TearDown() override {
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
    (void)TUnsavedFiles::TakeKept();
  }

  // One run of the program with these switches, closed once its windows are made; the texts of
  // its boxes.
  static std::vector<std::string> RunOnce(const std::vector<std::string>& switches) {
    ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
    QObject context;
    const auto started = std::chrono::steady_clock::now();
    TProgramStart::OnRunning = [&] {
      auto* poll = new QTimer(&context);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(20);
        if (!late && (MainFrm == nullptr || MainFrm->GetActiveView() == nullptr)) return;
        poll->stop();
        EXPECT_FALSE(late) << "the program did not make its windows";
        QTimer::singleShot(200, &context, [] {
          if (MainFrm != nullptr && !MainFrm->IsShutDown()) MainFrm->Close();
        });
      });
      poll->start(10);
    };
    EXPECT_EQ(RunWithSwitches(switches), 0);
    TProgramStart::OnRunning = nullptr;
    return boxes.Shown();
  }
};

TEST_F(FullDiskAtTheEndNeitherHoldsNorHides, TheNextStartNamesTheFilesNotWritten) {
  struct TCase {
    std::vector<std::string> switches;
    const char* heading;
  };
  const TCase cases[] = {
      {{"DemoMode"}, "Эти файлы не были записаны при последнем завершении программы:"},
      {{"DemoMode", "English"}, "These files were not written when the program last ended:"},
  };
  const std::vector<std::string> names = {"/data/State/Autosave.cfg", "/data/CalKit/CalKit03.dat"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.switches.back());
    // As an end that could not write them leaves them.
    for (const std::string& name : names) TUnsavedFiles::Add(name, TReason{"No space left on device", {}});
    TUnsavedFiles::Keep();
    EXPECT_TRUE(TUnsavedFiles::Pending().empty());

    std::string said;
    for (const std::string& text : RunOnce(c.switches)) {
      if (text.find(c.heading) != std::string::npos) said = text;
    }
    ASSERT_FALSE(said.empty()) << "the start did not name the files";
    for (const std::string& name : names) EXPECT_NE(said.find(name), std::string::npos) << said;

    // Said once: the next start has nothing to say of them.
    for (const std::string& text : RunOnce(c.switches)) {
      for (const std::string& name : names) EXPECT_EQ(text.find(name), std::string::npos) << text;
    }
    platform::SettingsStore store;
    EXPECT_FALSE(store.contains(std::string(TUnsavedFiles::kKeyPrefix) + "1"));
  }
}

}  // namespace
