#include "automation/AutomationCore.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "model/Services.h"
#include "display/RangeView.h"
#include "automation/ScpiServer.h"
#include "instrument/Device.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SweepWaits.h"
#include "platform/UiDispatcher.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "traces/MeasureList.h"

namespace automation {

void RefuseLineText(std::string_view text, size_t maxBytes) {
  const TReason why = LineTextRefusal(text, maxBytes);
  if (!why.empty()) throw EAbort(ErrorText(224) + std::string("; ") + why.English, 224);
}

namespace {

int g_locks = 0;
std::vector<TClientMarks*> g_clients;

// The window goes back to local, or is shown, once no client holds what it asked for.
void ReleaseClientRequests(bool remote, bool hidden) {
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return;
  bool otherRemote = false, otherHidden = false;
  for (const TClientMarks* m : g_clients) {
    otherRemote = otherRemote || m->Remote;
    otherHidden = otherHidden || m->Hidden;
  }
  if (remote && !otherRemote && MainFrm->GetRemoteState() != 0) MainFrm->SetRemoteState(0);
  if (hidden && !otherHidden) MainFrm->ShowMainWindow();
}

bool ToBool(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Bool: return v.asBool();
    case Variant::Kind::Int: return v.asInt() != 0;
    case Variant::Kind::Double: return v.asDouble() != 0;
    default: Raise(220);
  }
}

int32_t ToLong(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Int: return v.asInt();
    case Variant::Kind::Bool: return v.asBool() ? 1 : 0;
    case Variant::Kind::Double: return CheckedInt32(v.asDouble());
    default: Raise(220);
  }
}

double ToDouble(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Double: return v.asDouble();
    case Variant::Kind::Int: return v.asInt();
    case Variant::Kind::Bool: return v.asBool() ? 1 : 0;
    case Variant::Kind::Text: {
      // The conversion's own failure: no SCPI number.
      return StrToFloatAnySeparator(v.asText());
    }
    default: Raise(220);
  }
}

Variant Convert(const Variant& v, ValueType type) {
  switch (type) {
    case ValueType::Bool: return ToBool(v);
    case ValueType::Long: return ToLong(v);
    case ValueType::Double: return ToDouble(v);
    case ValueType::Text:
    case ValueType::Keyword:
      if (v.kind() != Variant::Kind::Text) Raise(220);
      // A client's text may end up as a value of a file written line by line (a kit or
      // standard name, a caption, a file name a state keeps): one with a line break would
      // become lines of their own there. Refused here, for every member alike; the members
      // whose text is such a value refuse what else a line cannot keep (RefuseLineText).
      if (HoldsLineBreak(v.asText())) throw EAbort(ErrorText(224) + std::string("; ") + LineBreakRefusal().English, 224);
      return v;
    case ValueType::Node:
      if (v.kind() != Variant::Kind::Node) Raise(220);
      return v;
    case ValueType::Array:
    case ValueType::None: return v;
  }
  return v;
}

// Converts the arguments a call gives to the member's types (a put's value last).
std::vector<Variant> ConvertArgs(const MemberRow& m, CallKind kind, const std::vector<Variant>& args) {
  std::vector<ValueType> types = m.Args;
  if (kind == CallKind::Put) types.push_back(m.Type);
  if (args.size() != types.size()) Raise(220);
  std::vector<Variant> out;
  out.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) out.push_back(Convert(args[i], types[i]));
  return out;
}

Result Failure(const NodeData& node, ErrorStyle style, int number, std::string message) {
  Result r;
  r.ScpiNumber = number;
  r.Code = style == ErrorStyle::DispException ? kDispException : ResultCodeOf(number);
  r.Description = std::move(message);
  r.Interface = node.Row.Interface;
  r.Source = node.Row.Source;
  return r;
}

// Checks a child's index argument (1-based) against its kind; raises the kind's error.
void CheckIndex(IndexKind kind, int value, const NodeData& parent, const Targets* t) {
  auto within = [&](int low, int high, int error) {
    if (value < low || value > high) Raise(error);
  };
  switch (kind) {
    case IndexKind::None:
    case IndexKind::Unchecked: return;
    case IndexKind::Channel: within(1, t->Main.ChannelCount, 201); return;
    case IndexKind::ServiceChannel: within(1, t->Main.ChannelCount, 114); return;
    case IndexKind::Marker: within(1, 16, 203); return;
    case IndexKind::KitStandard: within(1, 4, 114); return;
    case IndexKind::Port: within(1, 2, 114); return;
    case IndexKind::ColorPair: within(1, 8, 114); return;
    case IndexKind::Trace: {
      TRangeView* view = t->Main.GetView(parent.Index[0]);
      const int count = view != nullptr && view->GetTraces() != nullptr ? view->GetTraces()->GetCount() : 0;
      within(1, count, 202);
      return;
    }
  }
}

// The error boundary: runs body, catching every exception into the result.
template <class F>
CallResult Boundary(const NodeData& node, ErrorStyle style, F&& body) {
  CallResult out;
  try {
    out.Value = body();
  } catch (const EAbort& e) {
    out.Value = Variant();  // a child made in this call goes with it
    out.Outcome = Failure(node, style, e.HelpContext, e.what());
  } catch (const std::exception& e) {
    out.Value = Variant();
    out.Outcome = Failure(node, style, 0, e.what());
  } catch (...) {
    out.Value = Variant();
    out.Outcome = Failure(node, style, 0, "Unknown exception");
  }
  return out;
}

CallResult NotFound(const NodeData& node, std::string_view name) {
  CallResult out;
  out.Outcome.Code = kDispMemberNotFound;
  out.Outcome.Description = "Unknown member " + std::string(name);
  out.Outcome.Interface = node.Row.Interface;
  out.Outcome.Source = node.Row.Source;
  return out;
}

}  // namespace

uint32_t ResultCodeOf(int scpiNumber) { return kResultBase | static_cast<uint32_t>(scpiNumber + 0x200); }

NodeData::NodeData(const NodeRow& row, std::array<int, 3> index, int indexCount)
    : Row(row), Index(index), IndexCount(indexCount) {
  TAutomationServer::AddLock();
}

NodeData::~NodeData() { TAutomationServer::RemoveLock(); }

const Targets& TCall::T() const {
  if (Found == nullptr) RaiseGone("the main window");
  return *Found;
}

TClientMarks::TClientMarks() { g_clients.push_back(this); }

TClientMarks::~TClientMarks() {
  std::erase(g_clients, this);
  if (TAutomationServer::Caller == this) TAutomationServer::Caller = nullptr;
  ReleaseClientRequests(Remote, Hidden);
}

const std::vector<TClientMarks*>& AllClientMarks() { return g_clients; }

namespace {

// The scanner's view for the marks: a sweep measuring or armed now.
bool SweepUnderWay(const TScanner& s) { return s.GetState() == TScanner::MEAS || s.IsExternalArmed(); }

void MarkCaller() {
  if (TClientMarks* caller = TAutomationServer::Caller) {
    caller->SweepMark = TSweepWaits::Delivered();
    caller->SweepMarkLosses = TSweepWaits::LinkLosses();
    caller->SweepMarkInterrupts = TSweepWaits::Interrupts();
    ++caller->SweepMarks;
  }
}

}  // namespace

void NoteSweepStarted() {
  if (TAutomationServer::Caller == nullptr || ScannerModule == nullptr) return;
  const TScanner& s = ScannerModule->GetScanner();
  // Under the bus source the trigger starts the sweep, and marks it then.
  if (!SweepUnderWay(s) && ScannerModule->TriggerSource == TScannerModule::SourceBus) return;
  // Whatever else: the wait finds out at once when no sweep can come (no instrument, standby).
  MarkCaller();
}

void NoteSweepUnderWay() {
  if (TAutomationServer::Caller == nullptr || ScannerModule == nullptr) return;
  const TScanner& s = ScannerModule->GetScanner();
  const bool coming = s.IsLinkStarting() && ScannerModule->TriggerMode != TScannerModule::Hold &&
                      ScannerModule->TriggerSource != TScannerModule::SourceBus;
  if (SweepUnderWay(s) || coming) MarkCaller();
}

void QueueBesideReply(int number, const std::string& message) {
  if (TClientMarks* caller = TAutomationServer::Caller) caller->ErrorsBesideReply.emplace_back(number, message);
}

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A time limit on a parked wait, judged at the server's looks at it.
TDeviceDeadline ParkedDeadline(int64_t limitMs) { return TDeviceDeadline(SteadyMs(), limitMs, TScpiServer::kParkedCheckMs); }

}  // namespace

bool LinkStartingWithin(TDeviceDeadline& deadline) {
  // Every look counts, so that one after a stall of the host is known as late.
  const bool over = deadline.Over(SteadyMs());
  return ScannerModule != nullptr && ScannerModule->GetScanner().IsLinkStarting() && !over;
}

void AfterLinkStart(std::function<void()> then) {
  auto deadline = std::make_shared<TDeviceDeadline>(ParkedDeadline(kLinkStartMs));
  if (!LinkStartingWithin(*deadline)) {
    then();
    return;
  }
  // Ends early when the server stops or the window goes, as every wait does.
  ParkCaller(
      [deadline] {
        return !LinkStartingWithin(*deadline) || TAutomationServer::Stopping || MainFrm == nullptr ||
               MainFrm->IsShutDown();
      },
      std::move(then));
}

void ParkCaller(std::function<bool()> ended, std::function<void()> resume) {
  TClientMarks* caller = TAutomationServer::Caller;
  if (caller == nullptr) {
    resume();
    return;
  }
  caller->Parked = TParkedWait{std::move(ended), std::move(resume)};
}

TSweepWait::TSweepWait(uint64_t mark) : TSweepWait(mark, TSweepWaits::LinkLosses(), TSweepWaits::Interrupts()) {}

TSweepWait::TSweepWait(uint64_t mark, uint64_t lossesAtMark, uint64_t interruptsAtMark)
    : Mark(mark),
      Interrupts(interruptsAtMark),
      Losses(TSweepWaits::LinkLosses()),
      MarkLosses(lossesAtMark),
      LinkStart(ParkedDeadline(kLinkStartMs)) {}

// The link is being made: the sweep starts once it is up.
// (The engine counts as in standby until the sequence has asked the instrument.)
bool TSweepWait::Starting() const { return LinkStartingWithin(LinkStart); }

std::optional<SweepWaitEnd> TSweepWait::End() const {
  if (ScannerModule == nullptr) return SweepWaitEnd::Lost;
  if (TSweepWaits::Delivered() > Mark) return SweepWaitEnd::Delivered;
  // An ABOR ended the sweep unless a link fault had cut it before (that cause is named below).
  if (TSweepWaits::Interrupts() != Interrupts && TSweepWaits::LossesAtLastInterrupt() == MarkLosses) {
    return SweepWaitEnd::Interrupted;
  }
  const TScanner& s = ScannerModule->GetScanner();
  if (TAutomationServer::Stopping || MainFrm == nullptr || MainFrm->IsShutDown()) return SweepWaitEnd::Lost;
  if (TSweepWaits::LinkLosses() != Losses) return SweepWaitEnd::Cut;
  if (s.IsPowerMeterRenewing() || (!Starting() && (!s.Connected || s.InOrEnteringStandby()))) {
    return SweepWaitEnd::Lost;
  }
  // Idle: neither measuring nor holding an armed list nor connecting, so nothing will deliver
  // the sweep; when a link fault cut the last one, or the link was lost since the sweep was
  // asked for (an ABOR or *RST sent before the link was back forgets the cut, not its cause),
  // that is why.
  if (!SweepUnderWay(s) && !Starting()) {
    const bool cut = !TSweepWaits::CutCause().empty() || TSweepWaits::LinkLosses() != MarkLosses;
    return cut ? SweepWaitEnd::Cut : SweepWaitEnd::Stopped;
  }
  return std::nullopt;
}

int SweepWaitError(SweepWaitEnd end, std::string& text) {
  switch (end) {
    case SweepWaitEnd::Delivered: return 0;
    case SweepWaitEnd::Interrupted: text = ErrorText(213); return 213;
    case SweepWaitEnd::Stopped: text = "the sweep stopped before it ended"; return 200;
    case SweepWaitEnd::Cut:
      text = TSweepWaits::CutCause().empty() ? TSweepWaits::LastLossCause() : TSweepWaits::CutCause();
      return 200;
    case SweepWaitEnd::Lost: break;
  }
  if (TAutomationServer::Stopping || MainFrm == nullptr || MainFrm->IsShutDown()) {
    text = "the program is closing";
  } else if (ScannerModule == nullptr) {
    text = "No instrument is connected";
  } else if (const TScanner& s = ScannerModule->GetScanner();
             !s.GetLinkProblem().empty() && s.GetLinkProblem() != TScanner::LostEndsText) {
    text = s.GetLinkProblem();
  } else if (s.IsLinkStarting()) {
    text = "the instrument did not connect in time";
  } else if (!s.Connected) {
    text = "No instrument is connected";
  } else if (s.InOrEnteringStandby()) {
    text = "the instrument is in standby";
  } else {
    text = "the link to the instrument was lost";
  }
  return 200;
}

void RequireLink() {
  if (ScannerModule != nullptr && ScannerModule->GetScanner().Connected) return;
  std::string text;
  SweepWaitError(SweepWaitEnd::Lost, text);
  throw EAbort(text, 200);
}

bool TAutomationServer::AutomationSwitch = false;
TClientMarks* TAutomationServer::Caller = nullptr;
bool TAutomationServer::Stopping = false;
std::function<void()> TAutomationServer::PostClose = [] {
  platform::UiDispatcher::get().post([] { TProgramStart::RequestClose(); });
};

int TAutomationServer::LockCount() { return g_locks; }
void TAutomationServer::AddLock() { ++g_locks; }
void TAutomationServer::RemoveLock() {
  --g_locks;
  // Looked at only when a lock goes: a program started for automation that no client ever
  // reached keeps running.
  if (g_locks == 0 && AutomationSwitch && PostClose) PostClose();
}

Node createApplication() {
  const NodeRow* row = FindNode(kApplicationInterface);
  return std::make_shared<const NodeData>(*row, std::array<int, 3>{}, 0);
}

Targets LookupTargets() {
  TMainFrm* main = MainFrm;
  if (main == nullptr || main->IsShutDown() || main->GetView(0) == nullptr || ScannerModule == nullptr ||
      Device == nullptr) {
    const bool closing = TAutomationServer::Stopping || (main != nullptr && main->IsShutDown());
    throw EAbort(closing ? "the program is closing" : "the main window is not open", 200);
  }
  return Targets{*main, *ScannerModule, *Device};
}

CallResult child(const Node& node, std::string_view name, const std::vector<Variant>& args) {
  const MemberRow* m = node ? FindMember(node->Row, name) : nullptr;
  if (m == nullptr || m->Kind != MemberKind::Child) return NotFound(*node, name);
  return Boundary(*node, m->GetStyle, [&]() -> Variant {
    const NodeRow* childRow = FindNode(m->Child);
    if (childRow == nullptr) RaiseGone("the node's interface");
    std::array<int, 3> index = node->Index;
    int count = node->IndexCount;
    if (childRow->Index == IndexKind::None) {
      if (!args.empty()) Raise(220);
    } else {
      if (args.size() != 1) Raise(220);
      const int32_t value = ToLong(args[0]);
      std::optional<Targets> found;
      if (childRow->Index != IndexKind::Unchecked) found.emplace(LookupTargets());
      CheckIndex(childRow->Index, value, *node, found ? &*found : nullptr);
      if (count >= 3) RaiseGone("room for a fourth index");
      // An unchecked index of -2^31 stays at the bottom instead of wrapping round.
      index[static_cast<size_t>(count++)] = value == INT32_MIN ? INT32_MIN : value - 1;
    }
    return Node(std::make_shared<const NodeData>(*childRow, index, count));
  });
}

CallResult invoke(const Node& node, std::string_view member, CallKind kind, const std::vector<Variant>& args) {
  const MemberRow* m = node ? FindMember(node->Row, member) : nullptr;
  if (m == nullptr) return NotFound(*node, member);
  Handler h = nullptr;
  ErrorStyle style = m->GetStyle;
  switch (kind) {
    case CallKind::Get: h = m->Kind == MemberKind::Property ? m->Get : nullptr; break;
    case CallKind::Put:
      h = m->Kind == MemberKind::Property ? m->Put : nullptr;
      style = m->PutStyle;
      break;
    case CallKind::Call: h = m->Kind == MemberKind::Method ? m->Call : nullptr; break;
  }
  if (m->Kind == MemberKind::Child && kind == CallKind::Get) return child(node, member, args);
  if (h == nullptr) return NotFound(*node, member);
  return Boundary(*node, style, [&]() -> Variant {
    const std::vector<Variant> converted = ConvertArgs(*m, kind, args);
    std::optional<Targets> found;
    if (m->NeedsTarget) found.emplace(LookupTargets());
    TCall call{*node, converted, found ? &*found : nullptr};
    return h(call);
  });
}

int32_t CheckedInt32(double value) {
  if (!std::isfinite(value)) Raise(222);
  const double t = std::trunc(value);
  if (t < -2147483648.0 || t > 2147483647.0) Raise(222);
  return static_cast<int32_t>(t);
}

int32_t RoundedInt32(double value) {
  if (!std::isfinite(value)) Raise(222);
  return CheckedInt32(std::round(value));
}

std::vector<double> DoubleVectorFromVariant(const Variant& value) {
  std::vector<double> out;
  auto element = [&](const Variant& v) {
    switch (v.kind()) {
      case Variant::Kind::Double: out.push_back(v.asDouble()); break;
      case Variant::Kind::Int: out.push_back(v.asInt()); break;
      case Variant::Kind::Bool: out.push_back(v.asBool() ? -1.0 : 0.0); break;
      case Variant::Kind::Text: out.push_back(StrToFloatAnySeparator(v.asText())); break;
      default: throw EAbort("Type mismatch");
    }
  };
  switch (value.kind()) {
    case Variant::Kind::Doubles: return value.asDoubles();
    case Variant::Kind::Array:
      for (const Variant& v : value.asArray()) element(v);
      return out;
    case Variant::Kind::Array2D: {
      const Array2D& a = value.asArray2D();
      if (a.Rows < 0 || a.Cols < 0 || a.Items.size() != static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Cols)) {
        Raise(220);
      }
      // One column (a one-by-one array counts as one), else one row.
      if (a.Cols == 1 || a.Rows == 1) {
        for (const Variant& v : a.Items) element(v);
        return out;
      }
      Raise(220);
    }
    default: Raise(220);
  }
}

double AsPut(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  const std::optional<double> general = TryTextToFloat(FloatToGeneralText(value));
  if (general && (*general == std::nextafter(value, HUGE_VAL) || *general == std::nextafter(value, -HUGE_VAL))) {
    return *general;
  }
  return value;
}

std::vector<double> AsPut(std::vector<double> values) {
  for (double& v : values) v = AsPut(v);
  return values;
}

const char* ErrorText(int n) {
  switch (n) {
    case 114: return "Header suffix out of range";
    case 200: return "Execution error";
    case 201: return "Channel index out of range";
    case 202: return "Trace index out of range";
    case 203: return "Marker index out of range";
    case 204: return "Marker not active";
    case 205: return "Invalid trigger source specifier";
    case 206: return "Invalid sweep type specifier";
    case 209: return "Invalid format specifier";
    case 210: return "Invalid data math specifier";
    case 211: return "Trigger system is not in the trigger wait state";
    case 213: return "Init ignored";
    case 214: return "Invalid limit data";
    case 215: return "Invalid segment data";
    case 217: return "Invalid conversion specifier";
    case 218: return "Invalid gating shape specifier";
    case 219: return "Invalid gating type specifier";
    case 220: return "Parameter error";
    case 222: return "Data out of range";
    case 224: return "Illegal parameter value";
    default: return "Execution error";
  }
}

void Raise(int n) { throw EAbort(ErrorText(n), n); }

void RefuseOverScpi(const std::string& reason) {
  if (OverScpi()) throw EAbort("Settings conflict;" + reason, -221);
}

void RaiseGone(const char* what) { throw EAbort(std::string("there is no ") + what + " (the program is starting or closing)", 200); }

}  // namespace automation
