#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AutomationRig.h"
#include "ScpiTestSteps.h"
#include "automation/AutomationStart.h"
#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "instrument/Device.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Timer.h"
#include "platform/SettingsStore.h"
#include "platform/Tcp.h"
#include "ui/EventLoop.h"
#include "ui/QtTcp.h"

using namespace automation;

namespace {

class ScpiServer : public AutomationRig {
 protected:
  void SetUp() override {
    AutomationRig::SetUp();
    ui::InstallQtTcp();
    server = std::make_unique<TScpiServer>();
    server->Log = [this](const std::string& line) { log.push_back(line); };
  }
  void TearDown() override {
    server.reset();
    AutomationRig::TearDown();
  }

  std::unique_ptr<TScpiServer> server;
  std::vector<std::string> log;
};

// A plain socket client: sends the text, reads until n lines or the peer closes.
int Connect(uint16_t port) { return scpisteps::ConnectLoopback(port, 10); }

std::string ReadLines(int fd, int lines) {
  std::string got;
  char buf[4096];
  while (std::count(got.begin(), got.end(), '\n') < lines) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(ScpiServer, LinesEndAtLfAndAnswerInOrder) {
  ScpiTestClient client(*server);
  const std::string idn = ::Device->GetIdentification();
  // Split anywhere; CR dropped; several lines in one piece.
  client.Feed("*ID");
  client.Feed("N?\r\nTRIG:SEQ:SOUR?\n*OPC?\nFOO?\nSYST:ERR?\n");
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return std::count(client.Pending().begin(), client.Pending().end(), '\n') >= 4; }, 5000));
  EXPECT_EQ(client.TakeLine(), idn);
  EXPECT_EQ(client.TakeLine(), "INT");
  EXPECT_EQ(client.TakeLine(), "1");
  EXPECT_EQ(client.TakeLine(), "-113,\"Undefined header\"");
}

TEST_F(ScpiServer, OverlongLinesAreDroppedWithTooMuchData) {
  ScpiTestClient client(*server);
  // 1 MB is a line like any other (a header error); 5 MiB is dropped up to its LF.
  client.Feed(std::string(1000000, 'A') + "\n");
  EXPECT_EQ(client.Query("SYST:ERR?"), "-113,\"Undefined header\"") << "1 MB of a header that names nothing";
  const std::string big(5u << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 1 << 20) client.Feed(std::string_view(big).substr(i, 1 << 20));
  client.Feed("\n");
  EXPECT_EQ(client.Query("SYST:ERR?"), "-223,\"Too much data\"");
  EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
  // Junk, NUL bytes and 100,000 separators: each its error, the state as it was.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256 == '\n' ? 1 : (i * 7919) % 256);
  client.Feed(junk + "\n");
  client.Feed(std::string(100000, ';') + "\n");
  EXPECT_EQ(client.Query("*IDN?"), ::Device->GetIdentification());
  EXPECT_EQ(client.Query("SYST:ERR?"), "-101,\"Invalid character\"");
  EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(ScannerModule->TriggerSource, TScannerModule::SourceInternal);
}

TEST_F(ScpiServer, AFullQueueIsLeftUnreadAndNothingIsDropped) {
  ScpiTestClient client(*server);
  const int count = 40000;
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "*OPC?\n";
  client.Feed(lines);
  // Fed in one piece: the server read a little beyond its queue's limit and left the rest.
  EXPECT_GT(client.Unread(), lines.size() / 2);
  int replies = 0;
  EXPECT_TRUE(ui::EventLoop::WaitUntil(
      [&] {
        while (auto line = client.TakeLine()) {
          EXPECT_EQ(*line, "1");
          ++replies;
        }
        return replies == count;
      },
      60000));
  EXPECT_EQ(replies, count);
  EXPECT_EQ(client.Unread(), 0u);
}

TEST_F(ScpiServer, TheConnectionAfterTheLastOneAllowedIsClosedAtOnce) {
  std::vector<std::unique_ptr<ScpiTestClient>> clients;
  for (size_t i = 0; i < TScpiServer::kMaxConnections; ++i) clients.push_back(std::make_unique<ScpiTestClient>(*server));
  EXPECT_EQ(server->ConnectionCount(), TScpiServer::kMaxConnections);
  ScpiTestClient extra(*server);
  EXPECT_TRUE(extra.ClosedByServer());
  EXPECT_FALSE(clients.back()->ClosedByServer());
  EXPECT_EQ(clients.back()->Query("*OPC?"), "1");
  // A client that goes mid-line leaves the others' queues as they were.
  clients[0]->Feed("TRIG:SEQ:SO");
  clients[1]->Feed("*OPC?\n");
  clients[0]->Close();
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return server->ConnectionCount() == TScpiServer::kMaxConnections - 1; }, 5000));
  EXPECT_EQ(clients[1]->Query("*IDN?"), "1") << "the earlier reply comes first";
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !clients[1]->Pending().empty(); }, 5000));
  EXPECT_EQ(clients[1]->TakeLine(), ::Device->GetIdentification());
}

// A client that reads its replies when the test says so.
class SlowReader : public platform::TcpConnection {
 public:
  explicit SlowReader(bool& closed) : Closed(closed) {}
  std::string read(size_t max) override {
    std::string out = In.substr(0, max);
    In.erase(0, out.size());
    return out;
  }
  size_t bytesAvailable() const override { return In.size(); }
  void write(std::string_view bytes) override { Unsent += bytes.size(); }
  size_t bytesToWrite() const override { return Unsent; }
  void close() override { Closed = true; }
  std::string peerAddress() const override { return "memory"; }
  uint16_t peerPort() const override { return 0; }
  uint16_t localPort() const override { return 0; }
  bool peerIsLoopback() const override { return false; }
  std::string In;
  size_t Unsent = 0;
  bool& Closed;
};

// Beyond the bound of unsent replies a client's lines wait while the others are served; one that
// then takes none of its replies for StalledMs is closed, one that takes them goes on.
TEST_F(ScpiServer, UnreadRepliesBeyondTheirLimitCloseTheConnection) {
  server->StalledMs = 300;
  ScpiTestClient other(*server);
  for (const bool reads : {false, true}) {
    SCOPED_TRACE(reads ? "reads" : "never reads");
    bool closed = false;
    auto owned = std::make_unique<SlowReader>(closed);
    SlowReader* reader = owned.get();
    reader->Unsent = TScpiServer::kPauseUnsentBytes + 1;
    reader->In = "*OPC?\n";
    server->Adopt(std::move(owned));
    EXPECT_EQ(other.Query("*OPC?"), "1");
    EXPECT_EQ(reader->Unsent, TScpiServer::kPauseUnsentBytes + 1) << "its line waits";
    if (reads) {
      reader->Unsent = 0;
      reader->onWritten();
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return reader->Unsent == 2; }, 5000)) << "\"1\" and its LF";
      ui::EventLoop::WaitUntil([] { return false; }, 600);
      EXPECT_FALSE(closed);
    } else {
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return closed; }, 5000));
      EXPECT_EQ(server->ConnectionCount(), 1u) << "the other client stays";
    }
  }
}

TEST_F(ScpiServer, CommandsWaitForTheChannelWindows) {
  bool ready = false;
  server->CommandsReady = [&] { return ready; };
  ScpiTestClient client(*server);
  client.Feed("*OPC?\n");
  ui::EventLoop::WaitMs(50);
  EXPECT_EQ(client.TakeLine(), std::nullopt);
  ready = true;
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !client.Pending().empty(); }, 5000));
  EXPECT_EQ(client.TakeLine(), "1");
}

TEST_F(ScpiServer, ListensOnLoopbackAndServesItsOwnUserOnly) {
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  EXPECT_EQ(server->Address(), "127.0.0.1");
  const uint16_t port = server->Port();
  ASSERT_NE(port, 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "SCPI server listening on 127.0.0.1:" + std::to_string(port));

  // A port in use: one line, no listener.
  TScpiServer second;
  std::vector<std::string> secondLog;
  second.Log = [&](const std::string& line) { secondLog.push_back(line); };
  EXPECT_FALSE(second.Listen("127.0.0.1", port));
  EXPECT_EQ(secondLog.size(), 1u);
  EXPECT_EQ(second.Port(), 0);

  // The same user is served.
  std::string mine;
  std::thread own([&] {
    const int fd = Connect(port);
    send(fd, "*OPC?\n", 6, 0);
    mine = ReadLines(fd, 1);
    close(fd);
  });
  ui::EventLoop::WaitUntil([&] { return !mine.empty(); }, 10000);
  own.join();
  EXPECT_EQ(mine, "1\n");

  // The server goes while a client is still connected: its connection goes with it.
  const int stays = Connect(port);
  ASSERT_GE(stays, 0);
  EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return server->ConnectionCount() == 1; }, 5000));
  server.reset();
  char byte;
  EXPECT_LE(recv(stays, &byte, 1, 0), 0) << "closed (or reset) by the server";
  close(stays);

  // Another local account is closed before any command.
  server = std::make_unique<TScpiServer>();
  ASSERT_TRUE(server->Listen("127.0.0.1", port));
  if (geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = Connect(port);
    if (fd < 0) _exit(4);
    send(fd, "*OPC?\n", 6, 0);
    const std::string got = ReadLines(fd, 1);
    _exit(got.empty() ? 0 : 1);
  }
  int status = -1;
  ui::EventLoop::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 15000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user got a reply; 3, 4: the set-up failed";
}

// A connection whose reply lines go to one log shared with other connections, each once its LF
// has come, so that the order of replies across connections shows.
class LoggedConnection : public platform::TcpConnection {
 public:
  LoggedConnection(std::string name, std::vector<std::string>& log) : Name(std::move(name)), Log(log) {}
  void Send(std::string_view text) {
    In.append(text);
    if (onReadable) onReadable();
  }
  std::string read(size_t max) override {
    std::string out = In.substr(0, max);
    In.erase(0, out.size());
    return out;
  }
  size_t bytesAvailable() const override { return In.size(); }
  void write(std::string_view bytes) override {
    Out.append(bytes);
    for (size_t lf; (lf = Out.find('\n')) != std::string::npos; Out.erase(0, lf + 1)) {
      Log.push_back(Name + ":" + Out.substr(0, lf + 1));
    }
  }
  size_t bytesToWrite() const override { return 0; }
  void close() override {}
  std::string peerAddress() const override { return "memory"; }
  uint16_t peerPort() const override { return 0; }
  uint16_t localPort() const override { return 0; }
  bool peerIsLoopback() const override { return false; }

 private:
  std::string Name;
  std::string In;
  std::string Out;
  std::vector<std::string>& Log;
};

// A line of 100,000 commands holds nobody else back: another client's query sent after it is
// answered before the line has ended, whether its commands are absolute, relative ones that all
// fail after the first (no leading ':', the commonest slip in joined SCPI), or setters.
TEST_F(ScpiServer, ScpiLongLineLetsAnotherClientIn) {
  const std::string idn = ::Device->GetIdentification();
  const int count = 100000;
  struct Case {
    const char* Command;
    int Answered;  // queries of the line that answer
  };
  const Case cases[] = {{":SENS:FREQ:STAR?;", count}, {"SENS:FREQ:STAR?;", 1}, {"SENS:FREQ:STAR 1e9;", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Command);
    std::vector<std::string> replies;
    auto ownedA = std::make_unique<LoggedConnection>("a", replies);
    auto ownedB = std::make_unique<LoggedConnection>("b", replies);
    LoggedConnection* a = ownedA.get();
    LoggedConnection* b = ownedB.get();
    server->Adopt(std::move(ownedA));
    server->Adopt(std::move(ownedB));
    std::string line;
    for (int i = 0; i < count; ++i) line += k.Command;
    line += "*IDN?\n";
    a->Send(line);
    b->Send("*IDN?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return replies.size() == 2; }, 30000));
    ASSERT_EQ(replies[0], "b:" + idn + "\n") << "answered while the long line still ran";
    const std::string& longReply = replies[1];
    ASSERT_EQ(longReply.rfind("a:", 0), 0u);
    EXPECT_EQ(std::count(longReply.begin(), longReply.end(), ';'), k.Answered) << "every command ran";
    EXPECT_EQ(longReply.substr(longReply.size() - idn.size() - 1), idn + "\n");
    server->Close();
    server = std::make_unique<TScpiServer>();
  }
}

// A client that shuts only its sending side after its last line (as one-shot tools do) still
// gets every reply, however many, and then the server closes its side.
TEST_F(ScpiServer, HalfClosedClientGetsItsReplies) {
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  const uint16_t port = server->Port();
  const std::string idn = ::Device->GetIdentification();
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "*IDN?\n";
  struct Case {
    std::string Lines;
    std::string Replies;
  };
  const Case cases[] = {{"*IDN?\nFOO\nSYST:ERR?\n*OPC?\n", idn + "\n-113,\"Undefined header\"\n1\n"},
                        {many, [&] {
                           std::string r;
                           for (int i = 0; i < 20000; ++i) r += idn + "\n";
                           return r;
                         }()}};
  for (const Case& k : cases) {
    std::string got;
    std::atomic<bool> done = false;
    std::thread peer([&] {
      const int fd = Connect(port);
      size_t sent = 0;
      while (sent < k.Lines.size()) {
        const ssize_t n = send(fd, k.Lines.data() + sent, k.Lines.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      got = ReadLines(fd, 1 << 30);  // up to the server's close
      close(fd);
      done = true;
    });
    ui::EventLoop::WaitUntil([&] { return done.load(); }, 20000);
    peer.join();
    EXPECT_EQ(got.size(), k.Replies.size());
    EXPECT_TRUE(got == k.Replies) << got.substr(0, 200);
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return server->ConnectionCount() == 0; }, 5000));
  }
}

TEST_F(ScpiServer, TheOwnerOfALocalSocketComesFromTheKernelTables) {
  const std::filesystem::path root = testenv::Root() / "proc";
  std::filesystem::create_directories(root / "net");
  std::ofstream(root / "net/tcp")
      << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
         "   0: 0100007F:13C4 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
         "   1: 0100007F:9C40 0100007F:13C4 01 00000000:00000000 00:00000000 00000000 65534        0 2 1\n";
  std::ofstream(root / "net/tcp6") << "  sl  local_address remote_address st\n";
  EXPECT_EQ(platform::LocalSocketOwner(0x9C40, 0x13C4, root.string()), 65534u);
  EXPECT_EQ(platform::LocalSocketOwner(0x13C4, 0x9C40, root.string()), 1000u);
  EXPECT_EQ(platform::LocalSocketOwner(1, 2, root.string()), std::nullopt);
}

TEST_F(ScpiServer, TheProgramsServerListensOnLoopbackAtTheStoredPort) {
  platform::SettingsStore store((testenv::Root() / "scpi-default.ini").string());
  ASSERT_TRUE(store.writeInteger(platform::SettingsStore::kScpiPort, 0));
  EXPECT_EQ(AutomationStartup({"DemoMode"}, store), std::nullopt);
  ASSERT_NE(RunningScpiServer(), nullptr);
  EXPECT_EQ(RunningScpiServer()->Address(), "127.0.0.1");
  EXPECT_NE(RunningScpiServer()->Port(), 0);
  AutomationShutdown();
  EXPECT_EQ(RunningScpiServer(), nullptr);
}

// A second copy on the data folder of a running one, whose SCPI server holds the port: the one
// message says both, the port by its number.
TEST_F(ScpiServer, SecondCopyScpiPortSaidWithTheFolder) {
  // The rig's main window is the first copy: it holds the data folder; its server the port.
  ASSERT_FALSE(frm->IsSecondCopy());
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  const uint16_t port = server->Port();
  platform::SettingsStore store((testenv::Root() / "scpi-second.ini").string());
  ASSERT_TRUE(store.writeInteger(platform::SettingsStore::kScpiPort, port));
  EXPECT_EQ(AutomationStartup({"DemoMode"}, store), std::nullopt);
  EXPECT_EQ(RunningScpiServer(), nullptr) << "the port is taken";

  auto second = std::make_unique<TMainFrm>();
  clock.advanceMs(TMainFrm::kDelayCreateMs);
  ui::Timer::Fake::RunDue();
  ASSERT_TRUE(second->IsSecondCopy());
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  const std::string text = driver.Box().Shown()[0];
  EXPECT_NE(text.find(TranslateText("Another copy uses this folder")), std::string::npos) << text;
  EXPECT_NE(text.find(TranslateText("Autosave is off")), std::string::npos) << text;
  EXPECT_NE(text.find(TranslateText("SCPI port in use") + " " + std::to_string(port)), std::string::npos) << text;
  second->Shutdown();
  second.reset();
  AutomationShutdown();

  // A second copy whose server listens says nothing of a port.
  driver.Box().ClearLog();
  ASSERT_TRUE(store.writeInteger(platform::SettingsStore::kScpiPort, 0));
  EXPECT_EQ(AutomationStartup({"DemoMode"}, store), std::nullopt);
  ASSERT_NE(RunningScpiServer(), nullptr);
  auto third = std::make_unique<TMainFrm>();
  clock.advanceMs(TMainFrm::kDelayCreateMs);
  ui::Timer::Fake::RunDue();
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  EXPECT_EQ(driver.Box().Shown()[0].find(TranslateText("SCPI port in use")), std::string::npos);
  third->Shutdown();
  third.reset();
  AutomationShutdown();
}

// A copy on a data folder of its own whose SCPI port another program holds: no folder trouble,
// but the port is said on screen, by its number; with the port free, nothing is said at all.
TEST_F(ScpiServer, SecondCopyOtherFolderSaysPort) {
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  const uint16_t taken = server->Port();
  const std::string home = qEnvironmentVariable("TERVAN_HOME").toStdString();
  struct TRestoreHome {
    std::string home;
    ~TRestoreHome() { qputenv("TERVAN_HOME", QByteArray::fromStdString(home)); }
  } restore{home};
  qputenv("TERVAN_HOME", QByteArray::fromStdString((testenv::Root() / "other-copy").string()));
  platform::SettingsStore store((testenv::Root() / "scpi-other.ini").string());
  for (const int port : {static_cast<int>(taken), 0}) {
    SCOPED_TRACE(port);
    driver.Box().ClearLog();
    ASSERT_TRUE(store.writeInteger(platform::SettingsStore::kScpiPort, port));
    EXPECT_EQ(AutomationStartup({"DemoMode"}, store), std::nullopt);
    EXPECT_EQ(RunningScpiServer() == nullptr, port != 0);
    auto other = std::make_unique<TMainFrm>();
    clock.advanceMs(TMainFrm::kDelayCreateMs);
    ui::Timer::Fake::RunDue();
    EXPECT_FALSE(other->IsSecondCopy()) << "a folder of its own";
    if (port != 0) {
      ASSERT_EQ(driver.Box().Shown().size(), 1u);
      EXPECT_EQ(driver.Box().Shown()[0], TranslateText("SCPI port in use") + " " + std::to_string(port));
    } else {
      EXPECT_EQ(driver.Box().Shown().size(), 0u);
    }
    other->Shutdown();
    other.reset();
    AutomationShutdown();
  }
}

}  // namespace

