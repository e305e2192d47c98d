#include "instrument/ScannerModule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "base/AsciiCase.h"
#include "base/CustomIniFile.h"
#include "base/TextCodec.h"
#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/Numbers.h"
#include "instrument/Scanner.h"
#include "instrument/SweepWaits.h"
#include "instrument/SynthesizerBase.h"
#include "model/ClientLoad.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

TScannerModule* ScannerModule = nullptr;

namespace {

const char* const kMetricSystemKey = "MetricSystem";
const char* const kAttenuatorKey = "Attenuator20dB";
const char* const kEnableCableLossKey = "EnableCableLoss";
const char* const kTriggerModeKey = "TriggerMode";
const char* const kTriggerSourceKey = "TriggerSource";
const char* const kClockSourceKey = "ClockSource";
const char* const kVelocityFactorKey = "VelocityFactor";
const char* const kCableLossKey = "CableLoss";
const char* const kCableStdIndexKey = "CableStdIndex";
const char* const kCableListFileKey = "CableListFile";

constexpr int kInvalidTriggerSource = 205;
constexpr int kIllegalParameterValue = 224;

struct TKeyword {
  std::string_view word;
  int code;
};

template <size_t N>
int MatchKeyword(std::string_view text, const TKeyword (&table)[N], const char* message, int error) {
  for (const TKeyword& k : table) {
    if (StartsWithAsciiNoCase(text, k.word)) return k.code;
  }
  throw EAbort(message, error);
}

// The name a Russian run gives entry 0 (the translation table's "User Defined"): a list saved
// there is read in an English run too.
const char* const kUserDefinedRussian = "Пользовательский";

// The first entry of a cable list is the user's own when it carries the name the program gives
// it, in English, in Russian or in the language in use.
bool IsUserDefinedName(const std::string& name) {
  return name == "User Defined" || name == kUserDefinedRussian || name == TranslateText("User Defined");
}

// A name from a file as a message shows it: quoted and cut short (ShownText).
std::string ShownFileName(std::string_view name) { return "\"" + ShownText(name, 120) + "\""; }

// A code of 0..count-1 as read; anything else the default.
int CodeOrDefault(int value, int count, int defaultValue) {
  return value >= 0 && value < count ? value : defaultValue;
}

}  // namespace

TScannerModule::TScannerModule()
    : TFObject(nullptr),
      CableStds(TCableStds::BuiltIn(TranslateText("User Defined"))),
      Log([](const std::string& message) { std::cerr << "tervan: " << message << std::endl; }),
      Scanner(std::make_unique<TScanner>(this)) {
  Scanner->LowPower = Attenuator20dB;
  Scanner->OnSweepDone = [this](TFObject*) {
    TSweepWaits::NoteDelivered();
    if (OnSweepDone) OnSweepDone(this);
  };
  Scanner->OnNewData = [this](TFObject*) {
    if (OnNewData) OnNewData(this);
  };
}

TScannerModule::~TScannerModule() {
  Scanner->OnSweepDone = nullptr;
  Scanner->OnNewData = nullptr;
  if (Scanner->Connected) Scanner->Disconnect();
  Scanner.reset();
}

void TScannerModule::FireSettingsChange(int previous) {
  if (OnSettingsChange) OnSettingsChange(this, previous);
}

// ---- Sweep control ------------------------------------------------------------------------------

void TScannerModule::StartSweep(int n, bool owedOnly) {
  if (BatchDepth > 0) {
    // A plain start asked for in the batch sweeps every channel, whatever else was asked.
    BatchStartOwedOnly = owedOnly && (!BatchStartDue || BatchStartOwedOnly);
    BatchStartDue = true;
    BatchStartIndex = n;
    return;
  }
  const int count = static_cast<int>(Scanner->ScanList.size());
  if (count == 0 || Scanner->GetStandby()) {
    StopSweep();
    return;
  }
  Scanner->OwedOnly = owedOnly;
  if (owedOnly) {
    n = Scanner->NextOwedItem(-1);
    if (n < 0) return;
  }
  // Marked sent only once it can reach the instrument: a record dropped while disconnected
  // would otherwise never be sent.
  if (!ClockSent && Scanner->Connected) {
    ClockSent = true;
    Scanner->SendClockSource(ClockSource == ClockExternal);
  }
  // The index can be stale after a channel left sweeping.
  if (n < 0 || n >= count) n = 0;
  switch (TriggerSource) {
    case SourceInternal:
      Scanner->BeginPassAt(n, owedOnly);
      Scanner->StartScanItem(n);
      break;
    case SourceExternal:
      Scanner->BeginPassAt(0, false);
      Scanner->ArmExternalTrigger();
      break;
    case SourceBus:
      Scanner->SetState(TScanner::WAIT);
      break;
    default:
      break;
  }
}

void TScannerModule::StopSweep() {
  BatchStartDue = false;
  BatchStartOwedOnly = false;
  Scanner->StopSweep();
}

void TScannerModule::Trigger() {
  if (Scanner->Connected && !Scanner->ScanList.empty() && !Scanner->GetStandby() &&
      Scanner->GetState() == TScanner::WAIT) {
    Scanner->BeginPassAt(0, false);
    Scanner->StartScanItem(0);
  }
}

void TScannerModule::RebuildScanList() {
  StopSweep();
  if (BatchDepth > 0) {
    BatchListsDue = true;
    return;
  }
  Scanner->RebuildScanList();
}

int TScannerModule::RebuildScanItem(const TRange* range) {
  StopSweep();
  if (BatchDepth > 0) {
    BatchListsDue = true;
    return -1;
  }
  const int i = Scanner->FindScanItem(range);
  if (i >= 0) Scanner->BuildScanItem(Scanner->ScanList[static_cast<size_t>(i)]);
  return i;
}

TScannerModule::TScanListBatch::TScanListBatch(TScannerModule* module)
    : Module(module), Uncaught(std::uncaught_exceptions()) {
  if (Module) ++Module->BatchDepth;
}

TScannerModule::TScanListBatch::~TScanListBatch() noexcept(false) {
  if (!Module) return;
  if (std::uncaught_exceptions() == Uncaught) {
    Module->EndScanListBatch();
    return;
  }
  // Already on the way out of a failure: that one is what the caller hears of.
  try {
    Module->EndScanListBatch();
  } catch (...) {
  }
}

void TScannerModule::EndScanListBatch() {
  if (BatchDepth == 0 || --BatchDepth > 0) return;
  const bool lists = std::exchange(BatchListsDue, false);
  const bool start = std::exchange(BatchStartDue, false);
  if (lists) RebuildScanList();
  if (start) {
    // The entries were made anew: an index into the old list means nothing in it.
    if (lists) CurrentScanIndex = 0;
    StartSweep(lists ? 0 : BatchStartIndex, std::exchange(BatchStartOwedOnly, false));
  }
}

void TScannerModule::RestartAveraging() { Scanner->RestartAveraging(); }

void TScannerModule::RestartOnNewSynthSettings() {
  StopSweep();
  Scanner->RebuildAll();
  StartSweep(0);
}

void TScannerModule::HookSynthesizers(TSynthesizerBase* k12, TSynthesizerBase* k30) {
  for (TSynthesizerBase* synth : {k12, k30}) {
    if (synth != nullptr) synth->OnRestartSweep = [this] { RestartOnNewSynthSettings(); };
  }
}

// ---- Setters ------------------------------------------------------------------------------------

void TScannerModule::SetTriggerMode(int mode) {
  if (mode == TriggerMode || mode < Hold || mode > Continuous) return;
  const int previous = TriggerMode;
  TriggerMode = mode;
  FireSettingsChange(previous);
  StopSweep();
  if (mode != Hold) StartSweep(0);
}

void TScannerModule::SetTriggerSource(int source) {
  if (!Scanner->Connected || source < SourceInternal || source > SourceBus) return;
  const int previous = TriggerSource;
  if (source != previous) {
    if (previous == SourceExternal) {
      Scanner->AbortSweep();
    } else {
      StopSweep();
    }
    TriggerSource = source;
    StartSweep(0);
  }
  FireSettingsChange(previous);
}

void TScannerModule::SetClockSource(int source) {
  if (!Scanner->Connected || source < ClockInternal || source > ClockExternal) return;
  if (source == ClockSource) return;
  const int previous = ClockSource;
  ClockSource = source;
  FireSettingsChange(previous);
  StopSweep();
  Scanner->SendClockSource(source == ClockExternal);
  ClockSent = true;
  StartSweep(0);
}

void TScannerModule::SetLowPower(bool on) {
  if (on == Attenuator20dB) return;
  const bool previous = Attenuator20dB;
  Attenuator20dB = on;
  Scanner->LowPower = on;
  FireSettingsChange(previous ? 1 : 0);
  RebuildScanList();
  StartSweep(0);
}

void TScannerModule::SetDistanceUnits(int unit) {
  if (unit == MetricSystem) return;
  const int previous = MetricSystem;
  MetricSystem = unit;
  FireSettingsChange(previous);
}

void TScannerModule::SetCableLossEnabled(bool on) {
  if (on == EnableCableLoss) return;
  const bool previous = EnableCableLoss;
  EnableCableLoss = on;
  FireSettingsChange(previous ? 1 : 0);
}

void TScannerModule::SetVelocityFactor(double v) {
  if (!std::isfinite(v) || NearlyEqual(v, VelocityFactor)) return;
  VelocityFactor = TCableStd::ClampVelocity(v);
  StoreUserDefined();
  FireSettingsChange(0);
}

void TScannerModule::SetCableLoss(double loss) {
  if (!std::isfinite(loss) || NearlyEqual(loss, CableLoss)) return;
  CableLoss = TCableStd::ClampLoss(loss);
  StoreUserDefined();
  FireSettingsChange(0);
}

// ---- Cable table --------------------------------------------------------------------------------

void TScannerModule::EnsureCableTable() {
  // The user's entry of an empty table is the program's own: a list written from it holds only
  // the cables the user put there.
  if (CableStds.Empty()) CableStds.InsertOwnFirst(TCableStd(TranslateText("User Defined"), VelocityFactor, CableLoss));
}

void TScannerModule::StoreUserDefined() {
  EnsureCableTable();
  CableStdIndex = 0;
  AwayCableIndex = -1;
  CableStds[0].Velocity = VelocityFactor;
  CableStds[0].Loss = CableLoss;
}

void TScannerModule::SelectCableStd(int index) {
  EnsureCableTable();
  index = std::clamp(index, 0, CableStds.Count() - 1);
  const TCableStd& cable = CableStds[index];
  if (index == CableStdIndex && NearlyEqual(cable.Velocity, VelocityFactor) && NearlyEqual(cable.Loss, CableLoss)) {
    return;
  }
  const int previous = CableStdIndex;
  CableStdIndex = index;
  AwayCableIndex = -1;
  VelocityFactor = cable.Velocity;
  CableLoss = cable.Loss;
  FireSettingsChange(previous);
}

int TScannerModule::GetCableStdIndex() {
  EnsureCableTable();
  CableStdIndex = std::clamp(CableStdIndex, 0, CableStds.Count() - 1);
  return CableStdIndex;
}

std::string TScannerModule::OwnListPath(const std::string& path) {
  // The list is read and written wherever it lies: a client's names were held to the data
  // folder before they came here, a state's are held to it when it is loaded, and the window's
  // pick is the user's own, through any link of the user's too (the write goes to its target).
  // A place below the root is remembered as the root is spelled, so that a state names it
  // relative to the root and its own load finds it again, however the root is reached then.
  if (const std::string below = platform::Paths::belowDataRoot(path); !below.empty()) {
    return (std::filesystem::path(platform::Paths::dataRoot()) / below).string();
  }
  const std::string own = ListBelowDataRoot(path, false);
  return own.empty() ? path : own;
}

bool TScannerModule::LoadCableList(const std::string& name) {
  if (name.empty()) return false;
  const std::string path = OwnListPath(TCableStds::CompleteFileName(name, false));
  // Only a name where nothing is passes in silence; a folder, a FIFO or a huge file in its
  // place is refused, and never waited on, and so is a link to nothing or a loop of links,
  // for what it is.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR) && ::lstat(path.c_str(), &st) != 0) {
    return false;
  }
  // Taken before the read: a file that changes while it is read counts as another file, and no
  // state save writes over it.
  const platform::FileStamp stamp = platform::AtomicFile::stamp(path);
  TMemIniFile ini;
  TFileReadContract::LoadIni(TReadKind::CableList, path, ini, 200);
  ini.FileName = path;
  std::vector<TReason> notTaken;
  TCableStds table = TCableStds::LoadFromIni(ini, &notTaken);
  // The bytes themselves, for a rewrite that leaves every line this run did not change as it is.
  std::string bytes;
  if (!platform::AtomicFile::read(path, bytes, TFileReadContract::Rule(TReadKind::CableList).MaxBytes)) bytes.clear();
  // Entry 0 is where the DTF settings store every velocity or loss typed there: a list whose
  // first entry is a real cable gets a "User Defined" of the program's own before it, or the
  // next value typed would overwrite that cable. That entry never goes into the file, and takes
  // no entry's place: the list is written back with every entry it had.
  if (!table.Empty() && !IsUserDefinedName(table[0].GetName())) {
    table.InsertOwnFirst(TCableStd(TranslateText("User Defined"), VelocityFactor, CableLoss));
  }
  CableStds = std::move(table);
  CableListFile = path;
  CableListConfined = TClientLoad::Running();
  EnsureCableTable();
  CableStdsOnFile = CableStds;
  CableListBytes = std::move(bytes);
  CableListStamp = stamp;
  for (const TReason& reason : notTaken) Tell(reason);
  return true;
}

void TScannerModule::SaveCableList(const std::string& name) {
  if (name.empty()) throw AbortWith("No name given for the cable list", {});
  const std::string path = OwnListPath(TCableStds::CompleteFileName(name, true));
  // The name is the user's, but a name of the list this run read names that list: written only
  // while it is the file read, and then only what changed; a list another copy or another
  // program changed meanwhile is theirs. A name this run did not read takes the table whole.
  std::error_code ec;
  const bool listRead = !CableListFile.empty() &&
                        (path == CableListFile || (std::filesystem::equivalent(path, CableListFile, ec) && !ec));
  if (listRead) RequireListAsRead(path);
  const bool same = listRead && platform::AtomicFile::stamp(path) == CableListStamp;
  std::optional<platform::AtomicFile::Unchanged> unchanged;
  if (same) unchanged.emplace(path, CableListStamp);
  WriteCableList(path, same);
  CableListConfined = TClientLoad::Running();
}

void TScannerModule::RequireListAsRead(const std::string& path) const {
  const platform::FileStamp now = platform::AtomicFile::stamp(path);
  if (!(now == CableListStamp) && (now.present || now.dangling)) {
    throw AbortWith("%1 changed on disk after this run read it: it is left as it is, and this run's changes to its "
                    "cables are not saved",
                    {path});
  }
}

void TScannerModule::WriteCableList(const std::string& path, bool overRead) {
  EnsureCableTable();
  std::string bytes;
  bool whole = false;
  if (overRead && !CableListBytes.empty()) {
    // Written whole, the list would lose what this run did not read into its table (comments,
    // other keys, its encoding): it is left as it is, and that is said.
    const TCableStds::TRewritten how = CableStds.RewriteFile(CableListBytes, CableStdsOnFile, bytes);
    if (how == TCableStds::TRewritten::Unable) {
      throw AbortWith("%1 cannot take this run's changes without losing what else it holds (a name "
                      "its encoding cannot hold as written): it is left as it is, and the changes to its "
                      "cables are not saved",
                      {path});
    }
    whole = how == TCableStds::TRewritten::Whole;
  } else {
    TMemIniFile ini;
    CableStds.SaveToIni(ini);
    bytes = ini.SaveToBytes();
  }
  const platform::FileResult written = platform::AtomicFile::write(path, bytes);
  if (!written) throw EFileAbort(written);
  if (whole) {
    Tell(ReasonWith("%1 is written whole in the program's form: kept line by line, it would not read back as the list "
                    "now stands (a line of its own met the keys of a cable moved or added), so its comments and the "
                    "cable list's keys of its own are not kept; its other sections keep their keys and values",
                    {path}));
  }
  CableStds.NoteWritten();
  CableListFile = path;
  CableStdsOnFile = CableStds;
  CableListBytes = std::move(bytes);
  CableListStamp = platform::AtomicFile::stamp(path);
}

void TScannerModule::SaveOwnCableList() {
  // Written only over the list as this run read or wrote it, or where nothing is any more: a
  // list another copy of the program or another program changed meanwhile is theirs.
  // What no write may take (a folder, a link to nothing, a read-only file) is said as such; a
  // link the user made (the list moved into a synced folder) is written through, to its target.
  // A list a client named keeps the client's rule at each write: a folder on the way may have
  // become a link out since.
  const std::string root = platform::Paths::dataRoot() + "/";
  if (CableListConfined && CableListFile.compare(0, root.size(), root) == 0) {
    std::string why;
    if (platform::Paths::clientPath(CableListFile.substr(root.size()), std::string(), &why).empty()) {
      throw AbortWith("%1 is left unwritten: %2", {CableListFile, why});
    }
  }
  std::string target;
  if (const platform::FileResult refused = platform::AtomicFile::resolveTarget(CableListFile, target); !refused) {
    throw EFileAbort(refused);
  }
  RequireListAsRead(CableListFile);
  // Looked at again by the writer right before the new bytes take the file's place.
  const platform::AtomicFile::Unchanged unchanged(CableListFile, CableListStamp);
  WriteCableList(CableListFile, true);
}

std::string TScannerModule::ListBelowDataRoot(const std::string& stored, bool linksConfined, std::string* why) {
  std::string relative = stored;
  const std::string root = platform::Paths::dataRoot() + "/";
  // An absolute name is a place, and so is one the program keeps as "./name": one directly in the
  // data folder is there, not in the cable folder, where a bare file name goes.
  std::string_view kindFolder = TCableStds::Folder;
  if (stored.rfind("./", 0) == 0 || stored.rfind(".\\", 0) == 0) kindFolder = std::string_view();
  if (!stored.empty() && stored.front() == '/') {
    // States of earlier versions name the list by its absolute path, and the data root may be
    // reached by another spelling now (a link to it, "." parts): the same folder counts.
    kindFolder = std::string_view();
    relative = platform::Paths::belowDataRoot(stored, why);
    if (relative.empty()) return std::string();
  }
  // The client's rule: no "..", no drive, and for a client no link on the way out of the data
  // folder either; a link the user made there is followed otherwise.
  return platform::Paths::clientPath(relative, kindFolder, why, linksConfined);
}

std::string TScannerModule::StoredListName(const std::string& path) {
  // Relative to the data root, as a client names it: the same file however the next start
  // reaches the root (a link to it, another spelling, the folder moved).
  // A list directly in the data folder is kept as "./name": its name alone would be read in the
  // cable folder.
  const std::string root = platform::Paths::dataRoot() + "/";
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
    const std::string below = path.substr(root.size());
    return below.find('/') == std::string::npos ? "./" + below : below;
  }
  return path;
}

std::string TScannerModule::StateListPath(const std::string& stored, std::string* why, bool* fromCableFolder) {
  *fromCableFolder = false;
  why->clear();
  std::string reason;
  if (std::string path = ListBelowDataRoot(stored, false, &reason); !path.empty()) return path;
  // A name the system takes to no file, or one no file may have, below the data folder is
  // refused for that: the cable folder's list of its file name is another list, which the
  // state's next save would name and write over.
  if (!platform::Paths::leadsOutside(reason)) {
    *why = reason;
    return std::string();
  }
  // A state of another computer or of an earlier version names a list outside the data folder:
  // the list is looked for by its file name in the cable folder, as it always was.
  *fromCableFolder = true;
  return platform::Paths::storedName(stored, TCableStds::Folder);
}

std::string TScannerModule::KeptListName(const std::string& name) {
  return StoredListName(OwnListPath(TCableStds::CompleteFileName(name, false)));
}

TReason TScannerModule::KeptListRefusal(const std::string& path) {
  // The list is read, and a state's next load looks for it, by a name with the list's
  // extension: a file picked without one is not the file either would read.
  if (const std::string read = TCableStds::CompleteFileName(path, false); read != path) {
    return ReasonWith("a cable list by that name is read from %1, another file", {read});
  }
  const std::string kept = KeptListName(path);
  if (TReason why = LineTextRefusal(kept); !why.empty()) return why;
  // A list outside the data folder is the user's own pick, which a state's load looks for by its
  // file name in the cable folder, as it always has.
  const std::string own = OwnListPath(path);
  const std::string root = platform::Paths::dataRoot() + "/";
  if (own.compare(0, root.size(), root) != 0) return {};
  // What the next load of a state makes of the name it keeps, as RestoreCableList reads it: a
  // name it refuses is refused here for the same reason (a part longer than a file name may
  // be, say), not as one read as another file.
  std::string why;
  bool fromCableFolder = false;
  std::string back = StateListPath(kept, &why, &fromCableFolder);
  if (!why.empty()) return TFileReadContract::NameRefusal(why);
  if (!back.empty()) back = TCableStds::CompleteFileName(back, false);
  if (std::filesystem::path(back).lexically_normal() != std::filesystem::path(own).lexically_normal()) {
    return ReasonWith("a state would keep it as %1, which its next load reads as another file (%2)",
                      {kept, back.empty() ? std::string("none") : back});
  }
  return {};
}

void TScannerModule::RestoreCableList(const std::string& stored) {
  // A state file may come from anyone: its name never leads a later save out of the data
  // folder. A name below the data folder (as the program writes it, or relative to the data
  // folder) is the same file for every way it was given: a client's list in a folder of its
  // own, the window's and the state's are one. A name that reaches outside the data folder
  // counts by its file-name part alone, in the cable folder; one refused for anything else (no
  // file by it, no file may have it) is refused for that (StateListPath).
  std::string why;
  bool fromCableFolder = false;
  std::string path = StateListPath(stored, &why, &fromCableFolder);
  if (path.empty()) {
    Tell(TFileReadContract::LeftOut(
        why.empty() ? TFileReadContract::RefusalReason(TReadKind::CableList, ShownText(stored, 120),
                                                       ReasonWith("its name is no usable file name", {}))
                    : TClientLoad::Refusal(TReadKind::CableList, ShownText(stored, 120), why)));
    return;
  }
  if (!fromCableFolder && TClientLoad::Running() && ListBelowDataRoot(stored, true, &why).empty()) {
    // A list below the data folder that a client's load may not reach (a link on its way leads
    // out of it, or to nothing) is refused for that reason, not swapped for the cable folder's
    // list of its name.
    Tell(TFileReadContract::LeftOut(TClientLoad::Refusal(TReadKind::CableList, ShownText(stored, 120), why)));
    return;
  }
  const std::string completed = TCableStds::CompleteFileName(path, false);
  // For a client's load no link in the cable folder leads out of the data folder either.
  if (TReason refused; TClientLoad::Running() && TClientLoad::Confine(completed, TReadKind::CableList, &refused).empty()) {
    // The state goes on without the list.
    Tell(TFileReadContract::LeftOut(refused));
    return;
  }
  const bool moved = fromCableFolder && completed != TCableStds::CompleteFileName(stored, false);
  bool loaded = false;
  try {
    loaded = LoadCableList(path);
  } catch (const std::exception& e) {
    KeepAwayCableList(completed);
    // The state goes on without the list: its refusal does not say that nothing changed.
    Tell(TFileReadContract::LeftOut(ReasonOf(e)));
    return;
  }
  // A table that did not come from a file is written to none, so no later save replaces a file
  // the user did not choose; the state keeps the list's name for when it is back.
  if (!loaded) {
    KeepAwayCableList(completed);
    // The state goes on without the list.
    Tell(TFileReadContract::LeftOut(TFileReadContract::RefusalReason(
        TReadKind::CableList, ShownText(stored, 120),
        moved ? ReasonWith("it does not exist (looked for as \"%1\")", {completed}) : ReasonWith("it does not exist", {}))));
    return;
  }
  if (moved) {
    Tell(ReasonWith("The cable list %1 named in the state is taken from the cable folder as \"%2\"",
                    {ShownFileName(stored), completed}));
  }
}

void TScannerModule::KeepAwayCableList(const std::string& completed) {
  AwayCableList = completed;
  AwayCableIndex = CableStdIndex;  // as the state had it, before it is limited to the table
}

void TScannerModule::Tell(const TReason& reason) {
  if (Note) {
    Note(reason);
  } else if (Log) {
    Log(reason.OnScreen());
  }
}

// ---- Automation texts ---------------------------------------------------------------------------

int TScannerModule::TriggerSourceFromText(std::string_view text) {
  static const TKeyword table[] = {{"INT", SourceInternal}, {"BUS", SourceBus}, {"EXT", SourceExternal}};
  return MatchKeyword(text, table, "Invalid trigger source specifier", kInvalidTriggerSource);
}

int TScannerModule::ClockSourceFromText(std::string_view text) {
  static const TKeyword table[] = {{"INT", ClockInternal}, {"EXT", ClockExternal}};
  return MatchKeyword(text, table, "Illegal parameter value", kIllegalParameterValue);
}

int TScannerModule::DistanceUnitsFromText(std::string_view text) {
  static const TKeyword table[] = {{"SEC", UnitSeconds}, {"METR", UnitMetres}, {"FT", UnitFeet}};
  return MatchKeyword(text, table, "Illegal parameter value", kIllegalParameterValue);
}

bool TScannerModule::LowPowerFromText(std::string_view text) {
  static const TKeyword table[] = {{"LOW", 1}, {"HIGH", 0}};
  return MatchKeyword(text, table, "Illegal parameter value", kIllegalParameterValue) != 0;
}

std::string TScannerModule::GetTriggerSourceText() const {
  switch (TriggerSource) {
    case SourceInternal: return "INT";
    case SourceExternal: return "EXT";
    case SourceBus: return "BUS";
    default: return std::string();
  }
}

void TScannerModule::SetTriggerSourceText(std::string_view text) { SetTriggerSource(TriggerSourceFromText(text)); }

std::string TScannerModule::GetClockSourceText() const { return ClockSource == ClockExternal ? "EXT" : "INT"; }

void TScannerModule::SetClockSourceText(std::string_view text) { SetClockSource(ClockSourceFromText(text)); }

std::string TScannerModule::GetDistanceUnitsText() const {
  switch (MetricSystem) {
    case UnitSeconds: return "SEC";
    case UnitMetres: return "METR";
    case UnitFeet: return "FT";
    default: return std::string();
  }
}

void TScannerModule::SetDistanceUnitsText(std::string_view text) { SetDistanceUnits(DistanceUnitsFromText(text)); }

std::string TScannerModule::GetPowerLevelText() const { return Attenuator20dB ? "LOW" : "HIGH"; }

void TScannerModule::SetPowerLevelText(std::string_view text) { SetLowPower(LowPowerFromText(text)); }

// ---- Preset and state ---------------------------------------------------------------------------

void TScannerModule::Preset() {
  StopSweep();
  TriggerMode = Continuous;
  TriggerSource = SourceInternal;
  if (ClockSource != ClockInternal) {
    ClockSource = ClockInternal;
    ClockSent = false;
  } else {
    ClockSent = true;
  }
  VelocityFactor = TCableStd::DefaultVelocity;
  CableLoss = TCableStd::DefaultLoss;
  CableStdIndex = 0;
  CableListFile.clear();
  AwayCableList.clear();
  AwayCableIndex = -1;
  MetricSystem = UnitMetres;
  EnableCableLoss = false;
  if (Attenuator20dB) {
    Attenuator20dB = false;
    Scanner->LowPower = false;
    RebuildScanList();
  }
}

platform::FileResult TScannerModule::SaveState(TCustomIniFile& ini) {
  ini.WriteInteger(Section, kMetricSystemKey, MetricSystem);
  ini.WriteBool(Section, kAttenuatorKey, Attenuator20dB);
  ini.WriteBool(Section, kEnableCableLossKey, EnableCableLoss);
  // A state never comes back in hold: it loads as single, which sweeps once.
  ini.WriteInteger(Section, kTriggerModeKey, TriggerMode == Hold ? Single : TriggerMode);
  ini.WriteInteger(Section, kTriggerSourceKey, TriggerSource);
  ini.WriteInteger(Section, kClockSourceKey, ClockSource);
  ini.WriteFloat(Section, kVelocityFactorKey, VelocityFactor);
  ini.WriteFloat(Section, kCableLossKey, CableLoss);
  // A list the loaded state named that could not be read keeps its name and the state's choice
  // from it; no table is written to it, which would replace the list once it is back.
  const bool away = CableListFile.empty() && !AwayCableList.empty();
  ini.WriteInteger(Section, kCableStdIndexKey, away && AwayCableIndex >= 0 ? AwayCableIndex : CableStdIndex);
  ini.WriteString(Section, kCableListFileKey, StoredListName(away ? AwayCableList : CableListFile));

  // The list is rewritten only when this run changed what it holds: a list the user keeps stays
  // as the user wrote it (comments, names longer than an entry holds, values beyond the ranges).
  platform::FileResult result;
  if (!CableListFile.empty() && !CableStds.SameFileEntries(CableStdsOnFile)) {
    try {
      SaveOwnCableList();
    } catch (const std::exception& e) {
      const TReason reason = ReasonWith("Cable list not saved: %1", {e});
      result.ok = false;
      result.message = reason.English;
      Tell(reason);
    }
  }
  return result;
}

void TScannerModule::LoadState(const TCustomIniFile& ini) {
  MetricSystem = CodeOrDefault(ini.ReadInteger(Section, kMetricSystemKey, UnitMetres), 3, UnitMetres);
  const bool lowPower = ini.ReadBool(Section, kAttenuatorKey, false);
  EnableCableLoss = ini.ReadBool(Section, kEnableCableLossKey, false);
  TriggerMode = CodeOrDefault(ini.ReadInteger(Section, kTriggerModeKey, Continuous), 3, Continuous);
  TriggerSource = CodeOrDefault(ini.ReadInteger(Section, kTriggerSourceKey, SourceInternal), 3, SourceInternal);
  ClockSource = CodeOrDefault(ini.ReadInteger(Section, kClockSourceKey, ClockInternal), 2, ClockInternal);
  ClockSent = false;

  const std::string storedList = ini.ReadString(Section, kCableListFileKey, std::string());
  CableListFile.clear();
  AwayCableList.clear();
  AwayCableIndex = -1;
  CableStdIndex = ini.ReadInteger(Section, kCableStdIndexKey, 0);
  // ReadFloat gives the default for text that is no finite number.
  VelocityFactor = TCableStd::ClampVelocity(ini.ReadFloat(Section, kVelocityFactorKey, TCableStd::DefaultVelocity));
  CableLoss = TCableStd::ClampLoss(ini.ReadFloat(Section, kCableLossKey, TCableStd::DefaultLoss));
  EnsureCableTable();
  CableStds[0].Velocity = VelocityFactor;
  CableStds[0].Loss = CableLoss;
  if (!storedList.empty()) {
    RestoreCableList(storedList);
    // The state's cable lies in a list that is not loaded: the same index in the table in use
    // is another cable. The state's own velocity and loss stay in entry 0.
    if (CableListFile.empty()) CableStdIndex = 0;
  }
  CableStdIndex = std::clamp(CableStdIndex, 0, CableStds.Count() - 1);

  // The power level travels in the command lists: they must carry the loaded one before the
  // caller restarts the sweep.
  if (lowPower != Attenuator20dB) {
    Attenuator20dB = lowPower;
    Scanner->LowPower = lowPower;
    RebuildScanList();
  }
}
