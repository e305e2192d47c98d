#pragma once
// The object layer in place of COM automation: nodes are reference-counted handles that hold
// their table row and up to three 0-based indices (never an engine object), every member call
// goes through one error boundary that turns any exception into a result code and an error
// text, and the server's lock count ends an automation-started program when the last object
// goes.
//
// Everything here runs on the user-interface thread.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/NodeTable.h"
#include "instrument/DeviceDeadline.h"
#include "automation/Variant.h"

class TMainFrm;
class TScannerModule;
class TDevice;

namespace automation {

constexpr uint32_t kResultBase = 0x80040000u;
constexpr uint32_t kDispException = 0x80020009u;
constexpr uint32_t kDispMemberNotFound = 0x80020003u;
constexpr const char* kProgId = "K30.Application";
constexpr const char* kApplicationInterface = "IK30";

// 0x80040000 | (number + 0x200).
uint32_t ResultCodeOf(int scpiNumber);

struct Result {
  uint32_t Code = 0;           // 0 success
  int ScpiNumber = 0;          // the failure's SCPI number (0: none)
  std::string Description;     // the exception's message
  std::string Interface;       // the node's interface
  std::string Source;          // "K30.Application" for the application object, else empty
  bool Ok() const { return Code == 0; }
};

struct CallResult {
  Result Outcome;
  Variant Value;
};

// A node object: its row and indices. Holds one server lock while it lives.
struct NodeData : std::enable_shared_from_this<NodeData> {
  NodeData(const NodeRow& row, std::array<int, 3> index, int indexCount);
  ~NodeData();
  NodeData(const NodeData&) = delete;
  NodeData& operator=(const NodeData&) = delete;

  const NodeRow& Row;
  const std::array<int, 3> Index;  // 0-based: channel first, then the node's further indices
  const int IndexCount;
};

// The program's objects a member reaches, looked up once per call.
struct Targets {
  TMainFrm& Main;
  TScannerModule& Scanner;
  TDevice& Device;
};

// What a handler gets: its node, its arguments converted to the member's types, the targets.
struct TCall {
  const NodeData& Self;
  const std::vector<Variant>& Args;  // leading arguments, then a put's value
  const Targets* Found = nullptr;
  const Targets& T() const;
  int Channel() const { return Self.Index[0]; }
};

// The number a property's put carries: its last argument.
inline double PutNumber(const TCall& c) { return c.Args.back().asDouble(); }

// A wait a command leaves its connection in, in place of waiting itself: the line stops after
// the command, the window and the other connections go on, and once Ended says so the server
// runs Resume as the connection's next step (it may queue an error by throwing, or leave another
// wait), then the rest of the line, before any other connection's commands.
struct TParkedWait {
  std::function<bool()> Ended;
  std::function<void()> Resume;
};

// What one SCPI connection has started and asked for. The server's connections each own one;
// the nodes reach the one whose command runs through TAutomationServer::Caller.
struct TClientMarks {
  TClientMarks();
  ~TClientMarks();
  TClientMarks(const TClientMarks&) = delete;
  TClientMarks& operator=(const TClientMarks&) = delete;

  // The sweep module's count of delivered sweeps when this client last started a sweep, while
  // that sweep may still be under way: *OPC? and *WAI wait for the count to pass it.
  std::optional<uint64_t> SweepMark;
  // Times SweepMark was set: a line tells by it whether it started the sweep itself.
  uint64_t SweepMarks = 0;
  // The links lost (TSweepWaits::LinkLosses) when SweepMark was set: one lost since cut that
  // sweep, whatever was forgotten of the cut after it (an ABOR, a *RST).
  uint64_t SweepMarkLosses = 0;
  // The interruptions (TSweepWaits::Interrupts, an ABOR from any client) when SweepMark was set:
  // one that came after it ended that sweep, also when the wait for it begins only later.
  uint64_t SweepMarkInterrupts = 0;
  // This client asked for the remote state (REM, RWL) or the hidden window (HIDE); when the
  // last client that asked goes, the window returns to local or is shown.
  bool Remote = false;
  bool Hidden = false;
  // The wait the connection's line is parked on.
  std::optional<TParkedWait> Parked;
  // Errors a command leaves beside the reply it gives (QueueBesideReply); the connection's
  // queue takes them once the command has run.
  std::vector<std::pair<int, std::string>> ErrorsBesideReply;
};

// How a wait for a sweep ended.
enum class SweepWaitEnd {
  Delivered,    // the sweep module delivered a sweep after the mark
  Interrupted,  // ABOR
  Stopped,      // the sweep engine went idle without delivering it
  Cut,          // a link fault cut it (TSweepWaits::CutCause)
  Lost,         // lost link, standby, the main window's or the server's end
};

// The server module: lock count, the AUTOMATION switch and what happens when the last lock goes.
class TAutomationServer {
 public:
  static int LockCount();
  static void AddLock();
  static void RemoveLock();
  // Set by the "AUTOMATION" switch: the program ends once the lock count drops to 0.
  static bool AutomationSwitch;
  // Set while the server stops: a waiting member ends its wait with 200.
  static bool Stopping;
  // Asks the program to close as SIGTERM does (posted to the user-interface thread). Tests
  // replace it.
  static std::function<void()> PostClose;
  // The marks of the connection whose command runs; null for in-process callers.
  static TClientMarks* Caller;
};

// Parks the caller's connection on a wait (see TParkedWait). An in-process caller has no line
// to park: Resume runs at once, on what is there now.
void ParkCaller(std::function<bool()> ended, std::function<void()> resume);

// Notes in the caller's marks that its command asked for a sweep (INIT, a trigger): its waits
// hold until the sweep module has delivered one more sweep, or no sweep can come any more. A
// bus-source INIT that leaves the engine waiting for its trigger asks for nothing yet. Nothing
// for in-process callers.
void NoteSweepStarted();
// The same for a sweep the caller's command found under way or coming (a refused INIT while one
// runs, a state load that starts one, a sweep that starts once the link is up); nothing when none is.
void NoteSweepUnderWay();
// A wait for the sweep module to deliver a sweep after mark, looked at from outside: it never
// runs the event loop. It ends otherwise as SweepWaitEnd says. While the link is being made it
// holds for the sweeps that start once the link is up, at most kLinkStartMs from its start;
// nothing else bounds it: each of the other ends comes without a client's help.
class TSweepWait {
 public:
  explicit TSweepWait(uint64_t mark);
  // The wait for a sweep asked for when lossesAtMark links had been lost and interruptsAtMark
  // interruptions had come: an interruption since then ended it, however late the wait begins.
  TSweepWait(uint64_t mark, uint64_t lossesAtMark, uint64_t interruptsAtMark);
  // How the wait has ended; nothing while it goes on.
  std::optional<SweepWaitEnd> End() const;

 private:
  bool Starting() const;
  uint64_t Mark;
  uint64_t Interrupts;
  uint64_t Losses;
  uint64_t MarkLosses;
  mutable TDeviceDeadline LinkStart;
};
// Queues an error in the caller's connection beside the reply its command still gives (a query
// that answers and says what is wrong with the answer). Nothing for in-process callers.
void QueueBesideReply(int number, const std::string& message);
constexpr int kLinkStartMs = 30000;
// Whether the link is being made, and for at most kLinkStartMs of the deadline: a command that
// needs the instrument waits for it as for a sweep.
bool LinkStartingWithin(TDeviceDeadline& deadline);
// Parks the caller until the link is made (or kLinkStartMs have passed), then runs then; at once
// when no link is being made.
void AfterLinkStart(std::function<void()> then);
// Raises 200 with the reason a wait's end gives when the instrument is not connected: a setting
// the engine takes only from a connected instrument is refused, not dropped.
void RequireLink();
// The error a wait's end leaves (0 for a delivered sweep): 213 for ABOR, else 200 with the
// reason in text ("the sweep stopped before it ended", what the engine found wrong with the
// instrument, "No instrument is connected", ...).
int SweepWaitError(SweepWaitEnd end, std::string& text);
// Every client mark alive (the server's connections).
const std::vector<TClientMarks*>& AllClientMarks();

// ---- In-process API --------------------------------------------------------------------------
// A new application object (IK30).
Node createApplication();
// Runs a child getter: the index argument (if the child takes one) is args[0].
CallResult child(const Node& node, std::string_view name, const std::vector<Variant>& args = {});
// Runs a member: a get, a put (the value last in args) or a method.
CallResult invoke(const Node& node, std::string_view member, CallKind kind, const std::vector<Variant>& args = {});

// ---- Helpers for handlers -------------------------------------------------------------------
// Looks up the main window, the sweep module and the device; raises 200, with the reason, when
// the main window is gone, shut down or without its channel windows.
Targets LookupTargets();
// Truncates toward zero; non-finite or outside int32 raises 222 "Data out of range".
int32_t CheckedInt32(double value);
// Rounds to nearest; non-finite or outside int32 raises 222 "Data out of range".
int32_t RoundedInt32(double value);
// A Variant array (1-D; 2-D with one row or one column) as doubles; else 220 "Parameter error".
std::vector<double> DoubleVectorFromVariant(const Variant& value);

// A value read back through a unit conversion (Hz kept in MHz, s in ns) as it was put: when the
// text of 15 significant digits reads back to a neighbour of value (one binary digit off), that
// value; else value itself. Tables read back with it; single values get it when replied.
double AsPut(double value);
// AsPut on every element.
std::vector<double> AsPut(std::vector<double> values);

// The texts of the SCPI numbers that the tree raises.
const char* ErrorText(int scpiNumber);
// Raises EAbort with the number's text.
[[noreturn]] void Raise(int scpiNumber);
// Raises 224 with LineTextRefusal's reason when a client's text that a file written line by line
// keeps as a line's value cannot be kept as written (maxBytes: what that file takes, 0 for no
// limit). The setters of such texts call it: the kit's and standards' names, a window's title,
// the fixture networks' and the cable list's file names.
void RefuseLineText(std::string_view text, size_t maxBytes = 0);
// Whether the command that runs came from an SCPI client (not an in-process caller).
inline bool OverScpi() { return TAutomationServer::Caller != nullptr; }
// Refuses, over SCPI only, a setting the trace or channel cannot take: -221 "Settings
// conflict;<reason>", nothing changed. In-process callers keep the setter's silent way.
void RefuseOverScpi(const std::string& reason);
// Raises 200 naming what the member needs and does not find (the program is starting or
// closing): every execution error says why.
[[noreturn]] void RaiseGone(const char* what);

}  // namespace automation
