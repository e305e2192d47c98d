// How the turn goes round between SCPI clients in the running program, on loopback sockets and
// the real event loop: whatever ends a connection, a turn or a wait, the next client is served
// at once; a line that went on after its wait keeps the turn only while it runs, and a file
// copy holds no turn at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgramRig.h"
#include "common/FileBytes.h"
#include "common/FileSizeLimit.h"
#include "instrument/Device.h"
#include "instrument/SweepWaits.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Tcp.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using platform::AtomicFile;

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
    // On a loaded machine the reader thread may not run for half a second; it still keeps up
    // with every reply it is given a chance to take, which is what the order depends on.
    server.SlowReaderMs = 10000;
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
// when it reads the state. The third client's wait ended with the same sweep; whichever of the
// two goes on first, the ABOR comes after both have gone on, and so ends the third client's
// next wait. Run before that line went on, it would end a wait already over, and the line's
// INIT would then start a sweep of 16 s after it.
TEST_F(ScpiTurns, AbortWaitsForTheResumedLine) {
  RunProgram([&](TScpiServer& server) {
    // A sweep of 16 s: the resumed line's 30,000 queries end long before it, also on a busy
    // machine under the sanitizers, where a sweep of 2 s once ended first.
    SetShortSweep(server, "100", "1601");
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

// A client's INIT, another client's ABOR a moment later, then the first client's *OPC?: the
// wait ends with the cause of its own sweep, the ABOR (213), not with a sweep that merely
// stopped, although the ABOR came before the wait began. Real sockets, twenty rounds.
TEST_F(ScpiTurns, AbortedWaitSaysInitIgnored) {
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    // A sweep of well over 20 ms, so that the ABOR finds it under way.
    SetShortSweep(server, "1000");
    LoopbackClient sweeping(server.Port());
    LoopbackClient aborting(server.Port());
    for (int round = 0; round < 20; ++round) {
      sweeping.got.clear();
      aborting.got.clear();
      sweeping.Send("INIT;:TRIG:SEQ:STAT?\n");
      ASSERT_TRUE(sweeping.AwaitLine(10000)) << "round " << round;
      ASSERT_EQ(sweeping.got, "MEAS\n") << "round " << round;
      const uint64_t delivered = TSweepWaits::Delivered();
      ui::EventLoop::WaitMs(20);
      aborting.Send("ABOR\n*IDN?\n");
      ASSERT_TRUE(aborting.AwaitLine(10000)) << "round " << round;
      ASSERT_EQ(TSweepWaits::Delivered(), delivered) << "round " << round << ": the sweep ended before the ABOR";
      sweeping.got.clear();
      sweeping.Send("*OPC?;:SYST:ERR?;:SYST:ERR?\n");
      ASSERT_TRUE(sweeping.AwaitLine(10000)) << "round " << round;
      EXPECT_EQ(sweeping.got, "1;213,\"Init ignored\";0,\"No error\"\n") << "round " << round;
      EXPECT_EQ(aborting.got, ::Device->GetIdentification() + "\n") << "round " << round;
    }
  });
}

// Clients that send a line which parks on a wait and goes on after it, and the next such line
// as soon as the reply comes, over and over, on sweeps of a few milliseconds: at nearly every
// moment one of their waits has just ended. Another client's line, a query or an ABOR ahead of
// one, waits for the line in progress of each of them at most, not for the lines they send
// after it came: counted in the times the looping lines went on after a wait meanwhile, not in
// time.
TEST_F(ScpiTurns, LinesThatKeepParkingHoldNothingThatCameBefore) {
  constexpr int kLoopers = 4;
  constexpr int kLines = 20;  // of each looping client
  RunProgram([&](TScpiServer& server) {
    SetShortSweep(server, "100000", "2");
    const std::string idn = ::Device->GetIdentification();
    std::vector<std::unique_ptr<ScpiTestClient>> loopers;
    for (int i = 0; i < kLoopers; ++i) loopers.push_back(std::make_unique<ScpiTestClient>(server));
    std::string line = ":INIT;*WAI;*IDN?";
    // Longer than a sweep: while one line runs on after its wait, the others' waits end.
    for (int i = 0; i < 5000; ++i) line += ";:SENS1:FREQ:STAR?";
    line += "\n";
    std::vector<int> answered(kLoopers, 0);
    for (auto& looper : loopers) looper->Feed(line);
    // Takes the replies that have come and sends each looping client its next line.
    const auto pump = [&] {
      int total = 0;
      for (int i = 0; i < kLoopers; ++i) {
        while (loopers[i]->Pending().find('\n') != std::string::npos) {
          (void)loopers[i]->TakeLine();
          if (++answered[i] < kLines) loopers[i]->Feed(line);
        }
        total += answered[i];
      }
      return total;
    };
    for (const std::string probe : {"*IDN?\n", "ABOR\n*IDN?\n"}) {
      SCOPED_TRACE(probe);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return pump() >= 12 && server.ParkedCount() > 0; }, 30000));
      ScpiTestClient other(server);
      const size_t before = server.WentOnCount();
      other.Feed(probe);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] {
        pump();
        return other.Pending().find('\n') != std::string::npos;
      }, 60000));
      ASSERT_LT(pump(), kLoopers * kLines) << "the looping clients ended first";
      // Each looping line at most once in between: the line in progress of each client goes on
      // after its wait; the lines they send after the probe came wait for it.
      EXPECT_LE(server.WentOnCount() - before, static_cast<size_t>(kLoopers)) << "turns the looping lines took before the probe";
      EXPECT_EQ(other.TakeLine(), idn);
    }
  });
}

// A line of ABOR ends what waits and takes no time: the line its client sent behind it keeps the
// place the ABOR had among the clients' lines, however the ABOR ran (at once for a parked wait,
// or in its turn with nothing waiting, between another client's slices, or after a line that
// went on after its wait). A change another client sent after both lines comes after the query.
TEST_F(ScpiTurns, AbortLineTakesNoTurnOfItsOwn) {
  std::string queries;
  for (int i = 0; i < 5000; ++i) queries += ";:SENS1:FREQ:STAR?";
  struct Row {
    const char* when;
    std::string bandwidth;
    std::string other;  // another client's line, sent first ("" for none)
    bool whenRunning;   // the two lines are sent once the other line's first replies have gone
    bool whenParked;    // the two lines are sent once the other line is parked
    bool loneAbort = false;  // the aborting client sent an ABOR line alone a while before
  };
  const std::vector<Row> rows = {
      {"nothing else queued", "10000", "", false, false},
      {"between the slices of another client's long line", "10000", "*CLS" + queries + "\n", false, false},
      {"behind a line that went on after its wait", "1000", ":INIT;*WAI" + queries + "\n", true, false},
      {"a wait parked on a long sweep", "100", ":INIT;*WAI;*IDN?\n", false, true},
      {"after a lone ABOR line of a while before", "10000", "", false, false, true},
  };
  RunProgram([&](TScpiServer& server) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.when);
      SetShortSweep(server, row.bandwidth, "201");
      ScpiTestClient other(server);
      ScpiTestClient aborting(server);
      ScpiTestClient changer(server);
      const auto send = [&] {
        aborting.Feed("ABOR\n:SENS1:SWE:POIN?\n");
        changer.Feed(":SENS1:SWE:POIN 101;*OPC?\n");
      };
      if (row.loneAbort) {
        aborting.Feed("ABOR\n");
        // Came after it: once answered, the ABOR has run.
        ASSERT_EQ(changer.Query("*OPC?").value_or(""), "1");
      }
      bool sent = false;
      if (row.whenRunning) {
        server.OnCommand = [&] {
          if (sent || other.Pending().empty()) return;
          sent = true;
          platform::Tcp::NextTurn(send, 0);
        };
      }
      if (!row.other.empty()) other.Feed(row.other);
      if (row.whenParked) {
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 1; }, 20000));
      }
      if (!row.whenRunning) {
        sent = true;
        send();
      }
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return changer.Pending().find('\n') != std::string::npos; }, 30000));
      server.OnCommand = nullptr;
      ASSERT_TRUE(sent);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return aborting.Pending().find('\n') != std::string::npos; }, 30000));
      EXPECT_EQ(aborting.TakeLine().value_or(""), "201") << "the change sent after the query ran before it";
      EXPECT_EQ(changer.TakeLine().value_or(""), "1");
      if (!row.other.empty()) {
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return other.Pending().find('\n') != std::string::npos; }, 30000));
        (void)other.TakeLine();
      }
      EXPECT_EQ(aborting.Query(":SENS1:SWE:POIN?"), "101");
    }
  });
}

// A client that sends ABOR line after ABOR line keeps no turn while they last: another client's
// query sent after them is answered long before their end.
TEST_F(ScpiTurns, AbortLinesWithoutEndLetOthersIn) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient flooding(server);
    ScpiTestClient other(server);
    std::string aborts;
    for (size_t i = 1; i < TScpiServer::kMaxQueuedCommands; ++i) aborts += "ABOR\n";
    int commands = 0;
    int answeredAfter = -1;  // commands that had run when the other client's reply came
    server.OnCommand = [&] {
      if (answeredAfter < 0 && !other.Pending().empty()) answeredAfter = commands;
      ++commands;
    };
    flooding.Feed(aborts + "*IDN?\n");
    other.Feed("*IDN?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !flooding.Pending().empty(); }, 30000));
    server.OnCommand = nullptr;
    EXPECT_GE(answeredAfter, 0) << "the ABOR lines kept the turn to their end";
    EXPECT_LE(answeredAfter, 3);
    EXPECT_TRUE(other.TakeLine().has_value());
  });
}

// Holds the server still while `held`: no command runs. Once `holdAfter` is set, the first turn
// that starts while it says yes runs, and the server is held after it (it is then cleared).
class ScpiServerHold {
 public:
  explicit ScpiServerHold(TScpiServer& server) : Server(server), Ready(server.CommandsReady) {
    Server.CommandsReady = [this] { return !held && Ready(); };
    Server.OnCommand = [this] {
      if (holdAfter && holdAfter()) {
        holdAfter = nullptr;
        held = true;
      }
    };
  }
  ~ScpiServerHold() {
    Server.OnCommand = nullptr;
    Server.CommandsReady = Ready;
  }
  ScpiServerHold(const ScpiServerHold&) = delete;
  ScpiServerHold& operator=(const ScpiServerHold&) = delete;

  bool held = false;
  std::function<bool()> holdAfter;

 private:
  TScpiServer& Server;
  std::function<bool()> Ready;
};

// A setting change another client sent while a line waited for its sweep, and that had not run
// yet when the sweep ended, runs after the line's rest: the line reads the sweep it waited for,
// not one changed a moment after its end. The change may come while the line is parked, or be
// queued behind the line before the line's turn (the line then parks behind it), or before the
// line's first slice ends ahead of its wait (so that the rest of the line, not yet at its wait,
// waits for a turn while the sweep ends; the wait then ends as the line comes to it, and the
// commands behind it may take more slices). The server is kept from running anything while the
// sweep ends, which is the moment a loaded machine leaves between the two.
TEST_F(ScpiTurns, ChangeThatCameBeforeAWaitEndedRunsAfterTheRestOfItsLine) {
  // More commands ahead of the wait than one slice runs.
  std::string fillers;
  for (size_t i = 0; i < TScpiServer::kSliceCommands; ++i) fillers += "*CLS;";
  struct Row {
    const char* when;
    bool queuedBeforeTurn;  // else sent while the line is parked
    std::string line;
  };
  const std::string reads = ":SENS1:SWE:POIN?;:CALC1:SEL:DATA:SDAT?;:SYST:ERR?\n";
  const std::vector<Row> rows = {
      {"while the line is parked", false, ":INIT;*WAI;" + reads},
      {"queued behind the line before its turn", true, ":INIT;*WAI;" + reads},
      {"queued behind the line before its slice reached the wait", true, ":INIT;" + fillers + "*WAI;" + reads},
      {"queued behind the line whose wait had ended when it came to it", true,
       ":INIT;" + fillers + "*WAI;" + fillers + reads},
      {"the same with *OPC?", true, ":INIT;" + fillers + "*OPC?;" + fillers + reads},
  };
  RunProgram([&](TScpiServer& server) {
    ScpiServerHold hold(server);
    bool& held = hold.held;
    int points = 201;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.when);
      SetShortSweep(server, "1000", std::to_string(points));
      ScpiTestClient reader(server);
      ScpiTestClient changer(server);
      const std::string change = ":SENS1:SWE:POIN " + std::to_string(points == 201 ? 101 : 201) + ";*OPC?\n";
      if (row.queuedBeforeTurn) {
        held = true;
        reader.Feed(row.line);
        changer.Feed(change);
        hold.holdAfter = [] { return true; };
        held = false;
        // The line's first turn starts the sweep; nothing runs after it until the sweep has ended.
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return held; }, 20000));
      } else {
        reader.Feed(row.line);
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 1; }, 20000));
        held = true;
        changer.Feed(change);
      }
      ASSERT_EQ(ScannerModule->GetScanner().GetState(), TScanner::MEAS);
      const bool ended = ui::EventLoop::WaitUntil(
          [] { return ScannerModule->GetScanner().GetState() == TScanner::STOP; }, 20000);
      held = false;
      ASSERT_TRUE(ended);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return reader.Pending().find('\n') != std::string::npos; }, 20000));
      std::string reply = reader.TakeLine().value_or("");
      if (row.line.find("*OPC?") != std::string::npos) {
        EXPECT_EQ(reply.substr(0, 2), "1;");
        reply.erase(0, 2);
      }
      const size_t first = reply.find(';');
      ASSERT_NE(first, std::string::npos) << reply;
      EXPECT_EQ(reply.substr(0, first), std::to_string(points));
      const std::string data = reply.substr(first + 1, reply.rfind(';') - first - 1);
      EXPECT_EQ(static_cast<size_t>(std::count(data.begin(), data.end(), ',')) + 1, 2u * static_cast<size_t>(points));
      EXPECT_EQ(reply.substr(reply.rfind(';') + 1), "0,\"No error\"") << "the change ran between the wait and the data query";
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return changer.Pending().find('\n') != std::string::npos; }, 20000));
      EXPECT_EQ(changer.TakeLine(), "1");
      points = points == 201 ? 101 : 201;
      EXPECT_EQ(changer.Query(":SENS1:SWE:POIN?"), std::to_string(points));
    }
  });
}

// Setting changes of two other clients that came while a line ran on after its first wait (and
// kept the turn) run while the line is parked on its second wait; one of them still waiting when
// that wait's sweep ends runs after the line's rest, not between the sweep and what the line
// reads of it.
TEST_F(ScpiTurns, ChangeThatCameWhileALineRanWaitsForItsNextWaitsRest) {
  std::string fillers;
  for (size_t i = 0; i < 3 * TScpiServer::kSliceCommands; ++i) fillers += "*CLS;";
  RunProgram([&](TScpiServer& server) {
    SetShortSweep(server, "1000", "201");
    ScpiServerHold hold(server);
    ScpiTestClient reader(server);
    ScpiTestClient first(server);
    ScpiTestClient second(server);
    reader.Feed(":INIT;*WAI;:INIT;" + fillers + "*WAI;:SENS1:SWE:POIN?;:CALC1:SEL:DATA:SDAT?;:SYST:ERR?\n");
    const size_t wentOn = server.WentOnCount();
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.WentOnCount() > wentOn; }, 20000));
    ASSERT_EQ(server.ParkedCount(), 0u) << "the line should be running on after its first wait";
    first.Feed(":SENS1:SWE:POIN 101;*OPC?\n");
    second.Feed(":SENS1:SWE:POIN 201;*OPC?\n");
    // The first turn that starts while the line is parked on its second wait is the first
    // change's: nothing runs after it until the sweep it restarted has ended.
    hold.holdAfter = [&] { return server.ParkedCount() == 1; };
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return hold.held; }, 20000));
    const bool ended = ui::EventLoop::WaitUntil(
        [] { return ScannerModule->GetScanner().GetState() == TScanner::STOP; }, 20000);
    hold.held = false;
    ASSERT_TRUE(ended);
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return reader.Pending().find('\n') != std::string::npos; }, 20000));
    const std::string reply = reader.TakeLine().value_or("");
    const size_t at = reply.find(';');
    ASSERT_NE(at, std::string::npos) << reply;
    EXPECT_EQ(reply.substr(0, at), "101");
    const std::string data = reply.substr(at + 1, reply.rfind(';') - at - 1);
    EXPECT_EQ(static_cast<size_t>(std::count(data.begin(), data.end(), ',')) + 1, 2u * 101u);
    EXPECT_EQ(reply.substr(reply.rfind(';') + 1), "0,\"No error\"") << "a change ran between the wait and the data query";
    for (ScpiTestClient* c : {&first, &second}) {
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return c->Pending().find('\n') != std::string::npos; }, 20000));
      EXPECT_EQ(c->TakeLine(), "1");
    }
    EXPECT_EQ(second.Query(":SENS1:SWE:POIN?"), "201");
  });
}

// A long line lets other clients in between its slices also when a sweep that client started in
// an earlier line, and never waited for, has been delivered: only a line's own sweep keeps its
// place for it.
TEST_F(ScpiTurns, LongLineAfterAnEarlierSweepLetsOthersIn) {
  RunProgram([&](TScpiServer& server) {
    SetShortSweep(server, "100000", "21");
    ScpiTestClient longer(server);
    ScpiTestClient other(server);
    const uint64_t delivered = TSweepWaits::Delivered();
    longer.Feed(":INIT\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return TSweepWaits::Delivered() > delivered; }, 20000));
    std::string line = "*CLS";
    for (size_t i = 0; i < 4 * TScpiServer::kSliceCommands; ++i) line += ";*IDN?";
    const std::function<bool()> ready = server.CommandsReady;
    server.CommandsReady = [] { return false; };
    longer.Feed(line + "\n");
    other.Feed("*IDN?\n");
    server.CommandsReady = ready;
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return other.Pending().find('\n') != std::string::npos; }, 20000));
    EXPECT_EQ(longer.Pending().find('\n'), std::string::npos) << "the other client waited for the whole long line";
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return longer.Pending().find('\n') != std::string::npos; }, 20000));
  });
}

// Clients parked on a wait when the program is asked to end (SIGTERM): a line whose reply is
// whole at its wait (`*OPC?`'s answer included) gets it with its LF; a line whose unrun rest
// holds a query gets no LF, so that its client's read ends with the connection and never takes
// a short reply for a whole one; a line without replies gets nothing. Every connection closes.
TEST_F(ScpiTurns, ParkedClientAnsweredAtSigterm) {
  struct Row {
    std::string line;
    std::string got;  // "<IDN>" stands for the *IDN? reply
  };
  const std::vector<Row> rows = {
      {":INIT;*OPC?", "1\n"},
      {":INIT;*WAI;*IDN?", ""},
      {":INIT;*WAI", ""},
      {":INIT;*OPC?;*IDN?", ""},
      {"*IDN?;:INIT;*WAI", "<IDN>\n"},
      {"*IDN?;:INIT;*WAI;:SENS1:FREQ:STAR?", "<IDN>"},
  };
  std::vector<std::unique_ptr<LoopbackClient>> clients;  // outlive the program
  std::string idn;
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    SetShortSweep(server, "10", "201");
    idn = ScpiTestClient(server).Query("*IDN?").value_or("");
    ASSERT_FALSE(idn.empty());
    for (const Row& row : rows) {
      clients.push_back(std::make_unique<LoopbackClient>(server.Port()));
      clients.back()->Send(row.line + "\n");
    }
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == rows.size(); }, 20000));
    std::raise(SIGTERM);
    EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return MainFrm->IsShutDown(); }, 20000));
  });
  ASSERT_EQ(clients.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    LoopbackClient& client = *clients[i];
    for (int k = 0; k < 500 && !client.ended; ++k) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string want = rows[i].got;
    if (const size_t at = want.find("<IDN>"); at != std::string::npos) want.replace(at, 5, idn);
    EXPECT_EQ(client.got, want) << rows[i].line;
    EXPECT_TRUE(client.ended) << rows[i].line << ": the connection was left open";
  }
}

// MMEM:COPY: the copy's waits for the disk hold neither the window nor the other clients, its
// failures reach its client, and the program's end cuts it short without harm. A hook that
// sleeps where the copy waits for the disk makes the disk slow.

constexpr int kMmemCopyDiskWaitMs = 800;  // each wait of the copy for the slow disk
// The longest a turn of the window's thread may take meanwhile: well below one wait for the
// disk, and well above what a loaded machine's scheduling costs a turn.
constexpr int kMmemCopyLongestTurnMs = kMmemCopyDiskWaitMs / 2;
constexpr size_t kMmemCopySourceBytes = 4 * AtomicFile::Copy::kPiece;

std::filesystem::path MmemCopyRoot() { return platform::Paths::dataRoot(); }

std::string MmemCopyRandomBytes(size_t size) {
  std::mt19937 rng(78);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

// The program's temporary files in the data root.
int MmemCopyTemporaries() {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(MmemCopyRoot())) {
    if (AtomicFile::isTemporaryName(e.path().filename().string())) ++count;
  }
  return count;
}

void MmemCopySlowDiskWait() { std::this_thread::sleep_for(std::chrono::milliseconds(kMmemCopyDiskWaitMs)); }

class MmemCopyTurns : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    testenv::WriteBytes(MmemCopyRoot() / "big.bin", MmemCopyRandomBytes(kMmemCopySourceBytes));
    testenv::WriteBytes(MmemCopyRoot() / "copy.bin", "old bytes");
  }
  void TearDown() override {
    AtomicFile::testHookCopyDiskWait = nullptr;
    std::filesystem::remove(MmemCopyRoot() / "big.bin");
    std::filesystem::remove(MmemCopyRoot() / "copy.bin");
    ProgramRig::TearDown();
  }
  // No sweep runs: the window's own work stays small beside the bound on its turns.
  static void HoldSweeps(TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command(":INIT:CONT OFF;:ABOR;*CLS"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return ScannerModule->GetScanner().GetState() == TScanner::STOP; }, 20000));
  }
};

// On a disk that takes its time for each sync, the window's thread turns well within that time
// while the copy runs, another client is answered meanwhile, and the copying line's next command
// runs only once the copy is whole.
TEST_F(MmemCopyTurns, CopyHoldsNoTurnWhileTheDiskSyncs) {
  RunProgram([&](TScpiServer& server) {
    HoldSweeps(server);
    AtomicFile::testHookCopyDiskWait = &MmemCopySlowDiskWait;
    ScpiTestClient copying(server);
    ScpiTestClient other(server);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, now - last);
      last = now;
    });
    ticks.start(10);
    const Clock::time_point began = Clock::now();
    copying.Feed(":MMEM:COPY \"big.bin\",\"copy.bin\";:SYST:ERR?\n");
    // Asked once the copy has waited for the disk a while.
    QTimer ask;
    ask.setSingleShot(true);
    QObject::connect(&ask, &QTimer::timeout, [&] { other.Feed("*IDN?\n"); });
    ask.start(kMmemCopyDiskWaitMs * 3 / 2);
    bool otherAnsweredDuringCopy = false;
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [&] {
          if (!otherAnsweredDuringCopy && other.Pending().find('\n') != std::string::npos) {
            otherAnsweredDuringCopy = copying.Pending().empty();
          }
          return copying.Pending().find('\n') != std::string::npos;
        },
        30000));
    ticks.stop();
    const auto took = Clock::now() - began;
    EXPECT_EQ(copying.TakeLine(), "0,\"No error\"");
    EXPECT_TRUE(testenv::ReadBytes(MmemCopyRoot() / "copy.bin") == MmemCopyRandomBytes(kMmemCopySourceBytes))
        << "the line went on before the copy was whole";
    EXPECT_GE(took, std::chrono::milliseconds(kMmemCopyDiskWaitMs)) << "the slow disk was never waited for";
    EXPECT_TRUE(otherAnsweredDuringCopy) << "another client waited for the copy";
    EXPECT_LT(longest, std::chrono::milliseconds(kMmemCopyLongestTurnMs))
        << "a turn of the window's thread held "
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_EQ(MmemCopyTemporaries(), 0);
  });
}

// A write that fails midway (the file-size limit stands for a full disk) reaches the client as
// the copy's error; the destination keeps its bytes and no temporary file stays.
TEST_F(MmemCopyTurns, CopyFailingMidwayLeavesTheDestination) {
  RunProgram([&](TScpiServer& server) {
    HoldSweeps(server);
    ScpiTestClient c(server);
    std::optional<std::string> error;
    {
      testenv::FileSizeLimit full(2 * AtomicFile::Copy::kPiece + 100);
      ASSERT_TRUE(full.ok());
      error = c.Query(":MMEM:COPY \"big.bin\",\"copy.bin\";:SYST:ERR?", 30000);
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("200,\"Execution error;Cannot write copy.bin: ", 0), 0u) << *error;
    EXPECT_NE(error->find(std::strerror(EFBIG)), std::string::npos) << *error;
    EXPECT_TRUE(testenv::ReadBytes(MmemCopyRoot() / "copy.bin") == "old bytes") << "the destination was replaced";
    EXPECT_EQ(MmemCopyTemporaries(), 0);
  });
}

// SIGTERM while the copy waits for the slow disk: the program ends at once, the destination
// keeps its bytes, and the copy's temporary file goes once its worker has stopped.
TEST_F(MmemCopyTurns, CopyCutShortWhenTheProgramEnds) {
  std::chrono::steady_clock::duration ending{};
  RunProgram([&](TScpiServer& server) {
    HoldSweeps(server);
    AtomicFile::testHookCopyDiskWait = &MmemCopySlowDiskWait;
    ScpiTestClient c(server);
    c.Feed(":MMEM:COPY \"big.bin\",\"copy.bin\"\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ParkedCount() == 1 && MmemCopyTemporaries() == 1; }, 10000))
        << "the copy's line is not parked on it";
    const auto asked = std::chrono::steady_clock::now();
    std::raise(SIGTERM);
    EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return MainFrm->IsShutDown(); }, 20000));
    ending = std::chrono::steady_clock::now() - asked;
  });
  EXPECT_LT(ending, std::chrono::seconds(5)) << "the program's end waited for the copy";
  for (int i = 0; i < 500 && MmemCopyTemporaries() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(MmemCopyTemporaries(), 0) << "the cut copy left its temporary file";
  EXPECT_TRUE(testenv::ReadBytes(MmemCopyRoot() / "copy.bin") == "old bytes") << "the destination was replaced";
}

}  // namespace
