/*
 * Connects a test to a TScpiServer through memory rather than a socket. The client and its
 * TestConnection share one State: Feed appends to ToServer and calls the connection's onReadable,
 * and the server reads from there and writes replies into FromServer. Query and Command send a
 * line, run the event loop until a whole reply line has arrived or the server has closed, then
 * take that line. Each side's close is only a flag in State, so the connection and the client can
 * go away in either order.
 */
#include "automation/ScpiTestClient.h"

#include "automation/ScpiServer.h"
#include "platform/Tcp.h"
#include "ui/EventLoop.h"

namespace automation {

class TestConnection;

// Held by shared_ptr from both sides, so it outlives whichever of the client and the connection
// ends first.
struct ScpiTestClient::State {
  std::string ToServer;
  std::string FromServer;
  bool ServerClosed = false;
  bool PeerClosed = false;
  TestConnection* Connection = nullptr;  // while the server holds it
};

class TestConnection : public platform::TcpConnection {
 public:
  explicit TestConnection(std::shared_ptr<ScpiTestClient::State> s) : S(std::move(s)) { S->Connection = this; }
  ~TestConnection() override {
    // Clears the back pointer only if it still names this connection.
    if (S->Connection == this) S->Connection = nullptr;
  }
  std::string read(size_t max) override {
    std::string out = S->ToServer.substr(0, max);
    S->ToServer.erase(0, out.size());
    return out;
  }
  size_t bytesAvailable() const override { return S->ServerClosed ? 0 : S->ToServer.size(); }
  void write(std::string_view bytes) override {
    // Replies written after either side has closed are dropped.
    if (!S->ServerClosed && !S->PeerClosed) S->FromServer.append(bytes);
  }
  size_t bytesToWrite() const override { return 0; }
  void close() override {
    S->ServerClosed = true;
    S->ToServer.clear();
  }
  std::string peerAddress() const override { return "memory"; }
  uint16_t peerPort() const override { return 0; }
  uint16_t localPort() const override { return 0; }
  bool peerIsLoopback() const override { return false; }

 private:
  std::shared_ptr<ScpiTestClient::State> S;
};

ScpiTestClient::ScpiTestClient(TScpiServer& server) : S(std::make_shared<State>()) {
  server.Adopt(std::make_unique<TestConnection>(S));
  // If Adopt has already destroyed the connection, its destructor left Connection null, and the
  // client counts as closed by the server.
  if (S->Connection == nullptr) S->ServerClosed = true;
}

ScpiTestClient::~ScpiTestClient() { Close(); }

void ScpiTestClient::Feed(std::string_view bytes) {
  if (S->ServerClosed || S->PeerClosed) return;
  S->ToServer.append(bytes);
  // Delivery is synchronous: the server reads inside this call.
  if (S->Connection && S->Connection->onReadable) S->Connection->onReadable();
}

std::optional<std::string> ScpiTestClient::TakeLine() {
  const size_t lf = S->FromServer.find('\n');
  if (lf == std::string::npos) return std::nullopt;
  std::string line = S->FromServer.substr(0, lf);
  S->FromServer.erase(0, lf + 1);
  return line;
}

std::optional<std::string> ScpiTestClient::Query(std::string_view line, int timeoutMs) {
  Feed(std::string(line) + "\n");
  ui::EventLoop::WaitUntil([&] { return S->FromServer.find('\n') != std::string::npos || S->ServerClosed; },
                           timeoutMs);
  return TakeLine();
}

bool ScpiTestClient::Command(std::string_view line, int timeoutMs) {
  // The connection's commands run in order: the answer to *OPC? comes once the line has run.
  Feed(std::string(line) + "\n*OPC?\n");
  ui::EventLoop::WaitUntil([&] { return S->FromServer.find('\n') != std::string::npos || S->ServerClosed; },
                           timeoutMs);
  // With "SENS:AVER:CLE", the server receives "SENS:AVER:CLE\n*OPC?\n", and Command is true only
  // if the first reply line is "1". A query in the line would reply first and make Command return
  // false.
  return TakeLine() == std::optional<std::string>("1");
}

std::vector<std::string> ScpiTestClient::QueuedErrors() {
  std::vector<std::string> all;
  // Capped at 40 reads, more than the session's 32-entry queue, so a server that never answers "No
  // error" cannot hold the loop forever.
  for (int i = 0; i < 40; ++i) {
    const std::optional<std::string> e = Query("SYST:ERR?");
    if (!e) {
      all.push_back("(no reply)");
      break;
    }
    if (*e == "0,\"No error\"") break;
    all.push_back(*e);
  }
  return all;
}

void ScpiTestClient::Close() {
  if (S->PeerClosed) return;
  // What was sent stays readable, as on a socket whose peer has closed.
  S->PeerClosed = true;
  // onClosed is not raised once the server has closed its own end.
  if (S->Connection && !S->ServerClosed && S->Connection->onClosed) S->Connection->onClosed();
}

bool ScpiTestClient::ClosedByServer() const { return S->ServerClosed; }
size_t ScpiTestClient::Unread() const { return S->ToServer.size(); }
const std::string& ScpiTestClient::Pending() const { return S->FromServer; }

}  // namespace automation
