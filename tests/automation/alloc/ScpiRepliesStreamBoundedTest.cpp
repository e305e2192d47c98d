// What a line of many large replies costs the program in memory, counted by the global allocation
// functions of this test program: its replies go to the client as they are made, and while the
// client is slow to read them the line waits instead of keeping them; another client is served
// meanwhile.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "automation/CalcRig.h"
#include "automation/ScpiTestSteps.h"
#include "common/CountingAllocator.h"
#include "instrument/Device.h"

namespace {

using automation::ScpiTestClient;
using automation::TScpiServer;

class ScpiRepliesStreamBounded : public CalcRig {};

// Reads from fd and compares every byte with the reply expected: count times the unit, then the
// tail. Allocates nothing while it reads.
struct TStreamCheck {
  const std::string* Unit = nullptr;
  const std::string* Tail = nullptr;
  size_t Count = 0;
  std::atomic<size_t> Received{0};
  std::atomic<bool> Done{false};
  size_t FirstWrong = SIZE_MAX;

  size_t Total() const { return Unit->size() * Count + Tail->size(); }
  // The expected bytes from at on, as far as one piece reaches.
  std::string_view ExpectedFrom(size_t at) const {
    const size_t body = Unit->size() * Count;
    if (at < body) return std::string_view(*Unit).substr(at % Unit->size());
    if (at < Total()) return std::string_view(*Tail).substr(at - body);
    return {};
  }
  void Read(int fd) {
    static char chunk[1 << 16];
    size_t at = 0;
    const size_t total = Total();
    while (at < total) {
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      for (size_t k = 0; k < static_cast<size_t>(got);) {
        const std::string_view expected = ExpectedFrom(at);
        const size_t n = std::min(expected.size(), static_cast<size_t>(got) - k);
        if (FirstWrong == SIZE_MAX && (n == 0 || std::memcmp(chunk + k, expected.data(), n) != 0)) FirstWrong = at;
        if (n == 0) break;
        k += n;
        at += n;
      }
      Received = at;
    }
    Done = true;
  }
};

TEST_F(ScpiRepliesStreamBounded, ALineOfArrayQueriesSendsItsRepliesAsTheyAreMade) {
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    ScpiTestClient other(server);
    // The sweep held at 1,601 points of values with long texts: every SDAT? answers the same.
    Hold(other);
    Grid(1601, 100, 1100);
    TMeasurement& t = Active();
    for (size_t i = 0; i < t.TimeData.size(); ++i) {
      t.TimeData[i] = {0.3 * std::cos(1e-3 * static_cast<double>(i)), -0.3 * std::sin(1e-3 * static_cast<double>(i))};
    }
    const std::string sdat = other.Query(":CALC1:SEL:DATA:SDAT?").value_or("");
    ASSERT_EQ(std::count(sdat.begin(), sdat.end(), ','), 2 * 1601 - 1);
    const std::string idn = ::Device->GetIdentification();

    constexpr size_t kQueries = 8000;
    std::string line;
    for (size_t i = 0; i < kQueries; ++i) line += ":CALC1:SEL:DATA:SDAT?;";
    line += "*IDN?\n";
    const std::string unit = sdat + ";";
    const std::string tail = idn + "\n";
    TStreamCheck check;
    check.Unit = &unit;
    check.Tail = &tail;
    check.Count = kQueries;
    const int fd = scpisteps::ConnectLoopback(server.Port(), 60);
    ASSERT_GE(fd, 0);

    countalloc::Start();
    std::thread reader([&] {
      for (size_t sent = 0; sent < line.size();) {
        const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      // A client slow to start reading: the line runs on until its unsent replies reach the bound.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      check.Read(fd);
    });
    ui::EventLoop::WaitUntil([] { return false; }, 200);
    const std::optional<std::string> answered = other.Query("*IDN?", 1000);
    const bool lineUnderWay = !check.Done;
    ui::EventLoop::WaitUntil([&] { return check.Done.load(); }, 120000);
    const int64_t held = countalloc::Stop();
    reader.join();
    close(fd);

    EXPECT_EQ(answered, idn) << "another client is answered within 1 s";
    EXPECT_TRUE(lineUnderWay);
    EXPECT_EQ(check.Received.load(), check.Total()) << "every reply arrived";
    EXPECT_EQ(check.FirstWrong, SIZE_MAX) << "each reply as expected, in order";
    const int64_t bound = static_cast<int64_t>(TScpiServer::kPauseUnsentBytes);
    EXPECT_LT(held, 2 * bound + (2 << 20)) << "held at most, in bytes; the replies were "
                                                   << check.Total();
  });
}

}  // namespace
