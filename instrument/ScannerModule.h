#pragma once
// The owner of the sweep engine and of the sweep-control settings: trigger mode and source, the
// reference clock, the power level (the 20 dB attenuator) and the distance settings of
// distance-to-fault analysis (unit, velocity factor, cable loss, the cable table). It is the only
// code that starts, stops and triggers sweeps. The dialogs, the automation server and the
// calibration code call its setters; the text setters and getters are the automation server's
// view of the settings. It keeps the "ScannerModule" section of the instrument state file.
//
// Everything here runs on the user-interface thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/EAbort.h"
#include "instrument/CableStds.h"
#include "model/FObject.h"
#include "platform/AtomicFile.h"

class TCustomIniFile;
class TRange;
class TScanner;
class TSynthesizerBase;

class TScannerModule : public TFObject {
 public:
  // The line a state and the settings keep for the list a save or load is given `name` of (a
  // client's completed name, the window's pick): what the refusal of a text a line cannot keep
  // judges.
  static std::string KeptListName(const std::string& name);
  // Why a state cannot keep the list at `path` (as it will be read or written) so that its next
  // load finds that file: a name a line cannot keep (LineTextRefusal), one its load refuses (for
  // the reason it would give, StateListPath), or one its load reads as another file (a list
  // directly in the data folder, a backslash, a name without the list's extension). Empty when
  // it can.
  static TReason KeptListRefusal(const std::string& path);
  // Every channel in use has been swept.
  using TSweepDoneEvent = std::function<void(TFObject* sender)>;
  // A setting changed; previous is the value before it where it is an integer or a switch (clock
  // source, distance unit, cable-loss switch, trigger mode and source, power level, selected
  // cable), else 0.
  using TSettingsChangeEvent = std::function<void(TFObject* sender, int previous)>;
  // New measured data was stored and the channel told to redraw.
  using TNewDataEvent = std::function<void(TFObject* sender)>;

  enum : int { Hold = 0, Single = 1, Continuous = 2 };                  // trigger modes
  enum : int { SourceInternal = 0, SourceExternal = 1, SourceBus = 2 };  // trigger sources
  enum : int { ClockInternal = 0, ClockExternal = 1 };                   // reference clock
  enum : int { UnitSeconds = 0, UnitMetres = 1, UnitFeet = 2 };         // distance units

  static constexpr const char* Section = "ScannerModule";

  // Creates the scanner, hooks its end-of-sweep and new-data events and builds the built-in cable table with
  // entry 0 named by the language module's "User Defined".
  TScannerModule();
  // Disconnects the scanner when it is connected, then destroys it.
  ~TScannerModule() override;

  TScanner& GetScanner() const { return *Scanner; }

  // ---- Sweep control ----------------------------------------------------------------------------
  // With a scan list and the instrument out of standby: sends the clock record first when one
  // is due, then by trigger source starts entry n (an n outside the list starts entry 0), arms
  // the external trigger, or waits for a bus trigger. Otherwise stops the sweep. The trigger
  // mode is not looked at: callers decide. owedOnly: a pass for points gone stale in hold mode,
  // which measures the channels that owe a sweep (TRange::SweepOwed) and leaves the others'
  // held points as they are; it starts at the first of them, and with none it starts nothing.
  void StartSweep(int n, bool owedOnly = false);
  void StopSweep();
  // The bus or manual trigger: starts entry 0 when connected, with a scan list, out of standby
  // and waiting for a trigger; otherwise nothing.
  void Trigger();
  // Stops the sweep and rebuilds every scan entry's command list (the sweep is not restarted).
  void RebuildScanList();
  // Stops the sweep and rebuilds the list of the channel's entry alone (a change only its
  // points see); returns the entry, or -1 when the channel has none or a batch is open (then the
  // batch's end builds every list).
  int RebuildScanItem(const TRange* range);

  // ---- Changes of several channels at once ----------------------------------------------------
  // A state load, a layout change and a preset set channel after channel, and each channel's
  // change would rebuild the lists of them all. While a batch is open, RebuildScanList and
  // RebuildScanItem stop the sweep and leave the lists due, StartSweep only notes the start
  // (StopSweep drops it); the end of the outermost batch builds every list once and then makes
  // the start asked for last, from entry 0 when the lists were built. Batches nest; a null
  // module makes none.
  class TScanListBatch {
   public:
    explicit TScanListBatch(TScannerModule* module);
    // Ends the batch; on the way out of a failed change too, so that the lists follow what
    // was set by then.
    ~TScanListBatch() noexcept(false);
    TScanListBatch(const TScanListBatch&) = delete;
    TScanListBatch& operator=(const TScanListBatch&) = delete;

   private:
    TScannerModule* Module;
    int Uncaught;
  };
  bool InScanListBatch() const { return BatchDepth > 0; }
  void RestartAveraging();
  // Stop, every channel's points and the scan lists rebuilt, start again from entry 0: what a
  // change of the synthesizer settings needs before it reaches the instrument.
  void RestartOnNewSynthSettings();
  // Installs RestartOnNewSynthSettings as the restart of each synthesizer settings object given
  // (null ones are skipped). Program start calls it once both exist; they must not outlive
  // the module with the hook installed.
  void HookSynthesizers(TSynthesizerBase* k12, TSynthesizerBase* k30);

  // ---- Setters; an unchanged value does nothing ------------------------------------------------
  // Hold, single or continuous (other values are ignored); restarts the sweep unless hold.
  void SetTriggerMode(int mode);
  // Only while connected (else nothing at all). A change stops the sweep (leaving EXT aborts
  // it, so the instrument lets go of an armed list), stores the source and starts from entry 0;
  // the change event fires whether or not the source changed. Codes outside 0..2 are ignored.
  void SetTriggerSource(int source);
  // Only while connected. A change stores it, fires the event, stops, sends the clock record
  // and starts from entry 0. Codes outside 0..1 are ignored.
  void SetClockSource(int source);
  // Power level LOW (on) or HIGH: stops, rebuilds the lists (the flag travels in them) and
  // starts from entry 0.
  void SetLowPower(bool on);
  // Any integer is stored as given.
  void SetDistanceUnits(int unit);
  void SetCableLossEnabled(bool on);
  // Compared before they are limited, then stored limited (velocity 0.001..1, loss 0..1000),
  // entry 0 ("User Defined") selected and given the module's velocity and loss. Non-finite
  // values are ignored.
  void SetVelocityFactor(double v);
  void SetCableLoss(double loss);

  // ---- Cable table -------------------------------------------------------------------------------
  // Selects entry index (limited to the table) and takes over its velocity and loss; nothing
  // when that entry is selected already with the same values.
  void SelectCableStd(int index);
  // The selected index limited to the table (and stored so).
  int GetCableStdIndex();
  // Reads a cable list (name completed as TCableStds::CompleteFileName says) into the table and
  // remembers its path. No such file: nothing changes and the result is false. A file that
  // cannot be read or holds no cable list raises EAbort and changes nothing. A list without
  // entries, or whose first entry is not "User Defined" (in English, Russian or the language in
  // use), gets entry 0 "User Defined" with the module's velocity and loss, of the program's own
  // (TCableStds::InsertOwnFirst): never written to a file. The list is read wherever it lies
  // (the callers hold a client's names and a state's to the data folder; OwnListPath).
  bool LoadCableList(const std::string& name);
  // Writes the table to a cable list (the "Cable" folder is created for a bare name) and
  // remembers its path. Over the list this run read, as it was read, only the entries that
  // changed are written (TCableStds::RewriteFile); that list changed on disk since is left as
  // it is and EAbort says so; a list named anew is written whole. A failed write raises EAbort
  // naming the file; the old file, the remembered path and the table stay as they were. The list
  // is written wherever it lies, a link's target for a link (OwnListPath). A rewrite that could
  // not keep each entry with its lines writes the list whole, and says so (Note, else Log).
  void SaveCableList(const std::string& name);

  // ---- Automation texts --------------------------------------------------------------------------
  // "INT", "EXT", "BUS"; empty for other codes.
  std::string GetTriggerSourceText() const;
  // Begins with (case ignored), tried in this order: "INT" 0, "BUS" 2, "EXT" 1. Else EAbort
  // "Invalid trigger source specifier" (205).
  void SetTriggerSourceText(std::string_view text);
  // "EXT" for the external reference, else "INT".
  std::string GetClockSourceText() const;
  // "INT" 0, "EXT" 1; else EAbort "Illegal parameter value" (224).
  void SetClockSourceText(std::string_view text);
  // "SEC", "METR", "FT"; empty for other units.
  std::string GetDistanceUnitsText() const;
  // "SEC" 0, "METR" 1, "FT" 2; else EAbort 224.
  void SetDistanceUnitsText(std::string_view text);
  // "LOW" or "HIGH".
  std::string GetPowerLevelText() const;
  // "LOW" on, "HIGH" off; else EAbort 224.
  void SetPowerLevelText(std::string_view text);

  // The keyword tables of the text setters, on their own: the code a text selects, or EAbort.
  static int TriggerSourceFromText(std::string_view text);
  static int ClockSourceFromText(std::string_view text);
  static int DistanceUnitsFromText(std::string_view text);
  static bool LowPowerFromText(std::string_view text);

  // Stop; continuous, INT, clock internal (the clock record due when it was external), velocity
  // 1, loss 0, entry 0, no cable list file, metres, cable loss off, power HIGH (the lists rebuilt
  // when it was LOW). No event; the cable table stays as it is.
  void Preset();

  // ---- State file --------------------------------------------------------------------------------
  // Writes the section's ten keys (hold as single), then the table to the named cable list when
  // its entries changed since that list was read or written, and only while the file on disk is
  // the one this run read or wrote (or nothing is there): a list changed on disk meanwhile is
  // left as it is, and said. A failed cable-list write is told (Note, else Log) and returned;
  // the section is written all the same.
  platform::FileResult SaveState(TCustomIniFile& ini);
  // Reads the section into the settings, limited to their ranges (unknown codes take the
  // defaults), without events; the clock record becomes due; velocity and loss go into entry 0;
  // a named cable list is loaded (a failure is logged and keeps the table, and selects entry 0)
  // and the selected index is limited to the table. The caller restarts the sweep.
  void LoadState(const TCustomIniFile& ini);

  // ---- Fields (read freely; change them through the setters) -----------------------------------
  // The entry at which the next StartSweep begins; the channel windows keep it.
  int CurrentScanIndex = 0;
  int TriggerMode = Continuous;
  int TriggerSource = SourceInternal;
  int ClockSource = ClockInternal;
  // False while the clock record must be sent before the next sweep.
  bool ClockSent = true;
  double VelocityFactor = TCableStd::DefaultVelocity;
  // dB per metre.
  double CableLoss = TCableStd::DefaultLoss;
  int MetricSystem = UnitMetres;
  // Power level LOW; the scanner's LowPower follows it.
  bool Attenuator20dB = false;
  bool EnableCableLoss = false;
  TCableStds CableStds;
  // Path of the cable list last loaded or saved; empty for none.
  std::string CableListFile;
  // Whether a client named that list (its save or load, or a state a client loaded): its later
  // writes keep the client's rule, no link on the way out of the data folder. A list of the
  // user's (picked in the window, named by the autosave at the start) is written through the
  // user's links.
  bool CableListConfined = false;
  // The table as that list was last read or written: a state save writes the list again only
  // when the table's entries differ from it.
  TCableStds CableStdsOnFile;
  // That list's bytes as read or written, and what its file was then.
  std::string CableListBytes;
  platform::FileStamp CableListStamp;
  int CableStdIndex = 0;
  // The cable list a loaded state named but that could not be read (away or refused), in the
  // cable folder, and the cable the state chose from it (-1 once the user chose another): a
  // state saved meanwhile names them again, without writing a table to that file, so the list is
  // taken once it is back.
  std::string AwayCableList;
  int AwayCableIndex = -1;

  TSweepDoneEvent OnSweepDone;
  TSettingsChangeEvent OnSettingsChange;
  TNewDataEvent OnNewData;
  // Where failures of the module's own file work go (standard error by default), as the user
  // reads them.
  std::function<void(const std::string& message)> Log;
  // While set, takes those failures instead of Log, in both forms: a state load gathers them,
  // the English for an automation client and the translation for the screen.
  std::function<void(const TReason& reason)> Note;

 private:
  // Hands a failure of the module's file work to Note, else to Log.
  void Tell(const TReason& reason);
  void FireSettingsChange(int previous);
  // Entry 0 "User Defined" from the module's velocity and loss when the table is empty.
  void EnsureCableTable();
  // Loads the cable list a state names, from the cable folder only; a list that could not be
  // loaded leaves no file remembered, and the message says why.
  void RestoreCableList(const std::string& stored);
  // The path of a list a state names below the data folder (a name relative to it, a bare name
  // in the cable folder, or an absolute path inside it, compared as canonical paths when spelled
  // another way), by the rule for a client's names; empty for any other name.
  // linksConfined: a link on the way out of the data folder refuses the name too (a client's).
  // why: the reason when it refuses the name, the walk's for an absolute name
  // (platform::Paths::belowDataRoot), else the client's rule's.
  static std::string ListBelowDataRoot(const std::string& stored, bool linksConfined = true, std::string* why = nullptr);
  // Where a state's load reads the list a state names as `stored` (the one rule RestoreCableList
  // reads by and KeptListRefusal judges by): below the data folder by ListBelowDataRoot, links
  // of the user's followed; a name that
  // reaches outside the data folder (platform::Paths::leadsOutside) by its file name in the
  // cable folder (*fromCableFolder set), empty when that is no usable file name. Any other
  // refusal gives an empty path with the reason in *why (the system takes the name to no file,
  // or no file may have it), never the cable folder's list.
  static std::string StateListPath(const std::string& stored, std::string* why, bool* fromCableFolder);
  // The path under which the module keeps the list at path: a place below the data root as the
  // root is spelled, where a state's load finds it; any other path as it is.
  static std::string OwnListPath(const std::string& path);
  // The name a state gives the list at path: relative to the data root when below it, else path.
  static std::string StoredListName(const std::string& path);
  // Remembers a list the state named that could not be read (AwayCableList).
  void KeepAwayCableList(const std::string& completed);
  // Writes the table to path: over the bytes this run read (overRead) only what changed.
  void WriteCableList(const std::string& path, bool overRead);
  // EAbort naming path when what is there is no longer the list this run read or wrote (and
  // something is there).
  void RequireListAsRead(const std::string& path) const;
  // The state save's write of the remembered list (see SaveState).
  void SaveOwnCableList();
  // Selects entry 0 and gives it the module's velocity and loss.
  void StoreUserDefined();
  void EndScanListBatch();

  std::unique_ptr<TScanner> Scanner;
  int BatchDepth = 0;
  bool BatchListsDue = false;
  bool BatchStartDue = false;
  int BatchStartIndex = 0;
  bool BatchStartOwedOnly = false;
};

// The program's sweep-control module; program start creates it after the device model.
extern TScannerModule* ScannerModule;

// The unit of distances the module's settings ask for; metres before the module is made.
inline int SelectedDistanceUnit() { return ScannerModule ? ScannerModule->MetricSystem : TScannerModule::UnitMetres; }
