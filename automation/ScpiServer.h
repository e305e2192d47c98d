#pragma once
// The SCPI text server: lines of SCPI from TCP clients (or in-memory test clients), one command
// at a time on the user-interface thread, a line a slice of commands per turn of the event loop
// with the connections served in turn, replies written back, errors kept per connection.
//
// No thread of its own: socket events, parsing and commands all run on the user-interface
// thread, so the engine takes no locks. A command that waits (a single sweep, *OPC?, *WAI, a
// bus trigger's wait for the trigger system, anything that waits for the link to come up, a
// file copy on its worker)
// never runs the event loop inside itself: it parks its connection. The line stops there; the
// window and the other connections go on; a line that is just ABOR, from any connection, runs
// at once and ends the wait. Once the wait has ended the parked line goes on ahead of every line
// that came after it and keeps the turn to its end while it runs (the window is served between
// its slices, no other connection's command runs, an ABOR from another connection included), so
// what it reads after the wait is what the wait waited for. Turns go in the order the lines
// became due, so that clients whose lines keep parking and going on again hold back what came
// before for the line each has in progress at most, an ABOR included. The complete lines a client sent before
// it closed all run, in order, their waits as for any client; the replies go to a peer that
// shut only its sending side, and nowhere once it has closed altogether.
//
// Replies are written to the connection as they are made. A connection with more than
// kPauseUnsentBytes of them unsent runs nothing more until its peer has taken them below that
// (its line pauses; the others and the window are served), so a line of large replies costs the
// bound, not the sum of its replies; a peer that takes none of them for StalledMs is closed. A
// line that went on after its wait pauses so too, but keeps the turn while its reader takes the
// replies as they come: only once the line has stayed over the bound for kSlowReaderMs (its
// reader is slow, or reads nothing) does the turn go round, so a slow reader holds nobody else
// back (and loses the order above for as long as it pauses), and a reader that keeps up keeps it.
//
// Every step that ends something (a slice, a line, a wait, a connection, whatever ended it)
// hands on through HandOn: the next runnable line gets its turn at once, an ABOR held back
// for a resumed line runs, and parked waits stay watched.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Tcp.h"

namespace automation {

class TScpiSession;

class TScpiServer {
 public:
  static constexpr size_t kMaxConnections = 128;
  static constexpr size_t kMaxLineBytes = 4u << 20;         // longer lines are dropped: -223
  static constexpr size_t kMaxQueuedCommands = 1000;       // beyond: not read until it drains
  static constexpr size_t kMaxQueuedBytes = 16u << 20;
  static constexpr size_t kPauseUnsentBytes = 4u << 20;    // beyond: the connection's line pauses
  static constexpr uint16_t kDefaultPort = 5025;
  static constexpr size_t kSliceCommands = 1024;           // of one line, per turn at most
  static constexpr int kParkedCheckMs = 5;                 // how often parked waits are looked at
  static constexpr int kSlowReaderMs = 500;  // a resumed line over the bound this long lets others in

  TScpiServer();
  ~TScpiServer();
  TScpiServer(const TScpiServer&) = delete;
  TScpiServer& operator=(const TScpiServer&) = delete;

  // Listens through platform::Tcp. Says where on standard error, or why not (then no listener).
  bool Listen(const std::string& address, uint16_t port);
  uint16_t Port() const;
  std::string Address() const;
  // Serves a connection: the listener's, or an in-memory one of a test.
  void Adopt(std::unique_ptr<platform::TcpConnection> connection);
  // Closes the listener and every connection. A line parked on a wait ends there as the
  // program's end ends waits (200 queued; `*OPC?` still answers 1) and the connection is closed
  // once that reply has gone; a line in progress goes unfinished.
  void Close();
  size_t ConnectionCount() const { return Connections.size(); }
  // Connections whose line is parked on a wait.
  size_t ParkedCount() const;
  // Times a parked line has gone on after its wait (tests watch it).
  size_t WentOnCount() const { return WentOn; }
  // Commands run once this is true; by default once the main window has made its channel
  // windows (or has shut down, when every command fails with 200).
  std::function<bool()> CommandsReady;
  // True once the program ends (by default once the main window has shut down): a line still in
  // progress then goes unfinished and unanswered, so that a long line never holds up the end.
  std::function<bool()> ProgramEnding;
  // Where the server's few notices go (standard error by default).
  std::function<void(const std::string&)> Log;
  // The user id whose local clients are served (the program's own by default).
  uint32_t OwnerUid;
  // Called on the user-interface thread with every command before it runs (tests watch it).
  std::function<void()> OnCommand;
  // How long a paused connection's peer may take none of its replies before it is closed.
  int StalledMs = 30000;
  // How long a resumed line's replies may stay over the bound before the others get a turn.
  int SlowReaderMs = kSlowReaderMs;

 private:
  struct Entry {
    std::string Line;
    bool TooLong = false;
    bool Abort = false;  // nothing but ABOR: it may run ahead of the rest, and takes no turn
    uint64_t At = 0;     // when it was read (Tick)
  };
  struct Connection {
    std::unique_ptr<platform::TcpConnection> Socket;
    std::unique_ptr<TScpiSession> Session;
    std::string Input;
    size_t Scanned = 0;     // Input[0, Scanned) holds no LF
    bool Dropping = false;  // inside a line that was too long, up to its LF
    std::deque<Entry> Queue;
    size_t QueuedBytes = 0;
    bool Closed = false;  // by the peer or the server: no replies, no more lines
    bool Ending = false;  // by the server: nothing of it runs any more
    bool Running = false;
    bool First = false;      // its line went on after a wait: it keeps the turn while it runs
    bool AbortHeld = false;  // an ABOR line of it waits for a resumed line's end
    uint64_t AbortKeptAt = 0;  // the ReadyAt an ABOR run in its turn kept for the line behind
    // Moments on the server's own count (Tick), which orders the turns by when each became due.
    uint64_t ReadyAt = 0;   // its line (or the rest of it) joined those waiting for a turn
    uint64_t LineAt = 0;    // the line in progress came (its ReadyAt as it began)
    uint64_t WentOnAt = 0;  // the LineAt of the line that went on after its wait
    size_t Taken = 0;        // times the peer took some of the unsent replies
    bool Watched = false;    // a check for a stalled peer is due
    // Since when its unsent replies are over the bound, while they are (SlowReader).
    mutable std::optional<std::chrono::steady_clock::time_point> OverSince;
    bool SlowCheck = false;  // a look at whether its reader is slow is due
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  void ReadFrom(const ConnectionPtr& c);
  void TakeLines(Connection& c, std::string&& bytes);
  // The lines of the connection that are only ABOR, received while a command waits: each runs
  // now, on its connection, unless a resumed line holds it (AbortMayRunNow). Whether any is held.
  bool RunAbortsDue(const ConnectionPtr& c);
  // Whether an ABOR that came at `at` waits for this line: one whose wait has ended and that
  // goes on ahead of the ABOR, or that went on so and runs (neither paused for a slow reader).
  bool HoldsAbort(const Connection& c, uint64_t at) const;
  uint64_t Tick() { return ++Clock; }
  // The moment the connection's line counts as due in the order of turns.
  uint64_t DueAt(const Connection& c) const;
  // Whether the connection's unsent replies have stayed over the bound for kSlowReaderMs.
  bool SlowReader(const Connection& c) const;
  // A look again once a resumed line's reader would count as slow.
  void CheckSlowReaderLater(const ConnectionPtr& c);
  // Whether an ABOR line that came at `at` may run ahead of everything to end a wait now.
  bool AbortMayRunNow(uint64_t at) const;
  bool AnyRunnable() const;
  // The next step after anything has ended: held ABORs that may run now run, the next runnable
  // line gets a turn, parked waits stay watched.
  void HandOn();
  // Whose line runs next (null: nobody's).
  ConnectionPtr NextToRun();
  // A line to begin or one under way.
  bool HasWork(const Connection& c) const;
  // Work whose connection has more unsent replies than the bound: it pauses.
  bool OverBound(const Connection& c) const;
  // Work that may run now: within the bound, and not parked on a wait that goes on.
  bool Runnable(const Connection& c) const;
  // Closes the connection if its peer takes none of its replies for StalledMs while it pauses.
  void WatchStall(const ConnectionPtr& c);
  bool Full(const Connection& c) const;
  bool AnyParked() const;
  // Looks at the parked waits every kParkedCheckMs while any is parked.
  void WatchParked();
  void Schedule(int delayMs = 0);
  void RunOne();
  // Ends a connection: at once, or once the replies it is owed have been sent.
  void Drop(const ConnectionPtr& c, bool afterReplies = false);
  void DropLater(const ConnectionPtr& c);
  bool Ready() const;

  std::unique_ptr<platform::TcpListener> Listener;
  std::vector<ConnectionPtr> Connections;
  uint64_t Clock = 0;
  size_t WentOn = 0;
  bool Scheduled = false;
  bool Watching = false;
  bool Running = false;
  std::shared_ptr<bool> Alive;
};

}  // namespace automation
