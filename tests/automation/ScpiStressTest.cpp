// The server under many real TCP clients at once, well-behaved and not, in the running program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "instrument/Device.h"
#include "platform/UiDispatcher.h"

using automation::TScpiServer;

namespace {

class ScpiStress : public ProgramRig {};

// Receive timeout of 30 s, so a read on a connection that stops answering ends instead of holding
// its thread; -1 when the connect fails.
int StressConnect(uint16_t port) { return scpisteps::ConnectLoopback(port, 30); }

// Returns false when send reports an error or a closed peer; MSG_NOSIGNAL turns a write to a reset
// connection into that error rather than SIGPIPE.
bool SendAll(int fd, const std::string& text) {
  size_t done = 0;
  // send may take only part of the buffer, so the loop resends from where it stopped.
  while (done < text.size()) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Stops at count lines or when recv returns 0 or fails (closed, error or timeout), so it may
// return fewer; several lines in one chunk can take it past count, and a trailing partial line is
// dropped.
std::vector<std::string> StressReadLines(int fd, size_t count) {
  std::vector<std::string> lines;
  std::string buffer;
  char chunk[65536];
  while (lines.size() < count) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t lf;
    while ((lf = buffer.find('\n')) != std::string::npos) {
      lines.push_back(buffer.substr(0, lf));
      buffer.erase(0, lf + 1);
    }
  }
  return lines;
}

// Abrupt close: the peer sees a reset, whatever was unsent is lost.
void Kill(int fd) {
  // Linger on with a zero timeout makes close send a reset instead of a normal shutdown.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

TEST_F(ScpiStress, ManyClientsAtOnceEachGetTheirRepliesInOrder) {
  RunProgram([&](TScpiServer& server) {
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    const uint16_t port = server.Port();
    const std::string idn = Device->GetIdentification();
    // The test body runs on the user-interface thread, so its id is the one every command must run
    // on.
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> offThread{0};
    std::atomic<int> commands{0};
    server.OnCommand = [&] {
      ++commands;
      if (std::this_thread::get_id() != uiThread) ++offThread;
    };

    // 100 clients, 50 mixed commands each, sent at once; every reply in order.
    struct Pair {
      const char* command;
      std::string reply;
    };
    const std::vector<Pair> mix = {{"*IDN?", idn},
                                   {"TRIG:SEQ:SOUR?", "INT"},
                                   {"*OPC?", "1"},
                                   {"FOO:BAR?", ""},
                                   {"SYST:ERR?", "-113,\"Undefined header\""},
                                   {"INIT:CONT?;:OUTP:STAT?", "1;1"},
                                   {"SYST:ERR?", "0,\"No error\""},
                                   {"NAME?", idn},
                                   {"TRIG:SEQ:SOUR?;*OPC?", "INT;1"},
                                   {"READ?", "1"}};
    std::atomic<int> done{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 100; ++t) {
      threads.emplace_back([&, t] {
        const int fd = StressConnect(port);
        std::string text;
        std::vector<std::string> expected;
        for (int i = 0; i < 50; ++i) {
          // Each client starts the mix at a different entry: t=3 starts at FOO:BAR? (no reply), so
          // its second entry SYST:ERR? expects -113; t=4 starts straight at SYST:ERR? with no
          // failure before it.
          const Pair& p = mix[static_cast<size_t>(i + t) % mix.size()];
          text += p.command;
          text += '\n';
          // An empty reply means the command answers nothing, so no line is expected for it.
          if (!p.reply.empty()) expected.push_back(p.reply);
        }
        // A reply to an error query depends on what came before it on this connection.
        std::vector<std::string> got;
        // If the connect or send fails, got stays empty and the size check below fails the client.
        if (fd >= 0 && SendAll(fd, text)) got = StressReadLines(fd, expected.size());
        // The first entry of a client may be a SYST:ERR? without a failure before it.
        bool ok = got.size() == expected.size();
        for (size_t i = 0; ok && i < got.size(); ++i) {
          // Only the first entry may get "No error" in place of -113, as with t=4 above.
          ok = got[i] == expected[i] || (expected[i].rfind("-113", 0) == 0 && got[i] == "0,\"No error\"" && i == 0);
        }
        if (ok) ++good;
        if (fd >= 0) close(fd);
        ++done;
      });
    }
    // Waiting runs the event loop, which serves the clients; joining first would block that thread
    // and the clients would never finish.
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return done == 100; }, 120000));
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good, 100);

    // Abusive clients beside well-behaved ones.
    threads.clear();
    done = 0;
    std::atomic<int> intact{0};
    threads.emplace_back([&] {  // a 1 MB line, then an ordinary query
      const int fd = StressConnect(port);
      SendAll(fd, std::string(1000000, 'Q') + "\n*OPC?\nSYST:ERR?\n");
      const std::vector<std::string> got = StressReadLines(fd, 2);
      // Reading these two replies shows the connection survived the oversized line, which left
      // only an undefined-header error.
      if (got == std::vector<std::string>{"1", "-113,\"Undefined header\""}) ++intact;
      close(fd);
      ++done;
    });
    threads.emplace_back([&] {  // binary junk, then gone
      const int fd = StressConnect(port);
      // Fixed seed, so every run sends the same bytes.
      std::mt19937 rng(7);
      std::string junk(200000, '\0');
      for (char& c : junk) c = static_cast<char>(rng());
      SendAll(fd, junk);
      Kill(fd);
      ++done;
    });
    threads.emplace_back([&] {  // killed mid-line
      const int fd = StressConnect(port);
      // No LF follows, so this partial line never runs and cannot override the setter's BUS.
      SendAll(fd, "TRIG:SEQ:SOUR E");
      Kill(fd);
      ++done;
    });
    threads.emplace_back([&] {  // killed mid-reply: many replies it never reads
      const int fd = StressConnect(port);
      std::string many;
      // About 20000 replies the client never reads, so the server is still writing when the reset
      // comes.
      for (int i = 0; i < 20000; ++i) many += "*IDN?\n";
      SendAll(fd, many);
      StressReadLines(fd, 3);
      Kill(fd);
      ++done;
    });
    threads.emplace_back([&] {  // the setter
      const int fd = StressConnect(port);
      SendAll(fd, "TRIG:SEQ:SOUR BUS\n*OPC?\n");
      if (StressReadLines(fd, 1) == std::vector<std::string>{"1"}) ++intact;
      close(fd);
      ++done;
    });
    for (int t = 0; t < 10; ++t) {
      threads.emplace_back([&] {
        const int fd = StressConnect(port);
        std::string text;
        for (int i = 0; i < 200; ++i) text += "*OPC?;*IDN?\n";
        SendAll(fd, text);
        const std::vector<std::string> got = StressReadLines(fd, 200);
        // Each line "*OPC?;*IDN?" answers "1;" followed by the identification.
        if (got.size() == 200 && std::all_of(got.begin(), got.end(), [&](const std::string& l) { return l == "1;" + idn; })) {
          ++intact;
        }
        close(fd);
        ++done;
      });
    }
    const int total = static_cast<int>(threads.size());
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return done == total; }, 120000));
    for (std::thread& t : threads) t.join();
    // 12 = the long-line client, the setter and the ten ordinary clients; the three killed ones
    // add nothing.
    EXPECT_EQ(intact, 12);
    // Killed clients count too, so this shows the server dropped every connection.
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 0; }, 20000));
    {
      automation::ScpiTestClient last(server);
      EXPECT_EQ(last.Query("TRIG:SEQ:SOUR?"), "BUS") << "what was last set";
    }

    // A closure posted to the user-interface thread while every queue is full runs before they
    // have drained: commands never starve the event loop.
    threads.clear();
    done = 0;
    const int clients = 16, each = 3000;
    // commands has kept counting through the earlier parts, so this phase measures from here.
    const int before = commands;
    std::atomic<int> ranAt{-1};
    std::atomic<int> started{0};
    for (int t = 0; t < clients; ++t) {
      threads.emplace_back([&, t] {
        const int fd = StressConnect(port);
        std::string text;
        for (int i = 0; i < each; ++i) text += "*OPC?\n";
        ++started;
        SendAll(fd, text);
        if (t == 0) {
          while (commands - before < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          platform::UiDispatcher::get().post([&] { ranAt = commands - before; });
        }
        // Reading every reply keeps the replies from piling up unread on this connection.
        StressReadLines(fd, static_cast<size_t>(each));
        close(fd);
        ++done;
      });
    }
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return done == clients; }, 120000));
    for (std::thread& t : threads) t.join();
    EXPECT_GE(ranAt, 200);
    // 16 × 3000 = 48000 commands; running before half of them shows the closure did not wait for
    // the queues to drain.
    EXPECT_LT(ranAt, clients * each / 2) << "the closure waited for the queues";
    EXPECT_EQ(offThread, 0) << "every command ran on the user-interface thread";
  });
}

}  // namespace
