#pragma once
// The sweep engine. Its children are the channels (each TRange is made with the scanner as
// owner); it keeps one ready command list per channel that takes part in sweeping and the caches
// that keep synthesizer and timing records out of a list unless something changed.
//
// It owns the USB link (created at the first Connect), runs sweeps entry by entry and turns
// every reply record into a measured point of the channel being swept. Everything here runs on
// the user-interface thread: replies reach it as a closure the reader thread posts.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Complex.h"
#include "instrument/CmdReply.h"
#include "instrument/CmdRequest.h"
#include "instrument/ScanList.h"
#include "model/FContainer.h"
#include "model/SynthRecords.h"

class TRange;
class TScannerThreads;
class TSynthesizerTV;
class TSynthesizerTV30;

class TScanner : public TFContainer {
 public:
  // Reports a change of the scanner; previous is the value before it (the previous state for a
  // state change, the previous switch for an output switch; the unchanged state for a standby,
  // overload or temperature change).
  using TChangeEvent = std::function<void(TFObject* sender, int previous)>;
  // Firmware is loading, and again when the device is found running.
  using TProgressEvent = std::function<void(TFObject* sender)>;
  // The connect sequence has finished; sweeping may start.
  using TConnectEvent = std::function<void(TFObject* sender)>;
  // The link was disconnected.
  using TDisconnectEvent = std::function<void(TFObject* sender)>;
  // The last scan entry finished (or each sweep of a frequency offset adjustment run).
  using TSweepDoneEvent = std::function<void(TFObject* sender)>;
  // A batch of replies was stored and the channel told to redraw (the scanner module passes it
  // on as its own new-data event).
  using TNewDataEvent = std::function<void(TFObject* sender)>;

  // Sweep states.
  enum : int { STOP = 0, WAIT = 1, MEAS = 2 };

  // Levels (dB) before anything was measured, and the level above which the receivers count as
  // overloaded.
  static constexpr double NoLevel = -100.0;
  static constexpr double OverloadLevel = 0.1;
  // What a receiver reading of zero (or a non-finite one) becomes before it is divided or
  // turned into a level.
  static constexpr TComplex Placeholder{1e-9, 1e-9};
  // The waits of the connect sequence, standby and the init record, ms.
  static constexpr int64_t SettleMs = 3000;
  static constexpr int64_t StandbyWaitMs = 500;
  static constexpr int64_t InitWaitMs = 500;
  // The sweep watch: while measuring, a scan item that gets no reply for the larger of
  // MinReplyTimeoutMs and ReplyTimeoutFactor x its expected time is restarted once; a second
  // silence before an item has come through whole ends the link (the status shows NoReplyText)
  // and discovery runs again. Waits for an external or bus trigger are not watched.
  static constexpr int64_t MinReplyTimeoutMs = 2000;
  static constexpr int ReplyTimeoutFactor = 3;
  // Translation key of the status text after a silence ended the link.
  static constexpr const char* NoReplyText = "No reply from the instrument";
  // A pass whose end record comes before all its points is measured again; after this many
  // such restarts in a row (no whole pass between them) the link counts as losing points: it is
  // ended as after a second silence, and the status shows LostPointsText until a pass comes
  // through whole.
  static constexpr int MaxPassRestarts = 2;
  static constexpr const char* LostPointsText = "The instrument loses measured points";
  // A silence after every point of the pass had come is a lost end record: the pass is measured
  // again (a whole one ends it) and the status shows LostEndsText until this many whole passes
  // in a row have come without one, so an instrument that loses them now and then, each costing
  // the sweep watch's wait, is named while it does.
  static constexpr const char* LostEndsText = "The instrument loses the ends of its sweeps";
  static constexpr int WholePassesToForgetLostEnds = 8;
  // The link ended on a failed USB transfer (the instrument unplugged, reset, or hit by
  // interference): the status shows it until the next reply arrives.
  static constexpr const char* LinkFailsText = "The USB link to the instrument fails";
  // A reading of the power meter ended with the meter's own link down (its transfers failed, it
  // did not answer in time, or it could not be opened): the sweep in power-meter mode waits for
  // the meter's renewal, paced as the link's, and the status shows it until a reading comes.
  static constexpr const char* PowerMeterFailsText = "The link to the power meter fails";
  // However the link ends (a failed transfer, silence, lost points, the instrument gone) and
  // however a renewal fails (nothing found, a device that does not answer, a step of the connect
  // sequence that fails), the engine makes it again itself, without waiting for a plug notice:
  // at once the first time; again before a pass came through whole (a power meter's step
  // counts as one), only after a pause that starts at FirstRenewPauseMs and doubles each time up
  // to MaxRenewPauseMs, so that an instrument that keeps failing is not renewed every few
  // seconds for as long as it lasts, and the status can say why meanwhile. While the instrument
  // is failing but listed, plug notices wait for the pause too; while none is listed, a plug
  // notice renews at once.
  static constexpr int64_t FirstRenewPauseMs = 5000;
  static constexpr int64_t MaxRenewPauseMs = 30000;
  // The pauses in force (the two above unless set): tests that run on real time shorten them.
  void SetRenewPauses(int64_t firstMs, int64_t maxMs);
  // How often a deferred identity read looks whether the run that holds it off has ended, ms.
  static constexpr int64_t IdentityRetryMs = 250;
  // Vendor requests of the engine.
  static constexpr uint8_t kReadMemoryRequest = 3;
  static constexpr uint8_t kWriteMemoryRequest = 5;
  static constexpr uint8_t kStandbyRequest = 18;

  explicit TScanner(TFObject* owner = nullptr);
  ~TScanner() override;

  // Unlinks a child as every container does; an entry of a channel that leaves keeps its place
  // (entry indices stay valid) but loses its channel and its list.
  void Remove(TFObject* child) override;

  // ---- Link and connect sequence --------------------------------------------------------------
  // Creates the link on first use and starts looking for the instrument.
  void Connect();
  // Destroys the link (firing OnDisconnect when it was connected) and clears the connected
  // flag; at shut-down. Called from inside one of the link's own handlers (an event handler of
  // the engine), the link only disconnects and is destroyed by the next call from outside.
  void Disconnect();
  // The link's connected handler: resynchronise, read the factory data and rebuild the scan
  // list, let the instrument settle, leave standby, send the init record, then take replies and
  // fire OnConnect. Each step after a wait runs from a delayed post instead of a wait in place,
  // so no window the user opens meanwhile can hold the sequence up; a lost link, a Disconnect or
  // a newer connection abandons it.
  void LinkConnected();
  // The link's disconnected handler: handlers removed, not connected, OnDisconnect.
  void LinkDisconnected();
  void LinkProgress();
  // The link, or null before the first Connect.
  TScannerThreads* GetLink() const { return Link.get(); }
  // True from the link's connection until its connect sequence has ended (OnConnect).
  bool IsConnecting() const { return ConnectPending; }
  // True while the instrument's identity (factory data) is still to be read: it connected while
  // a calibration run, an EEPROM transfer or an offset adjustment held the instrument, and the
  // read follows once that has ended.
  bool IsIdentityReadDeferred() const { return IdentityReadDeferred; }
  // Why the link was lost, as a translation key: NoReplyText after a silence and LinkFailsText
  // after a failed transfer, until the next reply arrives; LostPointsText after too many short passes, until a pass comes through whole;
  // LostEndsText while end records go missing now and then (the link stays); empty otherwise.
  // PowerMeterFailsText while the power meter's link is down during a sweep in power-meter mode.
  const std::string& GetLinkProblem() const { return LinkProblem; }
  // True while a sweep in power-meter mode waits for the power meter's renewal: nothing will be
  // delivered before the meter reads again.
  bool IsPowerMeterRenewing() const { return MeterRenewing; }
  // True from the start of a search that finds an instrument (or uploads its firmware) until the
  // connect sequence has handed over to OnConnect, or the link was lost on the way, and while the
  // instrument is on its way out of standby: the sweeps asked for meanwhile start once it is up.
  // The sequence goes on from posted steps after the link's handler has returned.
  bool IsLinkStarting() const { return LinkStarting || ConnectPending || (StandbyPending && !StandbyAsked); }

  // ---- Sweep state ------------------------------------------------------------------------------
  // Stores the state when it differs and fires OnChange with the previous one.
  void SetState(int state);
  int GetState() const { return State; }
  // "STOP", "WAIT", "MEAS"; empty for any other value.
  std::string GetStateText() const;
  // When connected and n is an entry of the scan list: n becomes the current entry, its list is
  // queued, state MEAS. While the connect sequence runs the entry is only noted: it starts when
  // the sequence has ended, after OnConnect, unless that started or stopped a sweep (the same
  // holds for ArmExternalTrigger).
  void StartScanItem(int n);
  // When connected: the arm record and entry 0's list are queued, state WAIT; the instrument
  // holds the list until its trigger input fires. The armed list is remembered until its end
  // reply or a resynchronisation.
  void ArmExternalTrigger();
  // When connected: the clock-source record (external or internal reference).
  void SendClockSource(bool external);
  // Resynchronises the link when connected and measuring or holding an armed list (a bus
  // trigger's WAIT has nothing queued and is not resynchronised); then STOP.
  void StopSweep();
  // Resynchronises the link when connected, whatever the state; then STOP.
  void AbortSweep();
  // Every child channel's averaging count back to 0.
  void RestartAveraging();
  // Whether an armed list is held by the instrument.
  bool IsExternalArmed() const { return ExternalArmed; }

  // ---- Standby, temperature, memory ----------------------------------------------------------
  // False when not connected or the model row is not 3 or 4; in demonstration mode the stored
  // flag; else asks the instrument (vendor request 18, value 0).
  bool QueryStandby();
  // When connected on model row 3 or 4: entering standby stops the sweep first; the instrument
  // is told now (demonstration mode: only the stored flag), and StandbyWaitMs later a posted step
  // stores its answer, fires OnChange and then runs `then` (a sweep started meanwhile into
  // standby is stopped first). Nothing waits in place, so a window the user opens meanwhile holds
  // nothing. A lost link, a Disconnect or a newer connection drops the step. Called while a
  // standby change is on its way or the connect sequence has not ended, it returns at once and
  // `then` never runs.
  void SetStandby(bool on, std::function<void()> then = {});
  bool GetStandby() const { return Standby; }
  // In standby, or on the way into it (asked for, its half second not over yet): what a client's
  // wait and a refused sweep name as the reason, since the sweep stops at once.
  bool InOrEnteringStandby() const { return Standby || (StandbyPending && StandbyAsked); }
  // The smoothed temperature (-100 until the first reading) while connected, else 0.
  double GetTemperature() const;
  // Vendor request 3 in / 5 out with value = address AND 0xFFFF and index = address >> 16.
  // Return the bytes transferred; 0 while not connected (nothing is done).
  int ReadDeviceMemory(uint32_t address, int length, uint8_t* buffer);
  int WriteDeviceMemory(uint32_t address, int length, const uint8_t* buffer);
  // True while a standby change or the connect sequence waits for its next step.
  bool IsWaiting() const { return StandbyPending || ConnectPending; }

  // ---- Replies ---------------------------------------------------------------------------------
  // The link's data handler: takes every waiting reply, decodes them for the current entry and
  // runs the end-of-sweep sequencing (averaging repeats, next entry, OnSweepDone).
  void HandleReplies();
  // One reply: -1 end of the list, 1 point handled, 0 ignored. Without a current entry only the
  // temperature is taken.
  int DecodeReply(const TCmdReply& reply);
  // The channel of the current entry, or null when the entry does not exist or lost its channel.
  TRange* CurrentRange() const;
  int GetCurrentItem() const { return static_cast<int>(CurrentItem); }

  bool GetOverload() const { return Overload; }
  double GetSweepMaxA() const { return PeakLevel(SweepPeakA); }
  double GetSweepMaxB() const { return PeakLevel(SweepPeakB); }
  double GetLastMaxA() const { return LastMaxA; }
  double GetLastMaxB() const { return LastMaxB; }
  uint32_t GetLastPointCode() const { return LastPointCode; }

  // ---- Scan lists -------------------------------------------------------------------------------
  // When connected: empties every list and the scan list, then appends an entry for every child
  // channel, in child order, whose ChangeNotify is on and that holds at least one point, and
  // builds its list. While not connected the previous lists stay as they were.
  void RebuildScanList();
  // When connected: rebuilds the entry's list from its channel. A channel in power-meter mode
  // gets only the records of its current point (point 0 when that lies past the list) and no
  // end record; any other channel gets every point and the end record. The caches start afresh
  // for every list, so each list sets the instrument's synthesizer and timing state itself
  // whatever another list sent before it. A channel without points gets an empty list.
  void BuildScanItem(TScanItem& item);
  // Index of the first entry of the channel, or -1.
  int FindScanItem(const TRange* range) const;
  // The time the instrument needs for a command list, ms: every record costs 1000 / IF
  // bandwidth plus its delay ticks (5 us each), as the timing records before it set them.
  static double ExpectedListMs(const std::vector<TCmdRequest>& commands);
  // The silence after which the current scan item counts as lost, ms.
  int64_t GetReplyTimeoutMs() const { return ReplyTimeoutMs; }

  // Append the records of point i (isEnd false) or the end record built from point 0 (isEnd
  // true): a synthesizer record when a word or output switch changed (always at point 0 and at
  // the start of a list), a timing record when the delay or the IF bandwidth changed (likewise),
  // then the point record. TV for the 5.4 GHz model, TV30 for the 14 GHz model; nothing when the
  // model's synthesizer settings are not installed or i is not a point of the channel.
  void AddPointCommandsTV(TScanItem& item, int i, bool isEnd);
  void AddPointCommandsTV30(TScanItem& item, int i, bool isEnd);
  // Point-record bytes 2 to 21 from a point's plans and the current LF and PLL_CTRL words; TV30
  // adds the signal band at byte 22 (0x2D with low power below the doubler band).
  void PackSynthBytesTV(TCmdRequest& record, const TPointSynthSettings& plan);
  void PackSynthBytesTV30(TCmdRequest& record, const TPointSynthSettings& plan);

  // When connected: every child channel rebuilds its point list, then the scan list is rebuilt.
  void RebuildAll();

  // The output switches; a change fires OnChange with the previous value and reaches the
  // instrument in the next synthesizer record, once the lists are rebuilt.
  void SetSignalOff(bool off);
  void SetHeterodyneOff(bool off);
  bool GetSignalOff() const { return SignalOff; }
  bool GetHeterodyneOff() const { return HeterodyneOff; }

  // Puts the caches back to their initial values: every word 0, both outputs on, IF code and
  // ticks 0.
  void ResetCaches();

  // ---- Fields -------------------------------------------------------------------------------------
  // The link is connected and running.
  bool Connected = false;
  // Code of the last point or end reply decoded.
  uint32_t LastPointCode = 0;
  // The scanner module's power level: true for LOW (the 20 dB attenuator in). It travels in
  // every timing record and, on the 14 GHz model, in the band byte of the point records.
  bool LowPower = false;

  TScanList ScanList;
  // The pass under way measures only the channels that owe a sweep (TRange::SweepOwed): set
  // by each start of a pass.
  bool OwedOnly = false;
  // The first entry after `after` whose channel owes a sweep; -1 when none does.
  int NextOwedItem(int after) const;
  // A pass begins at entry n: one begun at entry 0 (not only for owed channels) must sweep every
  // entry anew before it ends; one begun elsewhere (a channel's change restarting the sweep at
  // its own entry) keeps what the pass under way has swept. The module calls it for each start
  // (a trigger's and an armed list's begin at entry 0).
  void BeginPassAt(int n, bool owedOnly);
  // Command lists built so far: one per channel and rebuild, whatever asked for it.
  uint64_t ListsBuilt = 0;

  // Last state sent in a synthesizer record and in a timing record.
  TCmdRequest::TSynthWords SignalWordCache{};
  TCmdRequest::TSynthWords HeterodyneWordCache{};
  bool SignalOnCache = true;
  bool HeterodyneOnCache = true;
  uint16_t IFCodeCache = 0;
  uint16_t TicksCache = 0;

  TChangeEvent OnChange;
  TProgressEvent OnProgress;
  TConnectEvent OnConnect;
  TDisconnectEvent OnDisconnect;
  TSweepDoneEvent OnSweepDone;
  TNewDataEvent OnNewData;

 private:
  // What one point's records need of the model's synthesizer settings.
  struct TSynthState;

  void AddPointCommands(TScanItem& item, int i, bool isEnd);
  void AppendPoint(TScanItem& item, int i, bool isEnd, const TSynthState& synth, const TCmdRequest& point);
  static TSynthState StateOf(TSynthesizerTV& synth);
  static TSynthState StateOf(TSynthesizerTV30& synth);
  void PackSynthBytes(TCmdRequest& record, const TPointSynthSettings& plan, const TSynthState& synth);
  void FireChange(int previous);
  void FireSweepDone();
  // A sweep maximum (squared magnitude) as a level, dB; NoLevel when below it.
  static double PeakLevel(double peak);
  // The standby exchange: the request goes now (outside demonstration mode), and what it
  // answered is stored, with OnChange, once the instrument has had StandbyWaitMs.
  struct TStandbyAnswer {
    size_t Count = 0;
    uint8_t Answer = 0;
  };
  TStandbyAnswer AskStandby(bool on);
  void StoreStandby(bool on, const TStandbyAnswer& answer);
  // The steps of the connect sequence after its waits. ContinueConnect runs a step ms later
  // from the user-interface queue, unless the link was lost or a newer connection (or a
  // Disconnect) has abandoned the sequence by then.
  void ContinueConnect(int64_t ms, std::function<void()> step);
  void ConnectSettled();
  void ConnectInit();
  void ConnectDone();
  void AbandonConnect();
  void AbandonStandby();
  // The end of a reply batch's handling, after the power-meter step (when there was one).
  void FinishReplies(bool end, int last);
  // Forgets the power-meter reading under way (its end then does nothing) and the meter's
  // renewal pending.
  void AbandonPowerMeterReading();
  // The end of a reading whose meter's link went down: the waits end naming it, and the point is
  // measured again once the meter's renewal is due.
  void PowerMeterFailed();
  void ScheduleMeterRenewal();
  // The pause before the renewal after `ends` ends in a row: none the first time, then
  // FirstRenewPause doubling up to MaxRenewPause.
  int64_t RenewPause(int ends) const;
  bool IsDemoMode() const;
  bool HasStandbyModel() const;
  // The identity read of the connect sequence: now, or deferred while the calibration module
  // holds the instrument. A read that fails is reported once and not repeated.
  void ReadIdentity();
  void RetryIdentityRead();
  void ScheduleIdentityRetry();
  // The sweep watch.
  void ArmReplyWatch();
  void ScheduleReplyWatch(int64_t dueMs);
  void WatchReplies(uint64_t generation);
  void ReplySilence();
  void NoteReply();
  // Ends the link for a problem of the instrument that USB does not see; discovery finds it again
  // and the problem stays named meanwhile.
  void GiveUpLink(const char* problem);
  // The link's error handler, for every end of a connected link: the problem named (the one
  // given up for, else a failed transfer), the waits ended, the renewal scheduled.
  void LinkFailed();
  // A sweep stopped while the link is down or being made: the one a fault cut is not taken up.
  void NoteStopWhileDown();
  // The one renewal of the link after an end or a failed search: its pause counted, the link
  // searched for again once it is over.
  void ScheduleRenewal();
  // The link's search-failed handler: a renewal that found nothing to start, or any search that
  // met a listed instrument that did not answer, tries again.
  void SearchFailed();
  // Counts the connection as whole once it has stayed up for the pause it came back after while
  // nothing was measured.
  void CountIdleLinkWhole();
  // A pass that ended short: measured again, or the link given up after too many in a row.
  void RestartShortPass();
  // A pass came through whole (its end record, or the point of a power meter's step, which has
  // none): the counts that pace the handling of faults start again.
  void NotePassWhole();
  // The points of the pass under way, so that an end record can be told from an early one.
  void StartPass();
  void NotePassPoint(uint32_t code);
  bool PassWhole() const;

  std::unique_ptr<TScannerThreads> Link;
  // The largest squared magnitudes of receiver 0 and of receiver 2 in the sweep so far (0 before
  // the first point): the sweep maxima, kept as the decode has them and turned into levels only
  // when asked for and at the end of the sweep.
  double SweepPeakA = 0.0;
  double SweepPeakB = 0.0;
  double LastMaxA = NoLevel;
  double LastMaxB = NoLevel;
  bool Overload = false;
  std::deque<TCmdReply> Replies;
  double Temperature = TCmdReply::UnsetTemperature;
  uint32_t CurrentItem = 0;
  int State = STOP;
  bool Standby = true;
  bool ExternalArmed = false;
  // The standby change on its way (StandbyAsked: into standby), and its number: a step posted
  // for an older one is stale.
  bool StandbyPending = false;
  bool StandbyAsked = false;
  uint64_t StandbyGeneration = 0;
  // A power-meter reading of the pass under way, and its number: an end for an older one is
  // stale.
  bool PowerMeterReading = false;
  uint64_t PowerMeterGeneration = 0;
  // The power meter's renewal pending, its number (a step posted for an older one is stale), and
  // the meter's link ends since its last reading.
  bool MeterRenewing = false;
  uint64_t MeterRenewalGeneration = 0;
  int MeterEnds = 0;
  // The connect sequence under way, and its number: a step posted for an older one is stale.
  bool ConnectPending = false;
  uint64_t ConnectGeneration = 0;
  // A sweep asked for (or stopped) while the connect sequence runs: started once it has ended.
  struct TDeferredStart {
    bool Wanted = false;
    bool Armed = false;    // ArmExternalTrigger rather than StartScanItem(Item)
    bool Stopped = false;  // a stop came after it
    int Item = 0;
  };
  TDeferredStart Deferred;
  void StartDeferred(const TDeferredStart& deferred);
  // Depth of calls into the engine from the link's own handlers.
  int LinkHandlerDepth = 0;
  struct TLinkHandlerScope {
    explicit TLinkHandlerScope(int& depth);
    ~TLinkHandlerScope();
    TLinkHandlerScope(const TLinkHandlerScope&) = delete;
    TLinkHandlerScope& operator=(const TLinkHandlerScope&) = delete;
    int& Depth;
  };

  bool SignalOff = false;
  bool HeterodyneOff = false;

  bool IdentityReadDeferred = false;
  bool IdentityRetryPosted = false;
  std::string IdentityReadError;  // the last failure reported, so it is reported once
  int64_t LastReplyMs = 0;
  // While measuring, the instrument sent a point code that no point of the list has, and no
  // point of the list since: what it sends tells a point lost on the way from a silence.
  bool StrayPoint = false;
  int64_t ReplyTimeoutMs = MinReplyTimeoutMs;
  int64_t WatchDueMs = 0;
  bool WatchPending = false;
  uint64_t WatchGeneration = 0;
  int Silences = 0;
  int PassRestarts = 0;  // short passes restarted since the last whole one
  int GiveUps = 0;  // links given up since the last whole pass
  const char* GivingUp = nullptr;  // the problem GiveUpLink ends the link for, while it does
  bool Renewing = false;  // a link ended and is not made again yet
  // The sweep a silence or lost points cut was stopped before its link was made again: what
  // follows the link is a new sweep, which names the fault only if it meets it again.
  bool CutSweepStopped = false;
  uint64_t RenewalGeneration = 0;  // the renewal step posted last; an older one is stale
  int64_t LastRenewPause = 0;  // the pause of the renewal scheduled last
  int64_t FirstRenewPause = FirstRenewPauseMs;
  int64_t MaxRenewPause = MaxRenewPauseMs;
  int WholeSinceLostEnd = 0;  // whole passes since the last lost end record
  // The entry to take after the current one has been swept to its end; -1 when the pass is
  // over: every entry (for an owed pass every channel that owes one) has been swept since it
  // began, also those before an entry the sweep restarted at.
  int NextPassItem() const;
  std::vector<bool> PassPoints;  // by point code: received in this pass
  // The channels swept to their end since the sweep the module delivers next began; emptied
  // with each delivery, each plain start at entry 0 and each rebuilt scan list.
  std::vector<const TRange*> PassSwept;
  int PassPointCount = 0;
  std::string LinkProblem;
  bool LinkStarting = false;
  // Closures posted for later hold it weakly: they do nothing once the scanner is gone.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
