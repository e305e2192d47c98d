#include "ui/QtTcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "platform/Tcp.h"
#include "ui/Application.h"

namespace ui {

namespace {

// What is read ahead of the server: beyond it, a connection whose queue is full is left unread
// in the system's buffers, and TCP holds its client back.
constexpr size_t kReadAhead = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
// How long a connection the server has ended may take to send what it still owes its peer.
constexpr int kLingerMs = 30000;

std::string AddressText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  }
  return text;
}

uint16_t PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// Sends from the front of out; false when the connection failed. What the system does not take
// now stays in out.
bool SendSome(int fd, std::string& out) {
  size_t sent = 0;
  while (sent < out.size()) {
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    out.clear();
    return false;
  }
  out.erase(0, sent);
  return true;
}

// A connection the server has ended while replies were still unsent: sends them, then closes.
class Lingerer : public QObject {
 public:
  Lingerer(int fd, std::string out) : QObject(QCoreApplication::instance()), fd_(fd), out_(std::move(out)) {
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Write, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Send(); });
    QTimer::singleShot(kLingerMs, this, [this] { Finish(); });
  }
  ~Lingerer() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  void Send() {
    if (fd_ < 0) return;
    if (!SendSome(fd_, out_) || out_.empty()) Finish();
  }
  void Finish() {
    if (fd_ < 0) return;
    notifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    deleteLater();
  }

  int fd_;
  std::string out_;
  QSocketNotifier* notifier_ = nullptr;
};

// A connected socket driven by the event loop. Its own reading and writing, not QTcpSocket's:
// a peer that shuts only its sending side (as one-shot tools do after their last line) must
// still get its replies, and QTcpSocket closes the whole connection at the end of the input.
class QtTcpConnection : public platform::TcpConnection {
 public:
  explicit QtTcpConnection(int fd) : fd_(fd) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    socklen_t size = sizeof peer_;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer_), &size) != 0) peer_ = {};
    size = sizeof local_;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local_), &size) != 0) local_ = {};
    reader_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read);
    writer_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Write);
    writer_->setEnabled(false);
    QObject::connect(reader_, &QSocketNotifier::activated, reader_, [this] { Application::Guard([this] { Receive(); }); });
    QObject::connect(writer_, &QSocketNotifier::activated, writer_, [this] { Flush(); });
  }
  ~QtTcpConnection() override { close(); }

  std::string read(size_t max) override {
    const size_t n = std::min(max, in_.size() - inPos_);
    std::string out = in_.substr(inPos_, n);
    inPos_ += n;
    if (inPos_ == in_.size()) {
      in_.clear();
      inPos_ = 0;
    }
    if (reader_ != nullptr && !ended_ && in_.size() - inPos_ < kReadAhead) reader_->setEnabled(true);
    return out;
  }
  size_t bytesAvailable() const override { return in_.size() - inPos_; }
  void write(std::string_view bytes) override {
    if (fd_ < 0 || failed_) return;
    out_.append(bytes);
    Flush();
  }
  size_t bytesToWrite() const override { return out_.size(); }
  void close() override {
    if (fd_ < 0) return;
    DropNotifiers();
    ::close(fd_);
    fd_ = -1;
    out_.clear();
  }
  void closeWhenSent() override {
    if (fd_ < 0) return;
    if (failed_ || out_.empty()) {
      close();
      return;
    }
    DropNotifiers();
    new Lingerer(fd_, std::move(out_));
    fd_ = -1;
    out_.clear();
  }
  std::string peerAddress() const override { return AddressText(peer_); }
  uint16_t peerPort() const override { return PortOf(peer_); }
  uint16_t localPort() const override { return PortOf(local_); }
  bool peerIsLoopback() const override {
    const QHostAddress a(QString::fromStdString(AddressText(peer_)));
    if (a.isLoopback()) return true;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped && QHostAddress(v4).isLoopback();
  }

 private:
  void Receive() {
    if (fd_ < 0) return;
    bool arrived = false;
    char chunk[kReadChunk];
    while (in_.size() - inPos_ < kReadAhead) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        in_.append(chunk, static_cast<size_t>(n));
        arrived = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The end of the input (the peer's FIN) or a failed connection: nothing more to read.
      ended_ = true;
      if (n < 0) {
        failed_ = true;
        out_.clear();
        writer_->setEnabled(false);
      }
      break;
    }
    if (ended_ || in_.size() - inPos_ >= kReadAhead) reader_->setEnabled(false);
    // Either callback may close this connection.
    const bool ended = ended_;
    if (arrived && onReadable) onReadable();
    if (ended && !reported_ && fd_ >= 0) {
      reported_ = true;
      if (onClosed) onClosed();
    }
  }
  void Flush() {
    if (fd_ < 0 || failed_) return;
    // A failed send is also seen by the reader, which reports it.
    if (!SendSome(fd_, out_)) failed_ = true;
    writer_->setEnabled(!failed_ && !out_.empty());
  }
  void DropNotifiers() {
    for (QSocketNotifier* n : {reader_, writer_}) {
      if (n == nullptr) continue;
      n->setEnabled(false);
      QObject::disconnect(n, nullptr, nullptr, nullptr);
      n->deleteLater();
    }
    reader_ = nullptr;
    writer_ = nullptr;
  }

  int fd_;
  sockaddr_storage peer_{};
  sockaddr_storage local_{};
  QSocketNotifier* reader_ = nullptr;
  QSocketNotifier* writer_ = nullptr;
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;
  bool ended_ = false;     // no more input
  bool failed_ = false;    // nothing can be sent any more
  bool reported_ = false;  // onClosed has run
};

// Hands each accepted socket's descriptor to a connection of the program's own.
class Server : public QTcpServer {
 public:
  std::function<void(int)> onDescriptor;

 protected:
  void incomingConnection(qintptr descriptor) override {
    if (onDescriptor) {
      onDescriptor(static_cast<int>(descriptor));
    } else {
      ::close(static_cast<int>(descriptor));
    }
  }
};

class QtTcpListener : public platform::TcpListener {
 public:
  QtTcpListener() {
    server_.onDescriptor = [this](int fd) {
      auto connection = std::make_unique<QtTcpConnection>(fd);
      if (onConnection) Application::Guard([&] { onConnection(std::move(connection)); });
    };
  }
  ~QtTcpListener() override { close(); }

  bool listen(const std::string& address, uint16_t port, std::string& error) override {
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(address))) {
      error = "not an address: " + address;
      return false;
    }
    if (!server_.listen(host, port)) {
      error = server_.errorString().toStdString();
      return false;
    }
    return true;
  }
  uint16_t port() const override { return server_.serverPort(); }
  std::string address() const override { return server_.serverAddress().toString().toStdString(); }
  void close() override { server_.close(); }

 private:
  Server server_;
};

}  // namespace

void InstallQtTcp() {
  platform::Tcp::MakeListener = [] { return std::make_unique<QtTcpListener>(); };
  platform::Tcp::NextTurn = [](std::function<void()> task, int delayMs) {
    QTimer::singleShot(delayMs < 0 ? 0 : delayMs, QCoreApplication::instance(),
                       [task = std::move(task)] { Application::Guard(task); });
  };
}

}  // namespace ui
