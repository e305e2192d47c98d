#include "ui/QtTcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <deque>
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
// Unsent bytes are kept in pieces of about this size, and sent up to this many pieces at once.
constexpr size_t kPiece = 256 * 1024;
constexpr size_t kPiecesPerSend = 64;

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

// Sends what the system takes now of size bytes at data, adding it to sent; false when the
// connection failed.
bool SendSome(int fd, const char* data, size_t size, size_t& sent) {
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  return true;
}

// Sends from the front of out; false when the connection failed. What the system does not take
// now stays in out.
bool SendSome(int fd, std::string& out) {
  size_t sent = 0;
  if (!SendSome(fd, out.data(), out.size(), sent)) {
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
    // The server writes a turn's replies in few pieces of its own making: a short last piece
    // (a reply's LF) must not wait for the peer's acknowledgement of the piece before it.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
    if (unsent_ == 0) {
      // Straight from the writer's bytes: only what the system leaves is copied.
      size_t sent = 0;
      if (!SendSome(fd_, bytes.data(), bytes.size(), sent)) {
        Fail();
        return;
      }
      bytes.remove_prefix(sent);
      if (bytes.empty()) return;
    }
    // Kept in pieces, so that what is sent is dropped without moving what is not.
    if (out_.empty() || out_.back().size() + bytes.size() > kPiece) {
      out_.emplace_back(bytes);
    } else {
      out_.back().append(bytes);
    }
    unsent_ += bytes.size();
    writer_->setEnabled(true);
  }
  size_t bytesToWrite() const override { return unsent_; }
  void close() override {
    if (fd_ < 0) return;
    DropNotifiers();
    ::close(fd_);
    fd_ = -1;
    ClearOut();
  }
  void closeWhenSent() override {
    if (fd_ < 0) return;
    if (failed_ || unsent_ == 0) {
      close();
      return;
    }
    DropNotifiers();
    std::string rest = out_.front().substr(outFront_);
    for (size_t k = 1; k < out_.size(); ++k) rest += out_[k];
    new Lingerer(fd_, std::move(rest));
    fd_ = -1;
    ClearOut();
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
      if (n < 0) Fail();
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
    bool some = false;
    while (unsent_ != 0) {
      iovec pieces[kPiecesPerSend];
      size_t count = 0;
      for (; count < kPiecesPerSend && count < out_.size(); ++count) {
        const size_t skip = count == 0 ? outFront_ : 0;
        pieces[count].iov_base = out_[count].data() + skip;
        pieces[count].iov_len = out_[count].size() - skip;
      }
      msghdr message{};
      message.msg_iov = pieces;
      message.msg_iovlen = count;
      const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        Fail();
        return;
      }
      some = true;
      unsent_ -= static_cast<size_t>(n);
      for (size_t left = static_cast<size_t>(n); left > 0;) {
        const size_t here = out_.front().size() - outFront_;
        if (left < here) {
          outFront_ += left;
          break;
        }
        left -= here;
        out_.pop_front();
        outFront_ = 0;
      }
    }
    writer_->setEnabled(unsent_ != 0);
    // The last call: the writer may write again, or close this connection.
    if (some && onWritten) onWritten();
  }
  void Fail() {
    failed_ = true;
    ClearOut();
    if (writer_ != nullptr) writer_->setEnabled(false);
  }
  void ClearOut() {
    out_.clear();
    outFront_ = 0;
    unsent_ = 0;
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
  std::deque<std::string> out_;  // unsent, in order
  size_t outFront_ = 0;          // of out_.front(), sent already
  size_t unsent_ = 0;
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
