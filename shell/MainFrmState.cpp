// Instrument state files through the main window: the whole state written in one go, and read,
// checked and only then applied. Also the save-type and Touchstone settings, the autosave
// switch, clearing every calibration and Preset.
#include <sys/stat.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/FileReadContract.h"
#include "model/FixtParam.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UiDispatcher.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"
#include "ui/Screen.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace fs = std::filesystem;

namespace {

const char* const kSection = "Network analyzer";
const char* const kSaveTypeWords[] = {"STAT", "CST", "DST", "CDST"};
constexpr int kInvalidSaveType = 205;

// The smallest part of a restored window that must lie on a screen for it to be reachable.
constexpr int kMinVisiblePart = 40;
// Window sizes a state may ask for.
constexpr int kMaxWindowSize = 32767;

std::string ViewSection(int n) { return "RangeView" + IntToText(n); }

// The first of the sections every state the program writes holds (the display look, the
// sweep control and, per channel window, its channel, itself and each of its traces) that the
// document lacks; empty when it has them all. A state cut short at a line end loses its last
// sections, and loading it would put defaults where the user's channels were.
std::string MissingStateSection(const TCustomIniFile& ini, int views) {
  for (const char* section : {"ViewProperties", TScannerModule::Section}) {
    if (!ini.SectionExists(section)) return section;
  }
  for (int n = 0; n < views; ++n) {
    const std::string view = ViewSection(n);
    for (const std::string& section : {view + "Range", view}) {
      if (!ini.SectionExists(section)) return section;
    }
    const int traces = std::clamp(ini.ReadInteger(view, "CountMeasurement", 1), 1, TMeasureList::MaxTraces);
    for (int i = 0; i < traces; ++i) {
      const std::string section = view + "Measurement" + IntToText(i);
      if (!ini.SectionExists(section)) return section;
    }
  }
  return std::string();
}

// A stored code when it lies within 0..last; otherwise what there was.
int CodeOrCurrent(const TCustomIniFile& ini, const char* key, int last, int current) {
  if (!ini.ValueExists(kSection, key)) return current;
  const int value = ini.ReadInteger(kSection, key, current);
  return value >= 0 && value <= last ? value : current;
}

// The synthesizer settings of the attached model (service mode only; the sections do nothing
// without the switch).
int AttachedModelRow() {
  IDeviceModel* device = Services().Device;
  return device != nullptr ? device->GetModelIndex() : 0;
}

void SaveSynthesizer(TCustomIniFile& ini) {
  if (!IsServiceEnabled()) return;
  const int row = AttachedModelRow();
  if (row == 3 && SynthesizerTV != nullptr) SynthesizerTV->SaveSettings(ini);
  if (row == 4 && SynthesizerTV30 != nullptr) SynthesizerTV30->SaveSettings(ini);
}

void LoadSynthesizer(const TCustomIniFile& ini) {
  if (!IsServiceEnabled()) return;
  const int row = AttachedModelRow();
  if (row == 3 && SynthesizerTV != nullptr) SynthesizerTV->LoadSettings(ini);
  if (row == 4 && SynthesizerTV30 != nullptr) SynthesizerTV30->LoadSettings(ini);
}

// The fixture files a loaded state names but that were missing or refused (no regular file, a
// line that is no point, no data), in one message; empty when none was.
template <class TViews>
TReason RefusedFixtureFiles(const TViews& views) {
  std::vector<TReason> reasons;
  for (TRangeView* view : views) {
    if (view == nullptr || view->Range == nullptr) continue;
    TRange& range = *view->Range;
    for (int p = 0; p < 2; ++p) {
      const std::pair<const TFixtParam*, const std::string*> named[] = {{&range.DeembNetwork[p], &range.DeembFile[p]},
                                                                         {&range.EmbNetwork[p], &range.EmbFile[p]}};
      for (const auto& [network, file] : named) {
        // The state was taken without the file: its refusal does not say that nothing changed.
        const TReason reason = TFileReadContract::LeftOut(NetworkLoadRefusal(*network, *file));
        if (!reason.empty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) {
          reasons.push_back(reason);
        }
      }
    }
  }
  if (reasons.empty()) return {};
  TReason message = ReasonWith("Fixture files of the state were not read:", {});
  for (const TReason& reason : reasons) {
    message.English += "\n" + reason.English;
    message.Shown += "\n" + reason.OnScreen();
  }
  return message;
}

// While a state is applied, what the sweep module has to say about it (a cable list the state
// names) is kept with the load's other notes instead of going to the screen on its own. The
// notes reach the caller's list, or the screen once the load has finished (also when it
// failed half way).
class TLoadNotes {
 public:
  explicit TLoadNotes(std::vector<std::string>* out) : out_(out) {
    if (ScannerModule != nullptr) {
      kept_ = std::exchange(ScannerModule->Note, [this](const TReason& reason) { Add(reason); });
    }
  }
  ~TLoadNotes() {
    if (ScannerModule != nullptr) ScannerModule->Note = std::move(kept_);
    if (out_ != nullptr) {
      for (const TReason& note : notes_) out_->push_back(note.English);
      return;
    }
    for (const TReason& note : notes_) {
      platform::UiDispatcher::get().post([message = note.OnScreen()] { ui::MessageBox::Get().Post(message); });
    }
  }
  TLoadNotes(const TLoadNotes&) = delete;
  TLoadNotes& operator=(const TLoadNotes&) = delete;
  void Add(const TReason& note) {
    if (!note.empty()) notes_.push_back(note);
  }

 private:
  std::vector<std::string>* out_;
  std::vector<TReason> notes_;
  std::function<void(const TReason&)> kept_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

std::string TMainFrm::StateFilePath(const std::string& name, bool createFolder) {
  fs::path path(name);
  if (!path.has_parent_path()) {
    const std::string folder = createFolder ? platform::Paths::folder("State") : platform::Paths::dataRoot() + "/State";
    path = fs::path(folder) / path;
  }
  if (!path.has_extension()) path += ".cfg";
  return path.string();
}

std::string TMainFrm::AutosavePath() { return StateFilePath(kAutosaveName, true); }

// ---------------------------------------------------------------------------------------------
// Saving

void TMainFrm::WriteState(TMemIniFile& ini) {
  // 1.
  ini.WriteInteger(kSection, "ChannelLayout", ChannelLayout);
  ini.WriteInteger(kSection, "ChannelCount", ChannelCount);
  ini.WriteInteger(kSection, "ActiveViewIndex", ActiveViewIndex);
  ini.WriteBool(kSection, "ViewMaximized", ViewMaximized);
  // 2. to 4.
  SaveSynthesizer(ini);
  if (ViewProperties != nullptr) ViewProperties->SaveToIni(ini);
  // A cable list that cannot be written is logged by the module; the state goes on.
  if (ScannerModule != nullptr) (void)ScannerModule->SaveState(ini);
  // 5.
  ini.WriteInteger(kSection, "TouchType", TouchType);
  ini.WriteInteger(kSection, "SPort", SPort);
  ini.WriteInteger(kSection, "TouchFormat", TouchFormat);
  ini.WriteBool(kSection, "PrintInverted", PrintInverted);
  ini.WriteBool(kSection, "PrintTime", PrintTime);
  const ui::Rect outer = OuterRect();
  ini.WriteInteger(kSection, "Left", outer.Left);
  ini.WriteInteger(kSection, "Top", outer.Top);
  ini.WriteInteger(kSection, "Width", outer.Width());
  ini.WriteInteger(kSection, "Height", outer.Height());
  ini.WriteInteger(kSection, "LeftExpandedState", LeftPanel->Expanded() ? 1 : 0);
  ini.WriteInteger(kSection, "RightExpandedState", RightPanel->Expanded() ? 1 : 0);
  ini.WriteInteger(kSection, "SaveType", SaveType);
  // 6.
  for (int n = 0; n < kViewCount; ++n) {
    if (TRangeView* view = Views[static_cast<size_t>(n)]) view->SaveToIni(ini, ViewSection(n), SaveType);
  }
  // 7.
  ini.WriteBool(kSection, "DisableUserCal", CalibratorModule != nullptr && CalibratorModule->UserCorrectionOff);
  ini.WriteBool(kSection, "DisableFactoryCal", CalibratorModule != nullptr && CalibratorModule->SystemCorrectionOff);
}

std::string TMainFrm::StateBytes() {
  TMemIniFile ini;
  WriteState(ini);
  return ini.SaveToBytes();
}

void TMainFrm::SaveState(const std::string& name, std::vector<std::string>* notes) {
  if (ShutDownDone && Views[0] == nullptr) {
    // After the shut-down there is no state left to write.
    throw AbortWith("The instrument state cannot be saved after the shut-down", {});
  }
  std::string path;
  try {
    path = StateFilePath(name, true);
  } catch (const std::exception& e) {
    throw AbortWith("The state file %1 cannot be written: %2", {name, e});
  }
  TMemIniFile ini;
  {
    // A client hears of the cable list from its own command, not from a box on the screen.
    std::optional<TLoadNotes> clientNotes;
    if (notes != nullptr) clientNotes.emplace(notes);
    WriteState(ini);
  }
  // Streamed: a state with data is tens of megabytes, and a whole copy of it in memory costs
  // more than writing it.
  const platform::FileResult written =
      platform::AtomicFile::writeStream(path, [&ini](const platform::AtomicFile::Sink& sink) { ini.SaveTo(sink); });
  if (!written) throw AbortWith("The state file %1 cannot be written: %2", {path, FileReason(written)});
  // This run's own autosave, however the name was spelled.
  const platform::FileStamp now = platform::AtomicFile::stamp(path);
  if (now == platform::AtomicFile::stamp(AutosavePath())) AutosaveStamp = now;
}

void TMainFrm::SaveAutosave() {
  const std::string path = AutosavePath();
  // What no write may take (a folder, a link to nothing, a read-only file) is said as such.
  std::string target;
  if (const platform::FileResult refused = platform::AtomicFile::resolveTarget(path, target); !refused) {
    throw AbortWith("The state file %1 cannot be written: %2", {path, FileReason(refused)});
  }
  const platform::FileStamp now = platform::AtomicFile::stamp(path);
  if (!(now == AutosaveStamp) && (now.present || now.dangling)) {
    throw AbortWith("The state file %1 changed on disk after this run read it: it is left as it is, and the state "
                    "of this run is not saved in it",
                    {path});
  }
  // Looked at again by the writer right before the new bytes take the file's place.
  const platform::AtomicFile::Unchanged unchanged(path, AutosaveStamp);
  SaveState(kAutosaveName);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TMainFrm::LoadState(const std::string& name, std::vector<std::string>* notes) {
  LoadStateFile(StateFilePath(name, false), notes);
}

void TMainFrm::LoadStateFile(const std::string& path, std::vector<std::string>* notes) {
  if (ShutDownDone) throw AbortWith("The instrument state cannot be loaded after the shut-down", {});
  // The reader's own checks say what keeps the file out (missing, a folder, a loop of links).
  // Everything is checked before the first value is applied. The file is decoded as it is
  // read: a copy of tens of megabytes costs more than reading it. Every version of the program
  // ended its states with a line break: one that stops inside a line is refused, whatever its
  // layout.
  TMemIniFile ini;
  TFileReadContract::LoadIni(TReadKind::State, path, ini);
  if (!ini.SectionExists(kSection)) {
    throw TFileReadContract::Refusal(TReadKind::State, path, ReasonWith("it holds no instrument state", {}));
  }
  const std::string missing = MissingStateSection(ini, kViewCount);
  if (!missing.empty()) {
    throw TFileReadContract::Refusal(TReadKind::State, path,
                                     ReasonWith("it is cut short: it holds no section \"%1\"", {missing}));
  }
  // Every trace section of a state ends with the same key of its layout, which the first trace
  // section tells: a section without it was cut at a line end. An earlier version's state lacks
  // the newer keys throughout; its sections end alike too, and what they lack takes defaults.
  const std::string layoutTrace = ViewSection(0) + "Measurement0";
  const int saveType = ini.ValueExists(kSection, "SaveType") ? CodeOrCurrent(ini, "SaveType", 3, SaveType) : 1;
  std::vector<TRangeView::TCheckedValues> checked(kViewCount);
  for (int n = 0; n < kViewCount; ++n) {
    try {
      TRangeView::CheckIni(ini, ViewSection(n), saveType, checked[static_cast<size_t>(n)], layoutTrace);
    } catch (const std::exception& e) {
      throw TFileReadContract::Refusal(TReadKind::State, path, ReasonOf(e));
    }
  }
  // The windows take what the check decoded instead of decoding it again; whatever a window
  // did not take is forgotten with the document, however the load ends.
  for (int n = 0; n < kViewCount; ++n) {
    if (TRangeView* view = Views[static_cast<size_t>(n)]) view->KeepCheckedValues(std::move(checked[static_cast<size_t>(n)]));
  }
  struct TForget {
    TMainFrm& Frm;
    ~TForget() {
      for (TRangeView* view : Frm.Views) {
        if (view) view->DropCheckedValues();
      }
    }
  } forget{*this};
  TLoadNotes loadNotes(notes);
  ApplyState(ini);
  loadNotes.Add(RefusedFixtureFiles(Views));
}

void TMainFrm::ApplyState(TMemIniFile& ini) {
  // Settings that change on the way ask for the traces to be recalculated; with the windows
  // half loaded that is wasted, and the state ends with one recalculation of them all.
  struct TApplying {
    TMainFrm& Frm;
    explicit TApplying(TMainFrm& frm) : Frm(frm) { Set(true); }
    ~TApplying() { Set(false); }
    void Set(bool on) {
      Frm.ApplyingState = on;
      for (TRangeView* view : Frm.Views) {
        if (view) view->DeferRecalculation = on;
      }
    }
  };
  // Hidden windows too: their loaded points and memories show once the window does. Also when
  // a step fails, so that what was loaded by then shows as it is.
  auto recalculate = [this] {
    for (TRangeView* view : Views) {
      if (view) view->RecalculateTraces();
    }
  };
  try {
    // Every window's channel, the layout and the power level ask for the sweep lists on the
    // way; they are built once, at the end, also when a step fails.
    const TScannerModule::TScanListBatch lists(ScannerModule);
    TApplying applying(*this);
    ApplyStateSteps(ini);
  } catch (...) {
    recalculate();
    throw;
  }
  recalculate();
  UpdateReadyStatus();
  UpdateTriggerStatus(false);
  ApplyStatusFonts();
}

void TMainFrm::ApplyStateSteps(TMemIniFile& ini) {
  // 1.
  TouchType = CodeOrCurrent(ini, "TouchType", 1, TouchType);
  SPort = CodeOrCurrent(ini, "SPort", 3, SPort);
  TouchFormat = CodeOrCurrent(ini, "TouchFormat", 2, TouchFormat);
  PrintInverted = ini.ReadBool(kSection, "PrintInverted", PrintInverted);
  PrintTime = ini.ReadBool(kSection, "PrintTime", PrintTime);
  // 2.
  LoadSynthesizer(ini);
  // 3. The setters bring every value into range.
  SetChannelLayout(ini.ReadInteger(kSection, "ChannelLayout", 0));
  SetChannelCount(ini.ReadInteger(kSection, "ChannelCount", 1));
  SetActiveView(ini.ReadInteger(kSection, "ActiveViewIndex", 0));
  SetViewMaximized(ini.ReadBool(kSection, "ViewMaximized", false));
  // 4.
  if (!KeepUserCalOnLoad) ClearAllCalibrations();
  // 5.
  SaveType = ini.ValueExists(kSection, "SaveType") ? CodeOrCurrent(ini, "SaveType", 3, SaveType) : 1;
  // 6.
  if (ScannerModule != nullptr) ScannerModule->LoadState(ini);
  // Loaded points found stale on the way (stored under another reference impedance) are
  // measured again once the state is applied, also in hold mode.
  auto discards = [this] {
    uint32_t sum = 0;
    for (TRangeView* view : Views) {
      if (view != nullptr && view->Range != nullptr) sum += view->Range->DiscardCount;
    }
    return sum;
  };
  const uint32_t discardsBefore = discards();
  // 7.
  for (int n = 0; n < kViewCount; ++n) {
    if (TRangeView* view = Views[static_cast<size_t>(n)]) view->LoadFromIni(ini, ViewSection(n), SaveType);
  }
  // 8.
  if (CalibratorModule != nullptr) {
    CalibratorModule->SetCorrection(ini.ReadBool(kSection, "DisableUserCal", false));
    CalibratorModule->SetSystemCorrectionOff(ini.ReadBool(kSection, "DisableFactoryCal", false));
  }
  // The loaded points were made under the power level and corrections the state brings.
  StoreConditionsChanged();
  // 9.
  if (ViewProperties != nullptr) ViewProperties->LoadFromIni(ini);
  // 10.
  const ui::Rect outer = OuterRect();
  PlaceWindow(ini.ReadInteger(kSection, "Left", outer.Left), ini.ReadInteger(kSection, "Top", outer.Top),
              ini.ReadInteger(kSection, "Width", outer.Width()), ini.ReadInteger(kSection, "Height", outer.Height()));
  LeftPanel->SetExpanded(ini.ReadInteger(kSection, "LeftExpandedState", 0) != 0);
  RightPanel->SetExpanded(ini.ReadInteger(kSection, "RightExpandedState", 0) != 0);
  // The scan list follows the loaded channels; a running trigger mode sweeps them, and so does
  // a channel whose loaded points were found stale.
  if (ScannerModule != nullptr) {
    const bool asked = discards() != discardsBefore;
    ScannerModule->RebuildScanList();
    TScanner& scanner = ScannerModule->GetScanner();
    if ((ScannerModule->TriggerMode != TScannerModule::Hold || asked) && scanner.Connected && !scanner.GetStandby()) {
      ScannerModule->StartSweep(0, ScannerModule->TriggerMode == TScannerModule::Hold);
    }
  }
}

std::function<TMainFrm::TFrameMargins(const TMainFrm&)> TMainFrm::FrameMarginsHook;

TMainFrm::TFrameMargins TMainFrm::FrameMargins() const {
  if (FrameMarginsHook) return FrameMarginsHook(*this);
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  TFrameMargins m;
  m.Left = std::max(client.left() - frame.left(), 0);
  m.Top = std::max(client.top() - frame.top(), 0);
  m.Right = std::max(frame.right() - client.right(), 0);
  m.Bottom = std::max(frame.bottom() - client.bottom(), 0);
  return m;
}

ui::Rect TMainFrm::OuterRect() const {
  const QRect client = geometry();
  const TFrameMargins m = FrameMargins();
  return ui::Rect(client.left() - m.Left, client.top() - m.Top, client.left() + client.width() + m.Right,
                  client.top() + client.height() + m.Bottom);
}

void TMainFrm::PlaceWindow(int left, int top, int width, int height) {
  width = std::clamp(width, 1, kMaxWindowSize);
  height = std::clamp(height, 1, kMaxWindowSize);
  left = std::clamp(left, -kMaxWindowSize, kMaxWindowSize);
  top = std::clamp(top, -kMaxWindowSize, kMaxWindowSize);
  // The window and its frame are placed together: the client goes inside the frame's margins.
  // Until the window manager has framed the window the margins read 0, and the placement is
  // made again once they are known (ApplyPendingPlacement); otherwise every start would add
  // the frame to the size and move the window up by its title bar.
  const TFrameMargins m = FrameMargins();
  const int marginW = m.Left + m.Right;
  const int marginH = m.Top + m.Bottom;
  const int clientW = std::max(width - marginW, 1);
  const int clientH = std::max(height - marginH, 1);
  // A position that leaves no reachable part on any screen puts the window in the middle of the
  // primary screen's work area.
  const QRect wanted(left, top, clientW + marginW, clientH + marginH);
  bool reachable = false;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect part = wanted.intersected(screen->availableGeometry());
    if (part.width() >= kMinVisiblePart && part.height() >= kMinVisiblePart) reachable = true;
  }
  if (!reachable) {
    const ui::Rect area = ui::Screen::WorkArea();
    left = area.Left + (area.Width() - wanted.width()) / 2;
    top = area.Top + (area.Height() - wanted.height()) / 2;
  }
  PendingPlacement.reset();
  if (m.IsEmpty()) PendingPlacement = ui::Rect(left, top, left + wanted.width(), top + wanted.height());
  setGeometry(left + m.Left, top + m.Top, clientW, clientH);
}

void TMainFrm::ApplyPendingPlacement() {
  if (!PendingPlacement || FrameMargins().IsEmpty()) return;
  const ui::Rect r = *PendingPlacement;
  PendingPlacement.reset();
  PlaceWindow(r.Left, r.Top, r.Width(), r.Height());
}

// ---------------------------------------------------------------------------------------------
// Settings

void TMainFrm::SetAutosave(bool on) {
  if (SecondCopy) {
    // The autosave file belongs to the copy that holds the data folder: this one neither
    // writes nor deletes it.
    AutosaveEnabled = false;
    if (on) throw AbortWith("Another copy uses this folder", {});
    return;
  }
  AutosaveEnabled = on;
  // Autosave turned off or on by the user: the end no longer speaks for the start's refusal (on,
  // the end's own write says what it could not do).
  AutosaveUnwritable = {};
  // Once on again, a file that takes no write is this run's news when autosave goes off.
  if (on) AutosaveRefusalSaid = false;
  if (!on) {
    // Only the program's own autosave is deleted. What is the user's at the name stays where it
    // is: a folder or a FIFO, a link (to nothing too: a drive not mounted), a file made read-only
    // (the start said this run would not save there), a file another program wrote meanwhile.
    const std::string path = AutosavePath();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        throw AbortWith("The autosave file %1 is a link, which is left as it is: the next start reads the state it "
                        "leads to and turns autosave on",
                        {path});
      }
      return;
    }
    if (!S_ISREG(st.st_mode)) return;
    std::string target;
    if (const platform::FileResult refused = platform::AtomicFile::resolveTarget(path, target); !refused) {
      if (AutosaveRefusalSaid) return;
      throw AbortWith("The autosave file %1 is left as it is (%2): the next start reads it and turns autosave on",
                      {path, FileReason(refused)});
    }
    const platform::FileStamp now = platform::AtomicFile::stamp(path);
    if (!(now == AutosaveStamp)) {
      throw AbortWith("The autosave file %1 changed on disk after this run read or wrote it: it is left as it is",
                      {path});
    }
    const platform::FileResult removed = platform::AtomicFile::remove(path);
    if (!removed) throw EAbort(FileReason(removed));
    AutosaveStamp = platform::AtomicFile::stamp(path);
  }
}

void TMainFrm::SetSaveType(int type) {
  if (type != SaveType) SaveType = type;
}

void TMainFrm::SetTouchType(int type) {
  if (type != TouchType) TouchType = type;
}

void TMainFrm::SetTouchFormat(int format) {
  if (format != TouchFormat) TouchFormat = format;
}

std::string TMainFrm::GetSaveTypeText() const {
  return SaveType >= 0 && SaveType <= 3 ? kSaveTypeWords[SaveType] : std::string();
}

void TMainFrm::SetSaveTypeText(const std::string& text) {
  const QString given = QString::fromStdString(text);
  for (int i = 0; i < 4; ++i) {
    if (given.startsWith(QLatin1String(kSaveTypeWords[i]), Qt::CaseInsensitive)) {
      SaveType = i;
      return;
    }
  }
  throw EAbort("Invalid save type specifier", kInvalidSaveType);
}

void TMainFrm::ClearAllCalibrations() {
  for (TRangeView* view : Views) {
    if (view != nullptr) view->ClearCalibration();
  }
}

// ---------------------------------------------------------------------------------------------
// Preset

void TMainFrm::Preset() {
  if (ShutDownDone) return;
  const TScannerModule::TScanListBatch lists(ScannerModule);
  // 1.
  KeepUserCalOnLoad = false;
  SaveType = 1;
  TouchType = 0;
  SPort = 0;
  TouchFormat = 0;
  TouchstoneRecallTo = 0;
  PrintColor = 0;
  PrintInverted = true;
  PrintTime = true;
  // 2.
  SetChannelLayout(0);
  SetViewMaximized(false);
  SetChannelCount(1);
  SetRemoteState(0);
  SetActiveView(0);
  // 3.
  for (TRangeView* view : Views) {
    if (view != nullptr) view->Preset();
  }
  // 4. The reference impedance of the selected kit's load.
  if (CalKitsModule != nullptr) {
    if (TCalKit* kit = CalKitsModule->GetKits().GetSelected()) {
      if (kit->GetStandardCount() > 2) CalKitsModule->SetReferenceImpedance(kit->GetStandard(2)->GetOffsetZ0());
    }
  }
  // 5.
  if (CalibratorModule != nullptr) CalibratorModule->Reset();
  if (ECal != nullptr) ECal->Preset();
  if (ScannerModule != nullptr) {
    // 6. A wait box may have taken the end-of-sweep closure.
    ScannerModule->StopSweep();
    ScannerModule->OnSweepDone = [this](TFObject* sender) { SweepDone(sender); };
    // 7.
    // The sweep of step 9 finds the instrument still in standby: it starts once the instrument
    // is out of it, unless the trigger was put on hold meanwhile.
    TScanner& scanner = ScannerModule->GetScanner();
    if (scanner.GetStandby()) {
      QPointer<TMainFrm> self(this);
      scanner.SetStandby(false, [self] {
        if (!self || self->ShutDownDone || ScannerModule == nullptr) return;
        if (ScannerModule->TriggerMode != TScannerModule::Hold) ScannerModule->StartSweep(0);
      });
    }
  }
  // 8.
  if (IsServiceEnabled()) {
    const int row = AttachedModelRow();
    if (row == 3 && SynthesizerTV != nullptr) SynthesizerTV->LoadDefaults();
    if (row == 4 && SynthesizerTV30 != nullptr) SynthesizerTV30->LoadDefaults();
  }
  // 9.
  if (ScannerModule != nullptr) {
    ScannerModule->Preset();
    ScannerModule->StartSweep(0);
    // The module's preset fires no settings change, so the status bar and the distance readouts
    // follow here: the trigger label would keep reading "External" or "Bus".
    UpdateTriggerStatus();
  }
  for (TRangeView* view : Views) {
    if (view != nullptr && view->Visible()) view->RequestRedraw();
  }
}
