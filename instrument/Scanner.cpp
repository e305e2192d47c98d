#include "instrument/Scanner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

#include "instrument/BeepHook.h"
#include "instrument/DeviceDeadline.h"
#include "instrument/ScannerThreads.h"
#include "instrument/SweepWaits.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/ICalibrationFacade.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/UiDispatcher.h"
#include "platform/UsbBackend.h"

namespace {

// Indices in a ten-word register array of the seven words a synthesizer record carries.
constexpr int kRecordWords[TCmdRequest::SynthWordCount] = {
    TSynthesizerTV::wCAL_TIME, TSynthesizerTV::wVCO_CTRL, TSynthesizerTV::wCT_CAL1, TSynthesizerTV::wPLL_CAL1,
    TSynthesizerTV::wVCO_AUTO, TSynthesizerTV::wMIX_COUNT, TSynthesizerTV::wN_CTRL};

// The band byte of a low-power point below the doubler band.
constexpr uint8_t kLowPowerBand = 0x2D;

template <class Words>
TCmdRequest::TSynthWords RecordWords(const Words& words) {
  TCmdRequest::TSynthWords out{};
  for (size_t k = 0; k < TCmdRequest::SynthWordCount; ++k) {
    out[k] = static_cast<uint32_t>(words[static_cast<size_t>(kRecordWords[k])]);
  }
  return out;
}

int ModelRow() {
  const IDeviceModel* device = Services().Device;
  return device ? device->GetModelIndex() : 0;
}

TSynthesizerTV* SynthTV() { return dynamic_cast<TSynthesizerTV*>(Services().SynthesizerTV); }
TSynthesizerTV30* SynthTV30() { return dynamic_cast<TSynthesizerTV30*>(Services().SynthesizerTV30); }

// The placeholder's squared magnitude and magnitude, and the squared magnitude of the overload
// level.
constexpr double kPlaceholderNorm =
    TScanner::Placeholder.Re * TScanner::Placeholder.Re + TScanner::Placeholder.Im * TScanner::Placeholder.Im;
const double kPlaceholderMagnitude = std::sqrt(kPlaceholderNorm);
const double kOverloadPeak = std::pow(10.0, TScanner::OverloadLevel / 10.0);

}  // namespace

struct TScanner::TSynthState {
  TSynthesizerTV::TWords Signal{};
  TSynthesizerTV::TWords Heterodyne{};
  int32_t MeasureDelay = 0;   // us
  int32_t BackScanDelay = 0;  // us
  TSynthesizerTV30* Model14GHz = nullptr;  // the 14 GHz settings, for its band byte
};

TScanner::TScanner(TFObject* owner) : TFContainer(owner) {}

double TScanner::PeakLevel(double peak) { return peak > 0.0 ? std::max(NoLevel, 10.0 * std::log10(peak)) : NoLevel; }

TScanner::~TScanner() {
  if (Link) {
    // Destruction reports nothing: the handlers go before the link stops its threads.
    Link->SetDataHandler({});
    Link->SetConnectedHandler({});
    Link->SetProgressHandler({});
    Link->SetDisconnectedHandler({});
    Link->SetErrorHandler({});
    Link->SetSearchFailedHandler({});
    Link.reset();
  }
  Connected = false;
  // The entries point at channels that the container is about to delete.
  ScanList.clear();
}

void TScanner::Remove(TFObject* child) {
  AbandonPowerMeterReading();  // the reading may be of the channel going
  for (TScanItem& item : ScanList) {
    if (item.Range && static_cast<TFObject*>(item.Range) == child) {
      item.Range = nullptr;
      item.Commands.clear();
    }
  }
  TFContainer::Remove(child);
}

// ---- Scan lists -------------------------------------------------------------------------------

void TScanner::RebuildScanList() {
  if (!Connected) return;
  // New lists: every entry is swept anew before the pass under way ends.
  PassSwept.clear();
  for (TScanItem& item : ScanList) item.Commands.clear();
  ScanList.clear();
  for (TFObject* child : Items) {
    auto* range = dynamic_cast<TRange*>(child);
    // A channel without points would get a list that reads a missing point 0 and never ends.
    if (!range || !range->ChangeNotify || range->GetCount() == 0) continue;
    ScanList.push_back(TScanItem{range, {}});
    BuildScanItem(ScanList.back());
  }
}

void TScanner::BuildScanItem(TScanItem& item) {
  if (!Connected) return;
  item.Commands.clear();
  ResetCaches();
  TRange* range = item.Range;
  if (!range) return;
  const int count = range->GetCount();
  if (count == 0) return;
  ++ListsBuilt;
  if (range->PowerMeterMode) {
    // After a rebuild to fewer points the mode's point may lie past the list; the channel window
    // puts it back to 0 right after, so measure point 0.
    const int point = range->PowerMeterPoint >= 0 && range->PowerMeterPoint < count ? range->PowerMeterPoint : 0;
    item.Commands.reserve(3);
    AddPointCommands(item, point, false);
    return;
  }
  item.Commands.reserve(static_cast<size_t>(count) + 5);
  for (int i = 0; i < count; ++i) AddPointCommands(item, i, false);
  AddPointCommands(item, 0, true);
}

int TScanner::FindScanItem(const TRange* range) const {
  for (size_t k = 0; k < ScanList.size(); ++k) {
    if (ScanList[k].Range == range) return static_cast<int>(k);
  }
  return -1;
}

void TScanner::AddPointCommands(TScanItem& item, int i, bool isEnd) {
  switch (ModelRow()) {
    case 3: AddPointCommandsTV(item, i, isEnd); break;
    case 4: AddPointCommandsTV30(item, i, isEnd); break;
    default: break;
  }
}

TScanner::TSynthState TScanner::StateOf(TSynthesizerTV& synth) {
  TSynthState s;
  synth.GetSignalWords(s.Signal);
  synth.GetHeterodyneWords(s.Heterodyne);
  s.MeasureDelay = synth.GetMeasureDelay();
  s.BackScanDelay = synth.GetBackScanDelay();
  return s;
}

TScanner::TSynthState TScanner::StateOf(TSynthesizerTV30& synth) {
  TSynthState s;
  synth.GetSignalWords(s.Signal);
  synth.GetHeterodyneWords(s.Heterodyne);
  s.MeasureDelay = synth.GetMeasureDelay();
  s.BackScanDelay = synth.GetBackScanDelay();
  s.Model14GHz = &synth;
  return s;
}

void TScanner::AddPointCommandsTV(TScanItem& item, int i, bool isEnd) {
  TSynthesizerTV* synth = SynthTV();
  if (!synth || !item.Range) return;
  const int index = isEnd ? 0 : i;
  if (index < 0 || index >= item.Range->GetCount()) return;
  const TSynthState state = StateOf(*synth);
  TCmdRequest point = TCmdRequest::Point(isEnd ? TCmdRequest::EndCode : static_cast<uint16_t>(index));
  PackSynthBytes(point, item.Range->GetPoint(index)->SynthSettings, state);
  AppendPoint(item, index, isEnd, state, point);
}

void TScanner::AddPointCommandsTV30(TScanItem& item, int i, bool isEnd) {
  TSynthesizerTV30* synth = SynthTV30();
  if (!synth || !item.Range) return;
  const int index = isEnd ? 0 : i;
  if (index < 0 || index >= item.Range->GetCount()) return;
  const TSynthState state = StateOf(*synth);
  TCmdRequest point = TCmdRequest::Point(isEnd ? TCmdRequest::EndCode : static_cast<uint16_t>(index));
  PackSynthBytes(point, item.Range->GetPoint(index)->SynthSettings, state);
  AppendPoint(item, index, isEnd, state, point);
}

void TScanner::AppendPoint(TScanItem& item, int i, bool isEnd, const TSynthState& synth, const TCmdRequest& point) {
  const uint16_t code = point.GetCode();
  // The first records of a list set the whole state: a list may follow any other list.
  const bool first = item.Commands.empty();

  // Synthesizer record.
  const TCmdRequest::TSynthWords signal = RecordWords(synth.Signal);
  const TCmdRequest::TSynthWords heterodyne = RecordWords(synth.Heterodyne);
  const bool signalOn = !SignalOff;
  const bool heterodyneOn = !HeterodyneOff;
  if (first || code == 0 || signal != SignalWordCache || heterodyne != HeterodyneWordCache ||
      signalOn != SignalOnCache || heterodyneOn != HeterodyneOnCache) {
    SignalWordCache = signal;
    HeterodyneWordCache = heterodyne;
    SignalOnCache = signalOn;
    HeterodyneOnCache = heterodyneOn;
    item.Commands.push_back(
        TCmdRequest::Synth(SignalWordCache, HeterodyneWordCache, SignalOnCache, HeterodyneOnCache));
  }

  // Timing record.
  const double pointDelay = item.Range->GetPointDelay(i);
  const uint16_t ticks = isEnd ? BackScanDelayTicks(synth.MeasureDelay, synth.BackScanDelay, pointDelay)
                               : DelayTicks(synth.MeasureDelay, pointDelay);
  const uint16_t ifCode = IFBandwidthCode(item.Range->GetPointIFBW(i));
  if (first || code == 0 || ifCode != IFCodeCache || ticks != TicksCache) {
    IFCodeCache = ifCode;
    TicksCache = ticks;
    item.Commands.push_back(TCmdRequest::Timing(TicksCache, IFCodeCache, LowPower));
  }

  item.Commands.push_back(point);
}

void TScanner::PackSynthBytesTV(TCmdRequest& record, const TPointSynthSettings& plan) {
  TSynthesizerTV* synth = SynthTV();
  if (!synth) return;
  PackSynthBytes(record, plan, StateOf(*synth));
}

void TScanner::PackSynthBytesTV30(TCmdRequest& record, const TPointSynthSettings& plan) {
  TSynthesizerTV30* synth = SynthTV30();
  if (!synth) return;
  PackSynthBytes(record, plan, StateOf(*synth));
}

void TScanner::PackSynthBytes(TCmdRequest& record, const TPointSynthSettings& plan, const TSynthState& synth) {
  record.SetSynthFields(TCmdRequest::Signal, static_cast<uint32_t>(synth.Signal[TSynthesizerTV::wLF]),
                        static_cast<uint32_t>(synth.Signal[TSynthesizerTV::wPLL_CTRL]), plan.Signal);
  record.SetSynthFields(TCmdRequest::Heterodyne, static_cast<uint32_t>(synth.Heterodyne[TSynthesizerTV::wLF]),
                        static_cast<uint32_t>(synth.Heterodyne[TSynthesizerTV::wPLL_CTRL]), plan.Heterodyne);
  if (const TSynthesizerTV30* model = synth.Model14GHz) {
    uint8_t band = static_cast<uint8_t>(plan.Signal.Band);
    if (LowPower && model->CalcFrequency(plan.Signal) < model->Freq2x) band = kLowPowerBand;
    record.SetBand(band);
  } else {
    record.SetBand(0);
  }
}

void TScanner::RebuildAll() {
  if (!Connected) return;
  // A copy: a rebuild must not see the child list change under it.
  const std::vector<TFObject*> children = Items;
  for (TFObject* child : children) {
    if (auto* range = dynamic_cast<TRange*>(child)) range->RebuildPoints();
  }
  RebuildScanList();
}

// ---- Output switches and caches --------------------------------------------------------------

void TScanner::SetSignalOff(bool off) {
  if (off == SignalOff) return;
  const bool previous = SignalOff;
  SignalOff = off;
  FireChange(previous ? 1 : 0);
}

void TScanner::SetHeterodyneOff(bool off) {
  if (off == HeterodyneOff) return;
  const bool previous = HeterodyneOff;
  HeterodyneOff = off;
  FireChange(previous ? 1 : 0);
}

void TScanner::ResetCaches() {
  SignalWordCache.fill(0);
  HeterodyneWordCache.fill(0);
  SignalOnCache = true;
  HeterodyneOnCache = true;
  IFCodeCache = 0;
  TicksCache = 0;
}

void TScanner::FireChange(int previous) {
  if (!OnChange) return;
  const TChangeEvent handler = OnChange;  // a handler may replace itself
  handler(this, previous);
}

void TScanner::FireSweepDone() {
  if (!OnSweepDone) return;
  const TSweepDoneEvent handler = OnSweepDone;
  handler(this);
}

bool TScanner::IsDemoMode() const {
  const IDeviceModel* device = Services().Device;
  return device && device->GetDemoMode();
}

bool TScanner::HasStandbyModel() const {
  const int row = ModelRow();
  return row == 3 || row == 4;
}

TScanner::TLinkHandlerScope::TLinkHandlerScope(int& depth) : Depth(depth) { ++Depth; }
TScanner::TLinkHandlerScope::~TLinkHandlerScope() { --Depth; }

// ---- Link and connect sequence ------------------------------------------------------------

void TScanner::Connect() {
  if (!Link) {
    Link = std::make_unique<TScannerThreads>();
    Link->SetErrorHandler([this] {
      TLinkHandlerScope scope(LinkHandlerDepth);
      LinkFailed();
    });
    Link->SetSearchFailedHandler([this] {
      TLinkHandlerScope scope(LinkHandlerDepth);
      SearchFailed();
    });
    Link->SetConnectedHandler([this] {
      TLinkHandlerScope scope(LinkHandlerDepth);
      LinkConnected();
    });
    Link->SetProgressHandler([this] {
      TLinkHandlerScope scope(LinkHandlerDepth);
      LinkProgress();
    });
    // Installed once for the link's lifetime (the link calls it only when it was connected).
    Link->SetDisconnectedHandler([this] {
      TLinkHandlerScope scope(LinkHandlerDepth);
      LinkDisconnected();
    });
  }
  TLinkHandlerScope scope(LinkHandlerDepth);  // discovery may run the handlers above
  if (!Connected) LinkStarting = true;
  Link->Connect();
  // A search that found nothing to start (no instrument, a failed upload) leaves nothing coming;
  // an upload that went well has the instrument come back running, announced by a notice.
  if (!Connected && !Link->GetDiscoveryProblems().empty()) LinkStarting = false;
}

void TScanner::Disconnect() {
  Renewing = false;  // a link ended on purpose is not made again
  AbandonConnect();
  AbandonStandby();
  AbandonPowerMeterReading();
  if (Link) {
    Link->Disconnect();  // fires OnDisconnect through LinkDisconnected when it was connected
    // Called from inside one of the link's own handlers the link only disconnects: destroying
    // it there would pull it away under its caller. It goes at the next Disconnect outside.
    if (LinkHandlerDepth == 0) Link.reset();
  }
  Connected = false;
  LinkStarting = false;
}

void TScanner::LinkConnected() {
  if (!Link) return;
  AbandonConnect();  // whatever an earlier connection left posted is stale now
  AbandonStandby();
  AbandonPowerMeterReading();
  ConnectPending = true;
  Connected = true;
  LinkStarting = true;
  Renewing = false;
  // Whichever way the sequence ends, nothing is starting any more once it has.
  struct TStarted {
    bool& Flag;
    ~TStarted() { Flag = false; }
  } started{LinkStarting};
  ExternalArmed = false;
  Temperature = TCmdReply::UnsetTemperature;
  SweepPeakA = SweepPeakB = 0.0;
  LastMaxA = LastMaxB = NoLevel;
  // A new connection starts with a clean watch: nothing of the old one may count against it.
  ++WatchGeneration;
  WatchPending = false;
  Silences = 0;
  PassRestarts = 0;
  Link->Sync();
  if (!Connected) return;
  if (HasStandbyModel()) {
    ReadIdentity();
    if (!Connected) return;
    RebuildScanList();
  }
  ContinueConnect(SettleMs, [this] { ConnectSettled(); });
}

void TScanner::AbandonConnect() {
  ++ConnectGeneration;
  ConnectPending = false;
  Deferred = TDeferredStart{};
}

void TScanner::AbandonStandby() {
  ++StandbyGeneration;
  StandbyPending = false;
}

void TScanner::ContinueConnect(int64_t ms, std::function<void()> step) {
  // Waiting here in place would nest every modal run the user starts meanwhile inside the wait,
  // and the sequence could go on only once that window closed.
  const uint64_t generation = ConnectGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation, step = std::move(step)] {
        if (alive.expired() || generation != ConnectGeneration) return;
        if (!Connected || !Link) {
          ConnectPending = false;
          return;
        }
        TLinkHandlerScope scope(LinkHandlerDepth);  // still the link's connected handler
        step();
      },
      ms);
}

void TScanner::ConnectSettled() {
  if (!QueryStandby()) {
    if (Connected && Link) ConnectInit();
    return;
  }
  const TStandbyAnswer answer = AskStandby(false);
  if (!Connected || !Link) return;
  ContinueConnect(StandbyWaitMs, [this, answer] {
    StoreStandby(false, answer);
    if (Connected && Link) ConnectInit();
  });
}

void TScanner::ConnectInit() {
  if (IsDemoMode()) {
    ConnectDone();
    return;
  }
  Link->QueueCommands({TCmdRequest::Init()});
  ContinueConnect(InitWaitMs, [this] { ConnectDone(); });
}

void TScanner::ConnectDone() {
  ConnectPending = false;
  Link->SetDataHandler([this] {
    TLinkHandlerScope scope(LinkHandlerDepth);
    HandleReplies();
  });
  // The sequence's own transfers came through: a link that failed them works again, also when
  // no sweep follows to say so.
  if (LinkProblem == LinkFailsText) LinkProblem.clear();
  CountIdleLinkWhole();
  const TDeferredStart deferred = std::exchange(Deferred, TDeferredStart{});
  if (OnConnect) {
    const TConnectEvent handler = OnConnect;
    handler(this);
  }
  StartDeferred(deferred);
  // Silence and lost points are told only by a sweep. Where none follows the new link (hold
  // mode, the sweep the fault cut aborted or preset meanwhile), or the one that follows is not
  // the sweep the fault cut (continuous sweeping restarted meanwhile), the sequence's own requests
  // came through: the status no longer blames the instrument.
  const bool cutSweepStopped = std::exchange(CutSweepStopped, false);
  if (Connected && Link && !ConnectPending && ((State != MEAS && !ExternalArmed) || cutSweepStopped) &&
      (LinkProblem == NoReplyText || LinkProblem == LostPointsText)) {
    LinkProblem.clear();
    FireChange(State);
  }
}

void TScanner::StartDeferred(const TDeferredStart& deferred) {
  // The sweep asked for while the sequence ran, unless the connect handler started one, stopped
  // the sweep or the link went meanwhile.
  if (!deferred.Wanted || !Connected || !Link || ConnectPending || Deferred.Wanted) return;
  if (State == MEAS || ExternalArmed || Deferred.Stopped) return;
  if (deferred.Armed) {
    ArmExternalTrigger();
  } else {
    StartScanItem(deferred.Item);
  }
}

void TScanner::ReadIdentity() {
  IdentityReadDeferred = false;
  ICalibrationFacade* calibrator = Services().CalibratorModule;
  if (!calibrator) return;
  if (calibrator->IsInstrumentHeld()) {
    // The run or transfer in progress owns the instrument; reading now would be refused and
    // would leave the connect sequence half done. The read follows once it has ended.
    IdentityReadDeferred = true;
    ScheduleIdentityRetry();
    return;
  }
  try {
    calibrator->ReadEeprom();
    IdentityReadError.clear();
  } catch (const std::exception& e) {
    // Reported once per kind of failure; the connection itself goes on.
    const std::string why = e.what();
    if (why != IdentityReadError) std::cerr << "tervan: the instrument's factory data cannot be read: " << why << std::endl;
    IdentityReadError = why;
  }
}

void TScanner::ScheduleIdentityRetry() {
  if (IdentityRetryPosted) return;
  IdentityRetryPosted = true;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive] {
        if (alive.expired()) return;
        IdentityRetryPosted = false;
        RetryIdentityRead();
      },
      IdentityRetryMs);
}

void TScanner::RetryIdentityRead() {
  if (!IdentityReadDeferred) return;
  if (!Connected || !Link) {
    IdentityReadDeferred = false;  // the next connection reads it
    return;
  }
  const ICalibrationFacade* calibrator = Services().CalibratorModule;
  if (calibrator && calibrator->IsInstrumentHeld()) {
    ScheduleIdentityRetry();
    return;
  }
  // Memory requests do not mix with a sweep in progress: stop it, read, and rebuild the lists
  // for what was read (the hardware revision sets register words), then carry on as before.
  const bool measuring = State == MEAS;
  const bool armed = ExternalArmed;
  const int waiting = State;
  StopSweep();
  ReadIdentity();
  if (!Connected || !Link || IdentityReadDeferred) return;
  RebuildScanList();
  if (armed) {
    ArmExternalTrigger();
  } else if (measuring) {
    StartScanItem(0);
  } else if (waiting == WAIT) {
    SetState(WAIT);
  }
}

void TScanner::LinkDisconnected() {
  AbandonConnect();
  AbandonStandby();
  AbandonPowerMeterReading();
  if (Link) Link->SetDataHandler({});
  Connected = false;
  LinkStarting = false;
  ExternalArmed = false;
  if (OnDisconnect) {
    const TDisconnectEvent handler = OnDisconnect;
    handler(this);
  }
}

void TScanner::LinkProgress() {
  LinkStarting = true;
  if (OnProgress) {
    const TProgressEvent handler = OnProgress;
    handler(this);
  }
}

// ---- Sweep state ------------------------------------------------------------------------------

void TScanner::SetState(int state) {
  if (state != MEAS) StrayPoint = false;  // what a stopped sweep sent tells nothing of the next
  if (state == State) return;
  const int previous = State;
  State = state;
  FireChange(previous);
}

std::string TScanner::GetStateText() const {
  switch (State) {
    case STOP: return "STOP";
    case WAIT: return "WAIT";
    case MEAS: return "MEAS";
    default: return "";
  }
}

void TScanner::StartScanItem(int n) {
  if (!Connected || !Link) return;
  // After a rebuild to fewer entries a caller's index may be stale.
  if (n < 0 || static_cast<size_t>(n) >= ScanList.size()) return;
  if (ConnectPending) {
    // Replies are taken only once the sequence has ended: a list sent now would be answered
    // into nothing and the sweep watch would end the new link for silence.
    Deferred = TDeferredStart{true, false, false, n};
    return;
  }
  CurrentItem = static_cast<uint32_t>(n);
  AbandonPowerMeterReading();  // a newer pass: the reading of the older one is stale
  StartPass();
  Link->QueueCommands(ScanList[static_cast<size_t>(n)].Commands);
  ArmReplyWatch();
  SetState(MEAS);
}

// ---- Sweep watch --------------------------------------------------------------------------------

double TScanner::ExpectedListMs(const std::vector<TCmdRequest>& commands) {
  double bandwidth = 0.0;
  int ticks = 0;
  double total = 0.0;
  for (const TCmdRequest& record : commands) {
    if (record.GetCode() == TCmdRequest::TimingCode) {
      ticks = record.GetTimingTicks();
      bandwidth = IFBandwidthFromCode(record.GetTimingIFCode());
    }
    total += (bandwidth >= 1.0 ? 1000.0 / bandwidth : 0.0) + ticks * 0.005;
  }
  return total;
}

void TScanner::ArmReplyWatch() {
  const double expected = CurrentItem < ScanList.size() ? ExpectedListMs(ScanList[CurrentItem].Commands) : 0.0;
  const double limit = std::ceil(ReplyTimeoutFactor * expected);
  ReplyTimeoutMs = std::max<int64_t>(MinReplyTimeoutMs, limit < 9e15 ? static_cast<int64_t>(limit) : INT64_C(9000000000000000));
  LastReplyMs = platform::Clock::get().steadyMs();
  ScheduleReplyWatch(LastReplyMs + ReplyTimeoutMs);
}

void TScanner::ScheduleReplyWatch(int64_t dueMs) {
  // One check pending at a time: a later one looks again when it runs; only an earlier
  // deadline needs a check of its own.
  if (WatchPending && WatchDueMs <= dueMs) return;
  WatchPending = true;
  WatchDueMs = dueMs;
  const uint64_t generation = ++WatchGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation] {
        if (alive.expired()) return;
        WatchReplies(generation);
      },
      dueMs - platform::Clock::get().steadyMs());
}

void TScanner::WatchReplies(uint64_t generation) {
  if (generation != WatchGeneration) return;  // a newer check has taken over
  WatchPending = false;
  const int64_t due = WatchDueMs;
  if (!Connected || !Link || State != MEAS) return;  // a trigger wait or no sweep: not watched
  // Records the reply thread took before the deadline but whose notice has not run yet (a
  // loaded machine runs the timer first) are read before the instrument is called silent: what
  // they hold decides.
  HandleReplies();
  if (WatchPending) return;  // they armed a newer check
  if (!Connected || !Link || State != MEAS) return;
  const int64_t now = platform::Clock::get().steadyMs();
  if (PowerMeterReading || MeterRenewing) {
    // The instrument has nothing to answer while the power meter reads or is renewed: a sensor
    // that takes its time would otherwise be blamed on the instrument.
    ScheduleReplyWatch(now + ReplyTimeoutMs);
    return;
  }
  if (TDeviceDeadline::Late(now, due, ReplyTimeoutMs)) {
    // The program did not run meanwhile, nor did the link's reader take what the instrument
    // sent: the silence is timed again from now.
    ScheduleReplyWatch(now + ReplyTimeoutMs);
    return;
  }
  if (now - LastReplyMs < ReplyTimeoutMs) {
    ScheduleReplyWatch(LastReplyMs + ReplyTimeoutMs);
    return;
  }
  ReplySilence();
}

void TScanner::ReplySilence() {
  if (Silences == 0) {
    // Once: the list (or its end record) may have been lost on the way; resynchronise and
    // send the scan item again.
    Silences = 1;
    if (PassWhole()) {
      // Every point came, the end record did not.
      WholeSinceLostEnd = 0;
      if (LinkProblem.empty()) {
        LinkProblem = LostEndsText;
        FireChange(State);
      }
    }
    const int item = static_cast<int>(CurrentItem);
    ExternalArmed = false;
    Link->Sync();
    if (!Connected || !Link) return;
    StartScanItem(item);
    return;
  }
  // Twice: the instrument has stopped answering while the bus stays up, or answers only with
  // records of no point (a pass that waits for the one point it lost: a power meter's step has
  // no end record to tell it by).
  GiveUpLink(StrayPoint ? LostPointsText : NoReplyText);
}

void TScanner::GiveUpLink(const char* problem) {
  // End the link so that discovery starts it afresh, as after unplugging; the error handler
  // renews it as after any other end.
  Silences = 0;
  PassRestarts = 0;
  StrayPoint = false;
  GivingUp = problem;
  Link->LinkError(problem);
  GivingUp = nullptr;
}

void TScanner::LinkFailed() {
  Silences = 0;
  PassRestarts = 0;
  StrayPoint = false;
  LinkProblem = GivingUp ? GivingUp : LinkFailsText;
  CutSweepStopped = false;
  // The waits for a sweep end now rather than at the next connection, which may come before
  // they look, and name the problem.
  TSweepWaits::NoteLinkLost(LinkProblem);
  // The link disconnects after this handler; the renewal comes from a posted step.
  ScheduleRenewal();
}

void TScanner::SearchFailed() {
  if (Connected || !Link) return;
  // With nothing listed a plug notice is what may change that; a listed instrument that did not
  // answer (at the start too, where its return after the firmware upload is the only notice) is
  // searched for again by itself.
  if (!Renewing && Link->FoundNoDevice()) return;
  LinkStarting = false;
  if (!Link->FoundNoDevice() && LinkProblem.empty()) {
    LinkProblem = LinkFailsText;
    FireChange(State);
  }
  ScheduleRenewal();
}

void TScanner::ScheduleRenewal() {
  if (!Link) return;
  Renewing = true;
  const int64_t pause = RenewPause(++GiveUps);
  LastRenewPause = pause;
  // An instrument that is listed but fails is not searched for before its pause is over,
  // whatever notice comes; one that is not listed at all is searched for at its plug notice.
  const int64_t now = platform::Clock::get().steadyMs();
  Link->HoldOffReconnect(Link->FoundNoDevice() ? now : now + pause);
  // Discovery runs again as after a device notice; the link holds a notice that comes early
  // for the rest of its pause.
  // One renewal on its way at a time: a search that a plug notice started and that failed
  // schedules the next one in place of the one pending.
  const uint64_t generation = ++RenewalGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation] {
        if (alive.expired() || generation != RenewalGeneration || !Renewing || Connected || !Link) return;
        platform::UsbBackend::get().postDeviceChange();
      },
      pause);
}

void TScanner::CountIdleLinkWhole() {
  // Without sweeps no pass comes through whole, and every later fault, however far apart, would
  // wait longer: a link that stays up as long as the pause it came back after (the first pause
  // at least) while nothing is measured counts as whole. A link that keeps failing while it
  // sweeps ends before then or sweeps whole.
  const uint64_t connection = ConnectGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, connection] {
        if (alive.expired() || connection != ConnectGeneration || !Connected || !Link) return;
        if (State != MEAS) GiveUps = 0;
      },
      std::max(LastRenewPause, FirstRenewPause));
}

int64_t TScanner::RenewPause(int ends) const {
  if (ends <= 1) return 0;
  int64_t pause = FirstRenewPause;
  for (int i = 2; i < ends && pause < MaxRenewPause; ++i) pause *= 2;
  return std::min(pause, MaxRenewPause);
}

void TScanner::SetRenewPauses(int64_t firstMs, int64_t maxMs) {
  FirstRenewPause = std::max<int64_t>(firstMs, 0);
  MaxRenewPause = std::max(maxMs, FirstRenewPause);
}

void TScanner::RestartShortPass() {
  if (!Connected || !Link) return;
  // An instrument that loses a point of every pass would be restarted for ever, each restart
  // bringing replies that keep the sweep watch content.
  if (++PassRestarts > MaxPassRestarts) {
    GiveUpLink(LostPointsText);
    return;
  }
  const int item = static_cast<int>(CurrentItem);
  ExternalArmed = false;
  Link->Sync();
  if (Connected && Link) StartScanItem(item);
}

void TScanner::NoteReply() {
  LastReplyMs = platform::Clock::get().steadyMs();
  StrayPoint = false;
  // Replies end a silence; points lost are over only when a pass comes through whole.
  if (LinkProblem == NoReplyText || LinkProblem == LinkFailsText) {
    LinkProblem.clear();
    FireChange(State);
  }
}

void TScanner::StartPass() {
  TRange* range = CurrentRange();
  PassPoints.assign(range ? static_cast<size_t>(std::max(range->GetCount(), 0)) : 0, false);
  PassPointCount = 0;
  // A pass in power-meter mode is one point of many; its averages are the mode's own affair.
  if (range && !range->PowerMeterMode) range->BeginAveragePass();
}

void TScanner::NotePassPoint(uint32_t code) {
  if (code >= PassPoints.size() || PassPoints[code]) return;
  PassPoints[code] = true;
  ++PassPointCount;
}

bool TScanner::PassWhole() const {
  const TRange* range = CurrentRange();
  // A pass in power-meter mode is one point without an end record of its own.
  if (!range || range->PowerMeterMode) return true;
  return PassPointCount >= range->GetCount();
}

void TScanner::ArmExternalTrigger() {
  if (!Connected || !Link) return;
  if (ConnectPending) {
    Deferred = TDeferredStart{true, true, false, 0};
    return;
  }
  Link->QueueCommands({TCmdRequest::ArmTrigger()});
  CurrentItem = 0;
  AbandonPowerMeterReading();
  StartPass();
  if (!ScanList.empty()) Link->QueueCommands(ScanList.front().Commands);
  // The instrument now holds the list until its trigger fires; only a resynchronisation takes
  // it back.
  ExternalArmed = true;
  SetState(WAIT);
}

void TScanner::SendClockSource(bool external) {
  if (!Connected || !Link) return;
  Link->QueueCommands({TCmdRequest::ClockSource(external)});
}

void TScanner::NoteStopWhileDown() {
  if (!Connected || ConnectPending) CutSweepStopped = true;
}

void TScanner::StopSweep() {
  NoteStopWhileDown();
  AbandonPowerMeterReading();
  Deferred = TDeferredStart{false, false, true, 0};
  if (Connected && Link && (State == MEAS || ExternalArmed)) {
    ExternalArmed = false;
    Link->Sync();
  }
  SetState(STOP);
}

void TScanner::AbortSweep() {
  NoteStopWhileDown();
  AbandonPowerMeterReading();
  Deferred = TDeferredStart{false, false, true, 0};
  if (Connected && Link) {
    ExternalArmed = false;
    Link->Sync();
  }
  SetState(STOP);
}

void TScanner::RestartAveraging() {
  const std::vector<TFObject*> children = Items;
  for (TFObject* child : children) {
    if (auto* range = dynamic_cast<TRange*>(child)) range->SetAverageCount(0);
  }
}

// ---- Standby, temperature, memory ----------------------------------------------------------

bool TScanner::QueryStandby() {
  if (!Connected || !Link || !HasStandbyModel()) return false;
  if (IsDemoMode()) return Standby;
  uint8_t answer = 0;
  size_t count = 0;
  Link->VendorRead(kStandbyRequest, 0, count, 1, &answer, 0);
  if (count == 1) {
    if (answer == 1) Standby = true;
    if (answer == 0) Standby = false;
  }
  return Standby;
}

void TScanner::SetStandby(bool on, std::function<void()> then) {
  // A standby key pressed while the instrument takes the last change must not start a second
  // exchange before the first has been answered, nor mix with the connect sequence's own.
  if (IsWaiting()) return;
  if (!Connected || !Link || !HasStandbyModel()) return;
  if (on) StopSweep();
  if (!Connected || !Link) return;
  const TStandbyAnswer answer = AskStandby(on);
  if (!Connected || !Link) return;
  // The instrument's half second goes on from a posted step, as the connect sequence's waits
  // do: a wait in place would nest every modal run the user starts meanwhile inside it, and the
  // change could come only once that window closed.
  StandbyPending = true;
  StandbyAsked = on;
  const uint64_t generation = ++StandbyGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation, on, answer, then = std::move(then)] {
        if (alive.expired() || generation != StandbyGeneration) return;
        StandbyPending = false;
        if (!Connected || !Link) return;
        // A sweep that started while the instrument was going to sleep ends here.
        if (on && (State != STOP || ExternalArmed)) StopSweep();
        StoreStandby(on, answer);
        if (then && Connected && Link) then();
      },
      StandbyWaitMs);
}

TScanner::TStandbyAnswer TScanner::AskStandby(bool on) {
  TStandbyAnswer answer;
  if (!IsDemoMode()) Link->VendorRead(kStandbyRequest, on ? 1 : 2, answer.Count, 1, &answer.Answer, 0);
  return answer;
}

void TScanner::StoreStandby(bool on, const TStandbyAnswer& answer) {
  if (IsDemoMode()) {
    Standby = on;
  } else if (answer.Count == 1) {
    if (answer.Answer == 1) Standby = true;
    if (answer.Answer == 0) Standby = false;
  }
  FireChange(State);
}

double TScanner::GetTemperature() const { return Connected ? Temperature : 0.0; }

int TScanner::ReadDeviceMemory(uint32_t address, int length, uint8_t* buffer) {
  if (!Connected || !Link || length <= 0 || length > 0xFFFF || !buffer) return 0;
  size_t count = 0;
  if (!Link->VendorRead(kReadMemoryRequest, static_cast<uint16_t>(address & 0xFFFF), count,
                        static_cast<uint16_t>(length), buffer, static_cast<uint16_t>(address >> 16))) {
    return 0;
  }
  return static_cast<int>(std::min(count, static_cast<size_t>(length)));
}

int TScanner::WriteDeviceMemory(uint32_t address, int length, const uint8_t* buffer) {
  if (!Connected || !Link || length <= 0 || length > 0xFFFF || !buffer) return 0;
  const bool ok = Link->VendorWrite(kWriteMemoryRequest, static_cast<uint16_t>(address & 0xFFFF),
                                    static_cast<uint16_t>(length), buffer, static_cast<uint16_t>(address >> 16));
  return ok ? length : 0;
}

// ---- Replies ---------------------------------------------------------------------------------

TRange* TScanner::CurrentRange() const {
  if (CurrentItem >= ScanList.size()) return nullptr;
  return ScanList[CurrentItem].Range;
}

void TScanner::HandleReplies() {
  if (!Connected || !Link) return;
  if (!Link->LockReplies()) return;
  for (const TCmdReply& reply : Link->GetReplyQueue()) Replies.push_back(reply);
  Link->ReleaseReplies();

  // Decoded from a batch of our own: handlers run inside the decoding may pump and come back
  // here.
  std::deque<TCmdReply> batch;
  batch.swap(Replies);
  int last = 0;
  bool end = false;
  bool answered = false;  // a point or end reply: the instrument is working on the list
  for (const TCmdReply& reply : batch) {
    if (!Connected) break;
    last = DecodeReply(reply);
    if (last < 0) end = true;
    if (last != 0) answered = true;
    if (last > 0) NotePassPoint(LastPointCode);
  }
  batch.clear();
  if (answered && Connected) NoteReply();
  if (end && !PassWhole()) {
    // Points of the pass were lost on the way: those it did not update still hold the previous
    // sweep's values, so the pass is measured again, as after a lost end record.
    RestartShortPass();
    return;
  }
  TRange* range = CurrentRange();
  if (!end && last > 0 && range && range->PowerMeterMode &&
      LastPointCode == static_cast<uint32_t>(range->PowerMeterPoint)) {
    // A power meter's step has no end record: its point coming is what tells it came through.
    NotePassWhole();
  }
  if (end) {
    NotePassWhole();
    if (range) range->CloseAveragePass();
    // A whole pass of a channel that no longer reads the power meter ends that meter's problem.
    if (LinkProblem == LostPointsText || LinkProblem == PowerMeterFailsText ||
        (LinkProblem == LostEndsText && ++WholeSinceLostEnd >= WholePassesToForgetLostEnds)) {
      LinkProblem.clear();
      FireChange(State);
    }
  }
  if (!range) return;

  if (!PowerMeterReading && range->PowerMeterMode && State == MEAS && range->PowerMeterStepping && last > 0 &&
      static_cast<uint32_t>(range->PowerMeterPoint) == LastPointCode) {
    // The sensor's reading of the point goes on from posted steps; the rest of the reply's
    // handling waits for its end, and a newer pass, a stop or a lost link forgets it.
    PowerMeterReading = true;
    const uint64_t generation = ++PowerMeterGeneration;
    std::weak_ptr<int> alive = Alive;
    const bool asked =
        range->StartPowerMeterReading([this, alive, generation, range, end, last](bool ok, double level) {
          if (alive.expired() || generation != PowerMeterGeneration) return;
          PowerMeterReading = false;
          if (!Connected || !Link || CurrentRange() != range) return;
          // The instrument was asked nothing while the sensor read: its silence counts from here.
          LastReplyMs = platform::Clock::get().steadyMs();
          if (State == MEAS) ScheduleReplyWatch(LastReplyMs + ReplyTimeoutMs);
          const IPowerMeter* meter = Services().PowerMeter;
          if (!ok && meter && meter->GetState() == IPowerMeter::NotReady) {
            // The meter's link went down: a sweep ended here would be delivered without its
            // readings.
            PowerMeterFailed();
            return;
          }
          if (ok) {
            MeterEnds = 0;
            if (LinkProblem == PowerMeterFailsText) {
              LinkProblem.clear();
              FireChange(State);
            }
          }
          bool ended = end;
          range->TakePowerMeterReading(ok, level, ended);
          FinishReplies(ended, last);
        });
    if (asked) return;
    AbandonPowerMeterReading();
  }
  FinishReplies(end, last);
}

void TScanner::NotePassWhole() {
  // A later silence is a first one again, a later short pass too, and a later end of the link
  // is renewed without a pause: the faults before this pass are over.
  Silences = 0;
  PassRestarts = 0;
  GiveUps = 0;
}

void TScanner::AbandonPowerMeterReading() {
  ++PowerMeterGeneration;
  PowerMeterReading = false;
  ++MeterRenewalGeneration;
  MeterRenewing = false;
}

void TScanner::PowerMeterFailed() {
  if (LinkProblem != PowerMeterFailsText) {
    LinkProblem = PowerMeterFailsText;
    FireChange(State);
  }
  TSweepWaits::NoteLinkLost(PowerMeterFailsText);
  ScheduleMeterRenewal();
}

void TScanner::ScheduleMeterRenewal() {
  // The sweep stays under way and goes on at the point it failed at once the renewal is due; the
  // reading then opens the meter afresh. A meter that keeps failing is not opened every few
  // milliseconds for as long as it lasts.
  MeterRenewing = true;
  const int64_t pause = RenewPause(++MeterEnds);
  const uint64_t generation = ++MeterRenewalGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation] {
        if (alive.expired() || generation != MeterRenewalGeneration || !MeterRenewing) return;
        MeterRenewing = false;
        TRange* range = CurrentRange();
        if (!Connected || !Link || State != MEAS || !range || !range->PowerMeterMode) return;
        BuildScanItem(ScanList[CurrentItem]);
        StartScanItem(static_cast<int>(CurrentItem));
      },
      pause);
}

void TScanner::FinishReplies(bool end, int last) {
  TRange* range = CurrentRange();
  if (!range) return;
  if (range->OnRedraw) {
    const TRange::TEvent redraw = range->OnRedraw;
    redraw(this);
  }
  if (OnNewData) {
    const TNewDataEvent newData = OnNewData;
    newData(this);
  }
  range = CurrentRange();  // a handler may have rebuilt the scan list
  if (!range) return;

  // Replies that come while the sensor reads the point leave the mode's stepping to its end.
  if (range->PowerMeterMode && State == MEAS && !PowerMeterReading) {
    if (!end && last > 0) {
      range->NotifySweepEvent();
    } else if (end) {
      range->PowerMeterPoint = 0;
      BuildScanItem(ScanList[CurrentItem]);
    }
  }

  if (!end) return;
  const ICalibrationFacade* calibrator = Services().CalibratorModule;
  if (calibrator && calibrator->IsOffsetAdjustRunning()) {
    FireSweepDone();
    return;
  }
  if (!range->EndSweep()) {
    if (CurrentRange()) StartScanItem(static_cast<int>(CurrentItem));
    return;
  }
  range = CurrentRange();
  if (!range) return;
  if (std::find(PassSwept.begin(), PassSwept.end(), range) == PassSwept.end()) PassSwept.push_back(range);
  if (range->CheckOffsetAutoAdjust()) return;
  const int next = NextPassItem();
  if (next >= 0) {
    StartScanItem(next);
  } else {
    State = STOP;  // without OnChange: the end-of-sweep handler decides what comes next
    PassSwept.clear();
    FireSweepDone();
  }
}

int TScanner::NextPassItem() const {
  if (OwedOnly) {
    // A channel that came to owe a sweep before the entry the pass is at is measured too.
    const int later = NextOwedItem(static_cast<int>(CurrentItem));
    return later >= 0 ? later : NextOwedItem(-1);
  }
  // The entries after the current one, then those before it that this pass has not swept (the
  // sweep restarted at a later entry after a change of its channel).
  auto swept = [this](size_t i) {
    const TRange* r = ScanList[i].Range;
    return r == nullptr || std::find(PassSwept.begin(), PassSwept.end(), r) != PassSwept.end();
  };
  for (size_t i = static_cast<size_t>(CurrentItem) + 1; i < ScanList.size(); ++i) {
    if (!swept(i)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < ScanList.size() && i < static_cast<size_t>(CurrentItem); ++i) {
    if (!swept(i)) return static_cast<int>(i);
  }
  return -1;
}

void TScanner::BeginPassAt(int n, bool owedOnly) {
  if (n == 0 && !owedOnly) PassSwept.clear();
}

int TScanner::NextOwedItem(int after) const {
  for (size_t i = static_cast<size_t>(after + 1); i < ScanList.size(); ++i) {
    if (ScanList[i].Range != nullptr && ScanList[i].Range->SweepOwed) return static_cast<int>(i);
  }
  return -1;
}

int TScanner::DecodeReply(const TCmdReply& reply) {
  const uint16_t code = reply.GetCode();
  if (code == TCmdReply::TemperatureCode) {
    Temperature = SmoothTemperature(Temperature, reply.GetTemperature());
    FireChange(State);
    return 0;
  }
  // Replies for no entry (an empty scan list, or one rebuilt to fewer entries) are dropped.
  TRange* range = CurrentRange();
  if (!range) return 0;
  const int count = range->GetCount();
  if (code != TCmdReply::EndCode && static_cast<int>(code) >= count) {
    // The instrument answers with a point code no point of the list has: a point lost on the
    // way. The codes of setting records answer those records and tell nothing.
    if (State == MEAS && code < TCmdRequest::ArmTriggerCode) StrayPoint = true;
    return 0;
  }
  LastPointCode = code;

  if (code == TCmdReply::EndCode) {
    LastMaxA = PeakLevel(SweepPeakA);
    LastMaxB = PeakLevel(SweepPeakB);
    SweepPeakA = SweepPeakB = 0.0;
    ExternalArmed = false;  // the armed list has run
    if (LastMaxA < OverloadLevel && LastMaxB < OverloadLevel && Overload) {
      Overload = false;
      FireChange(State);
    }
    // The emulator never asks for the beep; the check keeps a demonstration silent anyway.
    if (reply.IsBeepRequest() && !IsDemoMode()) TBeepHook::Sound(880, 100);
    return -1;
  }

  if (range->Changing) return 1;

  // A reading of zero, or a non-finite one from a faulty device, becomes the placeholder: it
  // must neither divide by zero nor enter levels and averages, where it would stay. The
  // readings travel as 32-bit floats, whose squares neither overflow nor underflow in double,
  // so the guard (|z| <= 1e-12) and the sweep maxima work on squared magnitudes and each
  // magnitude is taken once, for the stored levels.
  constexpr double tolerance = 1e-12;
  auto guard = [](TComplex& z, double& norm) {
    norm = z.Re * z.Re + z.Im * z.Im;
    if (!std::isfinite(norm) || !(norm > tolerance * tolerance)) {
      z = Placeholder;
      norm = kPlaceholderNorm;
      return;
    }
    if (std::fabs(z.Im) <= tolerance) {
      z.Im = 1e-9;
      norm = z.Re * z.Re + z.Im * z.Im;
    }
  };
  TComplex a = reply.GetMeasuredWave();
  TComplex b = reply.GetReferenceWave();
  double normA, normB;
  guard(a, normA);
  guard(b, normB);

  SweepPeakA = std::max(SweepPeakA, normA);
  SweepPeakB = std::max(SweepPeakB, normB);
  if ((SweepPeakA > kOverloadPeak || SweepPeakB > kOverloadPeak) && !Overload) {
    Overload = true;
    FireChange(State);
  }

  const double magnitudeA = std::sqrt(normA);
  const TComplex receivers[3] = {a, Placeholder, b};
  const IDeviceModel* device = Services().Device;
  int reference = device ? device->GetReferenceIndex() : 2;
  if (reference < 0 || reference > 2) reference = 2;
  TComplex x, y;
  const int i = static_cast<int>(code);
  if (!range->FOMState) {
    x = receivers[0] / receivers[reference];
    y = receivers[1] / receivers[reference];
    if (const ICalibrationFacade* calibrator = Services().CalibratorModule) {
      const int reflection = device ? device->GetReflectionIndex() : 0;
      const int transmission = device ? device->GetTransmissionIndex() : 1;
      calibrator->ApplySystemCorrectionAt(*range, i, range->GetPointFrequency(i), reflection, x, transmission, y);
    }
  } else {
    x = TComplex{magnitudeA, 0.0};
    y = TComplex{kPlaceholderMagnitude, 0.0};
  }
  range->StoreRawMagnitudes(i, magnitudeA, kPlaceholderMagnitude, std::sqrt(normB));
  range->StorePointData(i, x, y);
  range->ProcessPoint(i);
  return 1;
}
