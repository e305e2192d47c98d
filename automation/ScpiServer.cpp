#include "automation/ScpiServer.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>

#include "automation/AutomationCore.h"
#include "automation/ScpiParser.h"
#include "automation/ScpiSession.h"
#include "base/AsciiCase.h"
#include "instrument/ScannerModule.h"
#include "instrument/SweepWaits.h"
#include "shell/MainFrm.h"

namespace automation {

namespace {
constexpr size_t kReadChunk = 64 * 1024;

// A line that holds nothing but ABOR (any case, long or short form, an optional leading ':').
bool IsAbortLine(const std::string& line) {
  if (line.size() > 64 || !scpi::IsCleanText(line)) return false;
  const std::vector<scpi::Command> commands = scpi::ParseLine(line);
  if (commands.size() != 1) return false;
  const scpi::Command& cmd = commands[0];
  if (cmd.Error != 0 || cmd.Common || cmd.Query || !cmd.Params.empty() || cmd.Mnemonics.size() != 1) return false;
  const std::string word = UpperAscii(cmd.Mnemonics[0]);
  return word == "ABOR" || word == "ABORT";
}

}  // namespace

TScpiServer::TScpiServer() : OwnerUid(static_cast<uint32_t>(geteuid())), Alive(std::make_shared<bool>(true)) {
  CommandsReady = [] { return MainFrm != nullptr && (MainFrm->IsShutDown() || MainFrm->GetView(0) != nullptr); };
  ProgramEnding = [] { return MainFrm != nullptr && MainFrm->IsShutDown(); };
  Log = [](const std::string& text) { std::cerr << text << std::endl; };
}

TScpiServer::~TScpiServer() {
  *Alive = false;
  Close();
  TAutomationServer::Stopping = false;
}

bool TScpiServer::Listen(const std::string& address, uint16_t port) {
  if (!platform::Tcp::MakeListener) return false;
  Listener = platform::Tcp::MakeListener();
  Listener->onConnection = [this](std::unique_ptr<platform::TcpConnection> c) { Adopt(std::move(c)); };
  std::string error;
  if (!Listener->listen(address, port, error)) {
    Listener.reset();
    if (Log) Log("SCPI server cannot listen on " + address + ":" + std::to_string(port) + ": " + error);
    return false;
  }
  if (Log) Log("SCPI server listening on " + Listener->address() + ":" + std::to_string(Listener->port()));
  return true;
}

uint16_t TScpiServer::Port() const { return Listener ? Listener->port() : 0; }
std::string TScpiServer::Address() const { return Listener ? Listener->address() : std::string(); }

void TScpiServer::Adopt(std::unique_ptr<platform::TcpConnection> socket) {
  if (!socket) return;
  if (Connections.size() >= kMaxConnections) {
    socket->close();
    return;
  }
  // A local client of another account is refused before it sends anything: there is no
  // authentication beyond this.
  if (socket->peerIsLoopback()) {
    const std::optional<uint32_t> owner = platform::LocalSocketOwner(socket->peerPort(), socket->localPort());
    if (!owner || *owner != OwnerUid) {
      socket->close();
      return;
    }
  }
  auto c = std::make_shared<Connection>();
  c->Socket = std::move(socket);
  c->Session = std::make_unique<TScpiSession>();
  std::weak_ptr<Connection> weak = c;
  c->Socket->onReadable = [this, weak] {
    if (ConnectionPtr c = weak.lock()) ReadFrom(c);
  };
  c->Socket->onClosed = [this, weak] {
    if (ConnectionPtr c = weak.lock()) DropLater(c);
  };
  c->Socket->onWritten = [this, weak] {
    ConnectionPtr c = weak.lock();
    if (!c) return;
    ++c->Taken;
    if (Runnable(*c)) Schedule();
  };
  // Also to a peer that has closed its side only: it still reads what it is owed.
  c->Session->Output = [weak](std::string_view bytes) {
    ConnectionPtr c = weak.lock();
    if (c && !c->Ending && c->Socket) c->Socket->write(bytes);
  };
  Connections.push_back(c);
  ReadFrom(c);
}

bool TScpiServer::HasWork(const Connection& c) const {
  return !c.Ending && (!c.Queue.empty() || c.Session->InLine());
}

bool TScpiServer::OverBound(const Connection& c) const {
  // A program that ends drops its lines (RunOne): nothing need wait for a reader then.
  return HasWork(c) && c.Socket->bytesToWrite() > kPauseUnsentBytes && !(ProgramEnding && ProgramEnding());
}

bool TScpiServer::Runnable(const Connection& c) const {
  if (!HasWork(c) || OverBound(c)) return false;
  // Nor for a wait, when the program ends.
  if (ProgramEnding && ProgramEnding()) return true;
  return !c.Session->Parked() || c.Session->WaitEnded();
}

bool TScpiServer::AnyParked() const {
  return std::any_of(Connections.begin(), Connections.end(),
                     [](const ConnectionPtr& c) { return !c->Ending && c->Session->Parked(); });
}

size_t TScpiServer::ParkedCount() const {
  return static_cast<size_t>(std::count_if(Connections.begin(), Connections.end(),
                                           [](const ConnectionPtr& c) { return !c->Ending && c->Session->Parked(); }));
}

void TScpiServer::WatchParked() {
  if (Watching || !platform::Tcp::NextTurn) return;
  Watching = true;
  std::weak_ptr<bool> alive = Alive;
  // Nothing tells a wait's end to the server: its conditions are looked at every few ms, as a
  // wait that ran the event loop looked at them after every turn.
  platform::Tcp::NextTurn(
      [this, alive] {
        std::shared_ptr<bool> a = alive.lock();
        if (!a || !*a) return;
        Watching = false;
        HandOn();
      },
      kParkedCheckMs);
}

bool TScpiServer::AnyRunnable() const {
  return std::any_of(Connections.begin(), Connections.end(), [this](const ConnectionPtr& c) { return Runnable(*c); });
}

bool TScpiServer::HoldsAbort(const Connection& c, uint64_t at) const {
  if (c.Ending || !c.Session->InLine() || SlowReader(c)) return false;
  // A line whose wait has ended goes on ahead of the ABOR when it came before the ABOR (DueAt):
  // the ABOR is for what it runs next. Ending that wait again would let the line start its next
  // sweep after the ABOR. So the ABOR waits until such a line is parked on a wait that has not
  // ended, which it then ends, or has ended; the lines a looping client sends after the ABOR
  // hold it not.
  if (c.Session->Parked()) return c.Session->WaitEnded() && c.LineAt < at;
  return c.First && c.WentOnAt < at;
}

bool TScpiServer::SlowReader(const Connection& c) const {
  if (!OverBound(c)) {
    c.OverSince.reset();
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!c.OverSince) c.OverSince = now;
  return now - *c.OverSince >= std::chrono::milliseconds(SlowReaderMs);
}

void TScpiServer::CheckSlowReaderLater(const ConnectionPtr& c) {
  if (c->SlowCheck || !platform::Tcp::NextTurn) return;
  c->SlowCheck = true;
  std::weak_ptr<bool> alive = Alive;
  std::weak_ptr<Connection> weak = c;
  // A reader that takes nothing more gives no notice: the look comes from a timer.
  platform::Tcp::NextTurn(
      [this, alive, weak] {
        std::shared_ptr<bool> a = alive.lock();
        ConnectionPtr c = weak.lock();
        if (!a || !*a || !c) return;
        c->SlowCheck = false;
        HandOn();
      },
      SlowReaderMs + 1);
}

bool TScpiServer::AbortMayRunNow(uint64_t at) const {
  // A command that waits in place (the calibration sweep's box) is ended by it at once; a parked
  // wait too, unless a line that went on after its own wait runs: the ABOR then comes after
  // that line's end, as any other connection's command does.
  return Running || (AnyParked() && std::none_of(Connections.begin(), Connections.end(),
                                                 [&](const ConnectionPtr& c) { return HoldsAbort(*c, at); }));
}

void TScpiServer::HandOn() {
  if (!Running) {
    const bool anyParked = AnyParked();
    const std::vector<ConnectionPtr> all = Connections;
    for (const ConnectionPtr& c : all) {
      if (!c->AbortHeld || c->Ending) continue;
      // With no wait left to end, a held ABOR runs in its connection's turn as any line does.
      c->AbortHeld = anyParked && RunAbortsDue(c);
    }
  }
  if (AnyRunnable()) Schedule();
  if (AnyParked()) WatchParked();
}

void TScpiServer::WatchStall(const ConnectionPtr& c) {
  if (c->Watched || !platform::Tcp::NextTurn) return;
  c->Watched = true;
  const size_t taken = c->Taken;
  std::weak_ptr<bool> alive = Alive;
  std::weak_ptr<Connection> weak = c;
  platform::Tcp::NextTurn(
      [this, alive, weak, taken] {
        std::shared_ptr<bool> a = alive.lock();
        ConnectionPtr c = weak.lock();
        if (!a || !*a || !c) return;
        c->Watched = false;
        if (c->Ending || !OverBound(*c)) return;
        if (c->Taken != taken) {
          WatchStall(c);
          return;
        }
        if (Log) Log("SCPI client " + c->Socket->peerAddress() + " read none of its replies: closed");
        Drop(c);
      },
      StalledMs);
}

bool TScpiServer::Full(const Connection& c) const {
  return c.Queue.size() >= kMaxQueuedCommands || c.QueuedBytes >= kMaxQueuedBytes;
}

void TScpiServer::ReadFrom(const ConnectionPtr& c) {
  // A connection the peer closed is still read: what it sent before the close runs.
  while (!c->Ending && c->Socket && !Full(*c) && c->Socket->bytesAvailable() > 0) {
    std::string bytes = c->Socket->read(kReadChunk);
    if (bytes.empty()) break;
    TakeLines(*c, std::move(bytes));
  }
  // While a line waits (parked, or in the calibration sweep's box), ABOR from any connection
  // goes ahead of everything queued: it ends the wait. While a line that went on after its
  // wait runs, it is held for that line's end.
  if (!c->Ending && (Running || AnyParked())) c->AbortHeld = RunAbortsDue(c);
  // A peer that takes none of its replies is watched; a parked line is not stalled.
  if (HasWork(*c) && OverBound(*c)) WatchStall(c);
  HandOn();
}

bool TScpiServer::RunAbortsDue(const ConnectionPtr& c) {
  bool held = false;
  for (auto it = c->Queue.begin(); it != c->Queue.end();) {
    if (!it->Abort) {
      ++it;
      continue;
    }
    if (!AbortMayRunNow(it->At)) {
      held = true;
      ++it;
      continue;
    }
    const std::string line = std::move(it->Line);
    c->QueuedBytes -= line.size();
    it = c->Queue.erase(it);
    try {
      (void)c->Session->Execute(line);  // ABOR has no reply
    } catch (const std::exception& e) {
      c->Session->PushError(0, e.what());
    }
  }
  return held;
}

void TScpiServer::TakeLines(Connection& c, std::string&& bytes) {
  // A line on a connection that had nothing to run joins those waiting for a turn as it comes.
  const auto queue = [&](Entry&& entry) {
    entry.At = Tick();
    if (c.Queue.empty() && !c.Session->InLine()) c.ReadyAt = entry.At;
    c.Queue.push_back(std::move(entry));
  };
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t lf = bytes.find('\n', from);  // only the new bytes are searched
    const size_t end = lf == std::string::npos ? bytes.size() : lf;
    if (c.Dropping) {
      if (lf == std::string::npos) return;
      c.Dropping = false;
      from = lf + 1;
      continue;
    }
    c.Input.append(bytes, from, end - from);
    if (c.Input.size() > kMaxLineBytes) {
      // The line is dropped up to its LF; its error takes its place in the queue.
      c.Input.clear();
      c.Input.shrink_to_fit();
      queue(Entry{{}, true});
      c.Dropping = lf == std::string::npos;
      if (lf == std::string::npos) return;
      from = lf + 1;
      continue;
    }
    if (lf == std::string::npos) return;
    std::string line = std::move(c.Input);
    c.Input.clear();
    while (!line.empty() && line.back() == '\r') line.pop_back();
    c.QueuedBytes += line.size();
    const bool abort = IsAbortLine(line);
    queue(Entry{std::move(line), false, abort});
    from = lf + 1;
  }
}

void TScpiServer::Schedule(int delayMs) {
  if (Scheduled || !platform::Tcp::NextTurn) return;
  Scheduled = true;
  std::weak_ptr<bool> alive = Alive;
  platform::Tcp::NextTurn(
      [this, alive] {
        std::shared_ptr<bool> a = alive.lock();
        if (!a || !*a) return;
        Scheduled = false;
        RunOne();
      },
      delayMs);
}

bool TScpiServer::Ready() const { return !CommandsReady || CommandsReady(); }

void TScpiServer::RunOne() {
  // One command at a time: a command that waits ends with its own reschedule.
  if (Running) return;
  const bool anyQueued = std::any_of(Connections.begin(), Connections.end(),
                                     [this](const ConnectionPtr& c) { return Runnable(*c); });
  if (!anyQueued) return;
  if (!Ready()) {
    Schedule(10);
    return;
  }
  const ConnectionPtr c = NextToRun();
  if (!c) return;
  if (!c->Session->InLine()) c->LineAt = c->ReadyAt;
  if (c->Session->Parked()) {
    c->First = true;
    c->WentOnAt = c->LineAt;
    ++WentOn;
  }
  Running = true;
  c->Running = true;
  bool abortLine = false;
  if (OnCommand) OnCommand();
  try {
    if (c->Session->InLine() && ProgramEnding && ProgramEnding()) {
      // The rest of the line would only fail, one command after another, while the program
      // ends: it goes, and so does the rest of its reply; a wait it is parked on ends as the
      // program's end ends waits, with its answer.
      c->Session->EndLine();
    } else if (!c->Session->InLine()) {
      Entry entry = std::move(c->Queue.front());
      c->Queue.pop_front();
      c->QueuedBytes -= entry.Line.size();
      abortLine = entry.Abort;
      if (entry.TooLong) {
        c->Session->PushError(scpi::kTooMuchData, scpi::TransportErrorText(scpi::kTooMuchData));
      } else {
        c->Session->Begin(std::move(entry.Line));
      }
    }
    // A slice of the line, then the other connections and the window have their turn.
    if (c->Session->InLine()) {
      const size_t passed = c->Session->WaitsPassed();
      if (c->Session->Continue(kSliceCommands)) (void)c->Session->TakeReply();
      // A wait that had ended before the line reached it is gone on after as one it parked on:
      // the rest keeps the turn, or another client's change could come between the sweep and
      // what the line reads of it.
      if (c->Session->WaitsPassed() != passed && !c->First) {
        c->First = true;
        c->WentOnAt = c->LineAt;
      }
    }
    // Parked again, or at its end: the turn goes round again.
    if (!c->Session->InLine() || c->Session->Parked()) c->First = false;
    // What it has left to run waits behind what became due meanwhile. An ABOR takes no time and
    // no turn, as when it runs ahead of everything to end a wait: the line behind it keeps the
    // place it had, or the lines other clients sent after it would run first. Only once for one
    // place: a client that sends nothing but ABOR lines would otherwise keep it while they last.
    if (!c->Session->Parked()) {
      if (abortLine && c->AbortKeptAt != c->ReadyAt) {
        c->AbortKeptAt = c->ReadyAt;
      } else {
        c->ReadyAt = Tick();
      }
    }
  } catch (const std::exception& e) {
    // Only running out of memory gets here; the server must go on serving. The line goes; what
    // of its reply was sent gets its LF where that can still be had.
    try {
      (void)c->Session->TakeReply();
    } catch (const std::exception&) {
      c->Session->DropLine();
    }
    c->Session->PushError(0, e.what());
  }
  c->Running = false;
  Running = false;

  if (c->Ending) {
    // Ended by the server while its command ran: it goes now that the command has returned.
    Drop(c);
  } else {
    // Over the bound of unsent replies it goes on once its peer has taken some (onWritten).
    ReadFrom(c);
    // Closed by its peer: the connection goes after its last line, once its replies are sent.
    if (c->Closed && !HasWork(*c)) Drop(c, true);
  }
  HandOn();
}

uint64_t TScpiServer::DueAt(const Connection& c) const {
  // A line as it came, the rest of a line as its last slice ended. A line that is parked, or
  // whose own sweep has come while the rest of it waited for a turn ahead of its wait (which
  // would end at once), is due as of when the line came: it goes on ahead of every line that
  // came after it, also of those that came while it ran and kept the turn. A setting change
  // queued behind it, which would have restarted the sweep had it run during the sweep, cannot
  // come between the sweep's end and the line's rest, and the line reads the sweep it waited
  // for. A line that came before it waits for no more than that one line of each client whose
  // lines keep parking and going on again.
  if (c.Session->InLine() && (c.Session->Parked() || c.Session->LineSweepDelivered())) return c.LineAt;
  return c.ReadyAt;
}

TScpiServer::ConnectionPtr TScpiServer::NextToRun() {
  // A line that went on after its wait keeps the turn while it runs (the others wait for it; the
  // window is served between its slices), and while its reader keeps up with its replies; paused
  // for a slow reader it lets the others in, and takes the turn back once the reader has caught
  // up (onWritten).
  for (const ConnectionPtr& x : Connections) {
    if (!x->First || x->Ending || !x->Session->InLine()) continue;
    if (Runnable(*x)) return x;
    // Over the bound for a reader that keeps up, it keeps the turn: onWritten brings it back.
    if (!x->Session->Parked() && OverBound(*x) && !SlowReader(*x)) {
      CheckSlowReaderLater(x);
      return nullptr;
    }
  }
  // Else the turns go in the order the lines became due (DueAt).
  ConnectionPtr next;
  uint64_t due = 0;
  for (const ConnectionPtr& x : Connections) {
    if (!Runnable(*x)) continue;
    const uint64_t at = DueAt(*x);
    if (!next || at < due) {
      next = x;
      due = at;
    }
  }
  return next;
}

void TScpiServer::DropLater(const ConnectionPtr& c) {
  // The peer sends no more: the lines it sent before run in order, waits included (a script
  // that sends INIT;*WAI;:MMEM:STOR... and goes relies on that), their replies sent while the
  // peer still reads; its partial line goes.
  if (c->Closed) return;
  ReadFrom(c);
  c->Closed = true;
  if (c->Running) return;
  if (HasWork(*c)) {
    HandOn();
    return;
  }
  // With nothing left to run it goes after the callback that reported the close has returned.
  std::weak_ptr<bool> alive = Alive;
  if (!platform::Tcp::NextTurn) return;
  platform::Tcp::NextTurn(
      [this, alive, c] {
        std::shared_ptr<bool> a = alive.lock();
        if (a && *a && !c->Running && !HasWork(*c)) Drop(c, true);
      },
      0);
}

void TScpiServer::Drop(const ConnectionPtr& c, bool afterReplies) {
  c->Closed = true;
  c->Ending = true;
  if (c->Running) return;
  auto it = std::find(Connections.begin(), Connections.end(), c);
  if (it == Connections.end()) return;
  Connections.erase(it);
  if (c->Socket) {
    c->Socket->onReadable = nullptr;
    c->Socket->onClosed = nullptr;
    c->Socket->onWritten = nullptr;
    if (afterReplies) {
      c->Socket->closeWhenSent();
    } else {
      c->Socket->close();
    }
  }
  c->Queue.clear();
  c->Session.reset();  // the connection's application object, and its lock, go here
  // Whatever it held (the turn of a resumed line, an ABOR held for it) goes on to the next.
  HandOn();
}

void TScpiServer::Close() {
  TAutomationServer::Stopping = true;
  const std::vector<ConnectionPtr> all = Connections;
  // Nothing more runs: no queued line, no held ABOR.
  for (const ConnectionPtr& c : all) {
    c->Queue.clear();
    c->QueuedBytes = 0;
    c->AbortHeld = false;
  }
  for (const ConnectionPtr& c : all) {
    // A parked wait ends as the server's stop ends every wait, and what it owes its client
    // (`*OPC?`'s 1) goes before the close.
    const bool owed = !c->Running && !c->Ending && c->Session && c->Session->InLine() && c->Session->Parked();
    if (owed) c->Session->EndLine();
    Drop(c, owed);
  }
  if (Listener) {
    Listener->close();
    Listener.reset();
  }
}

}  // namespace automation
