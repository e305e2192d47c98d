// The start's messages and the link: a refused autosave and a refused kit file are said in boxes
// at the start, and while the first box stands (nobody presses Ok) the link is made and a
// client's sweep is measured.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "instrument/SweepWaits.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "shell/StateFileSample.h"
#include "ui/MessageBox.h"

using automation::ScpiTestClient;
using automation::TScpiServer;

namespace fs = std::filesystem;

namespace {

// The start's box as a user away from the screen leaves it: the first one stands while a client
// sends a line and waits for its reply; every box is kept.
class StandingBox : public ui::MessageBox {
 public:
  StandingBox() : previous_(ui::MessageBox::Install(this)) {}
  ~StandingBox() override { ui::MessageBox::Install(previous_); }
  StandingBox(const StandingBox&) = delete;
  StandingBox& operator=(const StandingBox&) = delete;

  int Ask(const std::string& text, const std::string&, Buttons, Icon) override {
    ADD_FAILURE() << "unexpected question: " << text;
    return 0;
  }
  void Show(const std::string& text) override {
    shown.push_back(text);
    if (shown.size() > 1) return;
    if (!server) server = std::make_unique<TScpiServer>();
    ScpiTestClient client(*server);
    reply = client.Query("INIT;*OPC?", 20000);
    connectedAtReply = ScannerModule != nullptr && ScannerModule->GetScanner().Connected;
    sweepsAtReply = TSweepWaits::Delivered();
  }

  std::unique_ptr<TScpiServer> server;  // goes in the program's stop
  std::vector<std::string> shown;
  std::optional<std::string> reply;
  bool connectedAtReply = false;
  uint64_t sweepsAtReply = 0;

 private:
  ui::MessageBox* previous_;
};

std::string KitPath(int number) {
  return platform::Paths::folder("CalKit") + "/CalKit" + (number < 10 ? "0" : "") + std::to_string(number) + ".dat";
}

class StartUpMessageHoldsNoLink : public ProgramRig {
 protected:
  void TearDown() override {
    ProgramRig::TearDown();
    std::error_code ec;
    for (const char* folder : {"State", "CalKit"}) fs::remove_all(fs::path(platform::Paths::dataRoot()) / folder, ec);
  }
};

TEST_F(StartUpMessageHoldsNoLink, AClientMeasuresWhileTheRefusalsAreSaid) {
  // An autosave cut short in the middle of a UTF-16 character, and a kit larger than a kit can be.
  platform::AtomicFile::write(TMainFrm::AutosavePath(), statefile::Sample(2, 2) + "x");
  std::string kit = "[CalKit]\r\nName=Huge\r\n";
  while (kit.size() < (2u << 20)) kit += "; " + std::string(1000, 'x') + "\r\n";
  platform::AtomicFile::write(KitPath(7), kit);

  StandingBox box;
  const uint64_t sweepsBefore = TSweepWaits::Delivered();
  QObject context;
  bool late = false;
  TProgramStart::AutomationStop = [&] { box.server.reset(); };
  TProgramStart::OnRunning = [&] {
    // Polled, not waited for: the start and its boxes run from the program's own loop.
    const auto started = std::chrono::steady_clock::now();
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, [&, poll, started] {
      late = std::chrono::steady_clock::now() - started > std::chrono::seconds(60);
      if (box.shown.size() < 2 && !late) return;
      poll->stop();
      TProgramStart::RequestClose();
    });
    poll->start(50);
  };
  EXPECT_EQ(RunWithSwitches({"DemoMode"}), 0);
  EXPECT_FALSE(late);

  ASSERT_EQ(box.shown.size(), 2u) << "the autosave's refusal, then the kit's";
  EXPECT_NE(box.shown[0].find("Autosave.cfg"), std::string::npos) << box.shown[0];
  EXPECT_NE(box.shown[1].find("CalKit07.dat"), std::string::npos) << box.shown[1];
  EXPECT_EQ(box.reply.value_or("no reply"), "1") << "the client's sweep waited for the link and was measured";
  EXPECT_TRUE(box.connectedAtReply);
  EXPECT_GT(box.sweepsAtReply, sweepsBefore);
}

}  // namespace
