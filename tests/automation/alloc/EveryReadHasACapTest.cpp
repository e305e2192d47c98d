// Reads that no kind of the program's files covers keep a cap too, counted by the global
// allocation functions of this test program: a client's copy of a huge file holds one piece of
// it at a time and leaves the window and the other clients served, and a huge settings file is
// not read at all, nor written over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>

#include "automation/AutomationStart.h"
#include "automation/CalcRig.h"
#include "automation/ScpiTestSteps.h"
#include "common/CountingAllocator.h"
#include "instrument/Device.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "ui/ScriptedMessageBox.h"

namespace every_read_has_a_cap {

using automation::ScpiTestClient;
using automation::TScpiServer;
namespace fs = std::filesystem;

constexpr int64_t kMB = int64_t{1} << 20;

// A file of `bytes` whose few written samples (at each offset) are all the data it holds on disk.
void Sparse(const fs::path& path, int64_t bytes, const std::vector<int64_t>& samples = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, bytes), 0) << path;
  for (const int64_t at : samples) {
    const std::string sample = "sample@" + std::to_string(at);
    ASSERT_EQ(::pwrite(fd, sample.data(), sample.size(), at), static_cast<ssize_t>(sample.size()));
  }
  ::close(fd);
}

// The bytes at offset, as many as n.
std::string BytesAt(const fs::path& path, int64_t at, size_t n) {
  std::string out(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = ::pread(fd, out.data(), n, at);
  ::close(fd);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

class EveryReadHasACap : public CalcRig {};

// The copy of a 2 GB file, while another client asks and the window has a turn to take.
TEST_F(EveryReadHasACap, ACopyOfAHugeFileHoldsAPieceAndServesTheOthers) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient copier(server);
    ScpiTestClient other(server);
    const std::string idn = other.Query("*IDN?").value_or("");
    ASSERT_FALSE(idn.empty());
    const fs::path root = platform::Paths::dataRoot();
    const int64_t size = 2048 * kMB;
    const std::vector<int64_t> samples = {0, 700 * kMB + 3, size - 64};
    Sparse(root / "huge.bin", size, samples);

    countalloc::Start();
    copier.Feed("MMEM:COPY \"huge.bin\",\"copy.bin\";*OPC?\n");
    // The window's turn and the other client's answer, each within a second of asking.
    const auto asked = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration windowTurn = std::chrono::hours(1);
    QTimer::singleShot(0, [&] { windowTurn = std::chrono::steady_clock::now() - asked; });
    const std::optional<std::string> answered = other.Query("*IDN?", 1000);
    const auto answeredAfter = std::chrono::steady_clock::now() - asked;
    std::optional<std::string> copied;
    ui::EventLoop::WaitUntil([&] { return (copied = copier.TakeLine()).has_value(); }, 120000);
    const int64_t held = countalloc::Stop();

    EXPECT_EQ(answered, idn) << "another client is answered within 1 s";
    EXPECT_LT(answeredAfter, std::chrono::seconds(1));
    EXPECT_LT(windowTurn, std::chrono::seconds(1)) << "the window has its turn within 1 s";
    EXPECT_EQ(copied, "1") << "the copy ended";
    EXPECT_EQ(copier.Query("SYST:ERR?"), scpisteps::kNone);
    EXPECT_LT(held, 8 * kMB) << "held at most, in bytes, copying " << size;
    ASSERT_EQ(fs::file_size(root / "copy.bin"), static_cast<uintmax_t>(size));
    for (const int64_t at : samples) {
      EXPECT_EQ(BytesAt(root / "copy.bin", at, 64), BytesAt(root / "huge.bin", at, 64)) << "at " << at;
    }
    EXPECT_EQ(BytesAt(root / "copy.bin", 1500 * kMB, 16), std::string(16, '\0'));
    fs::remove(root / "huge.bin");
    fs::remove(root / "copy.bin");
  });
}

// A copy of tens of megabytes of data goes a piece at a time: a client that asks once it has
// begun is answered before it ends.
TEST_F(EveryReadHasACap, ACopyGoesInPiecesBetweenOtherClientsLines) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient copier(server);
    ScpiTestClient other(server);
    const fs::path root = platform::Paths::dataRoot();
    std::string data(48 * kMB, '\0');
    for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>('a' + (i / 4096) % 26);
    {
      const int fd = ::open((root / "data.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
      ::close(fd);
    }
    const fs::path copy = root / "data copy.bin";
    copier.Feed("MMEM:COPY \"data.bin\",\"data copy.bin\";*OPC?\n");
    // The copy's first turn, then the other client asks.
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return copier.Unread() == 0; }, 5000));
    const std::optional<std::string> answered = other.Query("*IDN?", 5000);
    const bool copyUnderWay = !fs::exists(copy);
    std::optional<std::string> copied;
    ui::EventLoop::WaitUntil([&] { return (copied = copier.TakeLine()).has_value(); }, 60000);
    EXPECT_TRUE(answered.has_value());
    EXPECT_TRUE(copyUnderWay) << "the other client was answered only once the copy had ended";
    EXPECT_EQ(copied, "1");
    EXPECT_EQ(BytesAt(copy, 0, data.size()) == data, true) << "copied byte for byte";
    fs::remove(root / "data.bin");
    fs::remove(copy);
  });
}

// A disk that takes a fifth of a second for each piece's sync: the copy is still under way
// when the program ends, however slowly the test's own thread comes round.
void EveryReadCapSlowDisk() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// A program that ends while a copy is under way drops it: the destination stays as it was and
// no temporary file is left.
TEST_F(EveryReadHasACap, AnEndingProgramDropsTheCopy) {
  const fs::path root = platform::Paths::dataRoot();
  platform::AtomicFile::testHookCopyDiskWait = &EveryReadCapSlowDisk;
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient copier(server);
    std::string data(64 * kMB, 'x');
    {
      const int fd = ::open((root / "data.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
      ::close(fd);
    }
    {
      const int fd = ::open((root / "old.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "old", 3), 3);
      ::close(fd);
    }
    copier.Feed("MMEM:COPY \"data.bin\",\"old.bin\"\n");
    ui::EventLoop::WaitUntil([] { return false; }, 5);
  });
  // The worker stops within the piece it is on, and its temporary file goes with it.
  auto temporaryFiles = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root)) {
      if (platform::AtomicFile::isTemporaryName(entry.path().filename().string())) found.push_back(entry.path());
    }
    return found;
  };
  for (int i = 0; i < 200 && !temporaryFiles().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  platform::AtomicFile::testHookCopyDiskWait = nullptr;
  EXPECT_EQ(BytesAt(root / "old.bin", 0, 16), "old") << "a copy that did not end leaves its destination";
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>{});
  fs::remove(root / "data.bin");
  fs::remove(root / "old.bin");
}

// A settings file of a gigabyte: refused before a byte is read, named, the defaults in force,
// and never written over.
TEST_F(EveryReadHasACap, AHugeSettingsFileIsNotReadNorWrittenOver) {
  const fs::path file = platform::Paths::configFile();
  fs::create_directories(file.parent_path());
  Sparse(file, 1024 * kMB, {0});
  std::string message;
  int kit = 0;
  bool written = true;
  const int64_t held = countalloc::PeakDuring([&] {
    platform::SettingsStore store;
    message = store.loaded().message;
    kit = store.readInteger(platform::SettingsStore::kCalKitNumber, -7);
    written = store.writeInteger(platform::SettingsStore::kCalKitNumber, 3).ok;
  });
  EXPECT_LT(held, kMB) << "held, in bytes";
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_NE(message.find("default settings"), std::string::npos) << message;
  EXPECT_EQ(kit, -7);
  EXPECT_FALSE(written);
  EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(1024 * kMB)) << "the user's file as it was";
  EXPECT_EQ(BytesAt(file, 0, 8), "sample@0");
  fs::remove(file);
}

// The whole program started on that file: it starts at once on the defaults, the window says
// which file it did not read, and the file is as it was after the program has ended.
TEST_F(EveryReadHasACap, AProgramStartedOnAHugeSettingsFileSaysSoAndKeepsIt) {
  const fs::path file = platform::Paths::configFile();
  fs::create_directories(file.parent_path());
  Sparse(file, 1024 * kMB, {0});
  // The start only tells; a question would be a failure.
  ui::ScriptedMessageBox box([](const std::string& message) { ADD_FAILURE() << message; });
  InstallAutomation();
  std::vector<std::string> shown;
  int64_t held = 0;
  countalloc::Start();
  RunProgram([&](TScpiServer&) {
    held = countalloc::Stop();
    ui::EventLoop::WaitUntil([&] { return !box.Shown().empty(); }, 5000);
    shown = box.Shown();
    automation::AutomationShutdown();
  });
  countalloc::Stop();
  TProgramStart::AutomationStart = nullptr;

  EXPECT_LT(held, 256 * kMB) << "held at most, in bytes, starting";
  bool said = false;
  for (const std::string& text : shown) said = said || text.find(file.string()) != std::string::npos;
  EXPECT_TRUE(said) << "the window names the settings file it did not read";
  EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(1024 * kMB)) << "the user's file as it was";
  EXPECT_EQ(BytesAt(file, 0, 8), "sample@0");
  fs::remove(file);
}

}  // namespace every_read_has_a_cap
