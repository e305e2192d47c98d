// How the turn goes round between SCPI clients in the running program, on loopback sockets and
// the real event loop: whatever ends a connection, a turn or a wait, the next client is served
// at once; a line that went on after its wait keeps the turn only while it runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRig.h"
#include "instrument/Device.h"
#include "platform/Tcp.h"

using automation::ScpiTestClient;
using automation::TScpiServer;

namespace {

class ScpiTurns : public ProgramRig {};

// A client on a loopback socket. A small receive buffer keeps what the system holds for it
// small, so that the replies it does not read stay with the server.
class LoopbackClient {
 public:
  LoopbackClient(uint16_t port, int receiveBuffer = 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ADD_FAILURE() << "no connection to port " << port;
      close(fd);
      fd = -1;
    }
  }
  ~LoopbackClient() {
    if (fd >= 0) close(fd);
  }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  void Send(const std::string& text) const {
    for (size_t sent = 0; fd >= 0 && sent < text.size();) {
      const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Takes what has arrived, without waiting for more.
  void Poll() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) ended = true;
      return;
    }
  }
  // Runs the event loop until a reply line has come (at most timeoutMs).
  bool AwaitLine(int timeoutMs) {
    return ui::EventLoop::WaitUntil(
        [&] {
          Poll();
          return got.find('\n') != std::string::npos;
        },
        timeoutMs);
  }

  int fd = -1;
  std::string got;
  bool ended = false;
};

// Channel 1 with a short sweep of 1601 points: each SDAT? of it answers about 70 kB.
void SetShortSweep(TScpiServer& server, const std::string& bandwidth = "10000", const std::string& points = "1601") {
  ScpiTestClient c(server);
  // Settled first, then stopped: a sweep under way at a narrow bandwidth takes long to end.
  ASSERT_TRUE(c.Command(":TRIG:SEQ:SOUR INT;:SENS1:SWE:POIN " + points + ";:SENS1:BAND:RES " + bandwidth +
                        ";:INIT:CONT OFF;:ABOR;*CLS"));
  ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return ScannerModule->GetScanner().GetState() == TScanner::STOP; }, 20000));
}

// A sweep, its wait, and after it queries whose replies make megabytes.
std::string LineOfLargeRepliesAfterWait(int queries) {
  std::string line = ":INIT;*WAI";
  for (int i = 0; i < queries; ++i) line += ";:CALC1:SEL:DATA:SDAT?";
  return line + "\n";
}

// Runs the event loop until the line a client sent has parked on its wait and then gone on
// after it.
bool AwaitResumed(const TScpiServer& server) {
  return ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 1; }, 20000) &&
         ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 0; }, 20000);
}

// A client whose line goes on after its wait and which reads none of its replies is closed as
// stalled; another client's query, sent while that line held the turn, is answered without
// anyone sending anything more.
TEST_F(ScpiTurns, DroppedClientHandsOnTheTurn) {
  RunProgram([&](TScpiServer& server) {
    std::vector<std::string> log;
    server.Log = [&](const std::string& line) { log.push_back(line); };
    server.StalledMs = 2000;
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    SetShortSweep(server);
    LoopbackClient stalled(server.Port(), 4096);
    LoopbackClient other(server.Port());
    stalled.Send(LineOfLargeRepliesAfterWait(300));
    ASSERT_TRUE(AwaitResumed(server));
    other.Send("*IDN?\n");
    const auto closedAsStalled = [&] {
      for (const std::string& line : log) {
        if (line.find("read none of its replies") != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_TRUE(ui::EventLoop::WaitUntil(closedAsStalled, server.StalledMs * 4 + 20000));
    EXPECT_TRUE(other.AwaitLine(5000)) << "the other client was not served";
    EXPECT_EQ(other.got, ::Device->GetIdentification() + "\n");
    EXPECT_EQ(server.ConnectionCount(), 1u) << "the stalled client is gone, the other stays";
  });
}

// A line that goes on after its wait and whose client reads its replies slowly pauses for its
// reader; meanwhile another client is served.
TEST_F(ScpiTurns, SlowReaderKeepsNoTurn) {
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    SetShortSweep(server);
    LoopbackClient slow(server.Port(), 16384);
    LoopbackClient other(server.Port());
    // About 1.3 MB/s: the 30 MB of replies take it more than 20 s.
    std::atomic<bool> stop = false;
    std::atomic<size_t> taken = 0;
    std::thread reader([&] {
      char buffer[65536];
      while (!stop) {
        const ssize_t n = recv(slow.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return;
        if (n > 0) taken += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    slow.Send(LineOfLargeRepliesAfterWait(450));
    const bool resumed = AwaitResumed(server);
    other.Send("*IDN?\n");
    const bool answered = other.AwaitLine(5000);
    const size_t read = taken;
    stop = true;
    reader.join();
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(answered) << "the other client waited behind a line read slowly";
    EXPECT_EQ(other.got, ::Device->GetIdentification() + "\n");
    EXPECT_GT(read, 0u) << "the slow client read nothing";
    EXPECT_EQ(server.ConnectionCount(), 2u) << "a client that reads is not closed";
  });
}

// The same line read as fast as the client can keeps the turn to its end: another client's
// setting change, sent as the first replies come, runs after the line, so that every reply of
// the line reads the sweep it waited for.
TEST_F(ScpiTurns, FastReaderKeepsTheOrder) {
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    SetShortSweep(server);
    LoopbackClient fast(server.Port());
    LoopbackClient other(server.Port());
    std::atomic<bool> stop = false;
    std::atomic<bool> first = false;
    std::atomic<bool> whole = false;
    std::string replies;
    std::thread reader([&] {
      std::vector<char> buffer(1 << 20);
      while (!stop) {
        const ssize_t n = recv(fast.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n == 0) return;
        if (n > 0) {
          replies.append(buffer.data(), static_cast<size_t>(n));
          first = true;
          if (replies.back() == '\n') {
            whole = true;
            return;
          }
        }
      }
    });
    fast.Send(LineOfLargeRepliesAfterWait(450));
    const bool started = ui::EventLoop::WaitUntil([&] { return first.load(); }, 30000);
    other.Send(":SENS1:SWE:POIN 11;*OPC?\n");
    const bool answered = other.AwaitLine(60000);
    ui::EventLoop::WaitUntil([&] { return whole.load(); }, 60000);
    stop = true;
    reader.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(answered);
    ASSERT_FALSE(replies.empty());
    ASSERT_EQ(replies.back(), '\n');
    std::vector<size_t> values;
    size_t begin = 0;
    for (size_t end = replies.find_first_of(";\n"); end != std::string::npos; end = replies.find_first_of(";\n", begin)) {
      values.push_back(static_cast<size_t>(std::count(replies.begin() + begin, replies.begin() + end, ',')) + 1);
      begin = end + 1;
    }
    ASSERT_EQ(values.size(), 450u);
    EXPECT_EQ(std::count(values.begin(), values.end(), 2u * 1601u), 450) << "another client's change ran inside the line";
  });
}

// Another client's ABOR sent while a line that went on after its wait runs, with a third
// client parked, comes after that line's end: the sweep the line started is still under way
// when it reads the state, and the ABOR then ends the third client's wait.
TEST_F(ScpiTurns, AbortWaitsForTheResumedLine) {
  RunProgram([&](TScpiServer& server) {
    SetShortSweep(server, "100", "201");
    ScpiTestClient parked(server);
    ScpiTestClient resumed(server);
    ScpiTestClient aborting(server);
    bool sent = false;
    server.OnCommand = [&] {
      // The resumed line's first replies have gone: the ABOR comes between its slices.
      if (sent || resumed.Pending().empty()) return;
      sent = true;
      platform::Tcp::NextTurn([&] { aborting.Feed("ABOR\n"); }, 0);
    };
    // Both wait for the same sweep; after it each starts the next, and the one that goes on
    // second finds it under way.
    parked.Feed(":INIT;*WAI;:INIT;*OPC?\n");
    std::string line = ":INIT;*WAI;:INIT";
    for (int i = 0; i < 30000; ++i) line += ";:SENS1:FREQ:STAR?";
    resumed.Feed(line + ";:TRIG:SEQ:STAT?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return resumed.Pending().find('\n') != std::string::npos; }, 30000));
    server.OnCommand = nullptr;
    ASSERT_TRUE(sent);
    const std::string reply = resumed.TakeLine().value_or("");
    EXPECT_EQ(reply.substr(reply.rfind(';') + 1), "MEAS") << "the ABOR ran inside the resumed line";
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return parked.Pending().find('\n') != std::string::npos; }, 10000))
        << "the held ABOR never ended the parked wait";
    EXPECT_EQ(parked.TakeLine(), "1");
  });
}

// A client parked on a wait when the program is asked to end (SIGTERM) gets its `*OPC?`'s
// answer before its connection closes.
TEST_F(ScpiTurns, ParkedClientAnsweredAtSigterm) {
  std::unique_ptr<LoopbackClient> client;  // outlives the program
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    SetShortSweep(server, "10", "201");
    client = std::make_unique<LoopbackClient>(server.Port());
    client->Send(":INIT;*OPC?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 1; }, 20000));
    std::raise(SIGTERM);
    EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return MainFrm->IsShutDown(); }, 20000));
  });
  ASSERT_NE(client, nullptr);
  for (int i = 0; i < 500 && !client->ended; ++i) {
    client->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(client->got, "1\n");
  EXPECT_TRUE(client->ended) << "the connection was left open";
}

}  // namespace
