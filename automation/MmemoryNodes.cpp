// The MMEMory branch: saves and loads every file kind of the program for a client, and copies,
// deletes and makes files and folders. Every name goes through ClientFilePath first, so none
// reaches outside the data root; a load that cannot find its file fails before anything
// changes.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/ClientFiles.h"
#include "automation/NodeRowHelpers.h"
#include "base/AsciiCase.h"
#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/ProgramPaths.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalibratorModule.h"
#include "display/RangeView.h"
#include "model/ClientLoad.h"
#include "model/FileReadContract.h"
#include "model/Range.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/FileCopyJob.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace automation {

using namespace rows;

namespace {

using namespace letters;

// The active channel's window, looked up at each call.
TRangeView& ActiveView(const TCall& c) {
  TRangeView* view = c.T().Main.GetActiveView();
  if (view == nullptr) RaiseGone("the active channel's window");
  return *view;
}

TRange& ActiveViewChannel(const TCall& c) {
  TRange* range = ActiveView(c).GetRange();
  if (range == nullptr) RaiseGone("the active channel");
  return *range;
}

TMeasurement& ActiveTrace(const TCall& c) {
  TMeasureList* traces = ActiveView(c).GetTraces();
  TMeasurement* trace = traces != nullptr ? traces->GetActive() : nullptr;
  if (trace == nullptr) RaiseGone("an active trace");
  return *trace;
}

// Kit number 1 .. kit count, else 114 before any file is touched.
TCalKit& Kit(int32_t number) {
  if (CalKitsModule == nullptr) RaiseGone("the calibration kit list");
  TCalKits& kits = CalKitsModule->GetKits();
  if (number < 1 || number > kits.GetCount()) Raise(114);
  return *kits.GetItem(number - 1);
}

// The kit reader takes any document and keeps the values it finds no key for, so a file of
// another kind (a state, a limit line) would load as "nothing changed" with success. A client's
// file must hold at least one kit section.
void RequireKitFile(const std::string& path) {
  TMemIniFile document;
  TFileReadContract::LoadIni(TReadKind::CalKit, path, document, 200);
  for (const char* section : {"CalKit", "Short", "Open", "Load", "Thru"}) {
    if (document.SectionExists(section)) return;
  }
  // Named by its place in the data folder, as the other readers name a file of another kind; the
  // reason is the kit reader's own.
  throw TFileReadContract::Refusal(TReadKind::CalKit, ShownName(path), ReasonWith("it holds no calibration kit", {}), 200);
}

const char* TouchstoneExtension(int touchType) { return touchType == 1 ? ".s2p" : ".s1p"; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- ISCPI_MMEMory ----------------------------------------------------------------------------------
struct TSCPI_MMEMoryImpl {
  // Replaces the destination atomically; a missing source, a source that is no regular file or
  // a destination that cannot be written fails with 200 naming the file. The copy runs on a
  // worker, every wait for the disk included, and the client's line is parked on it: the window
  // and the other clients go on meanwhile, and the line's next command runs once the copy has
  // ended. A program that ends, or a client that goes, drops the copy, leaving the destination
  // as it was.
  static Variant COPY(const TCall& c) {
    const std::string& from = c.Args[0].asText();
    const std::string& to = c.Args[1].asText();
    const std::string source = ClientFilePath(from, "");
    const std::string target = ClientFilePath(to, "");
    RequireFile(source, from);
    if (IsFolder(target)) throw EAbort("Cannot write " + ShownName(to) + ": it is a folder", 200);
    auto check = [from, to](const platform::FileResult& r) {
      if (r) return;
      const bool reading = r.message.rfind("Cannot read", 0) == 0 || r.message.rfind("Cannot open", 0) == 0;
      throw EAbort("Cannot " + std::string(reading ? "read " : "write ") + ShownName(reading ? from : to) + ": " + r.message,
                   200);
    };
    if (TAutomationServer::Caller == nullptr) {
      // An in-process caller has no line to park: it has the copy done before the call returns.
      platform::AtomicFile::Copy copy(source, target);
      while (!copy.step()) {
      }
      check(copy.result());
      return Variant();
    }
    auto job = std::make_shared<platform::FileCopyJob>(source, target);
    ParkCaller([job] { return job->ended(); },
               [job, check] {
                 // Only a line carried out whole at once (TScpiSession::Execute) resumes before the end.
                 job->wait();
                 check(job->result());
               });
    return Variant();
  }
  // Regular files only; a missing file is an error, not a silent success.
  static Variant DELete(const TCall& c) {
    const std::string& name = c.Args[0].asText();
    const std::string path = ClientFilePath(name, "");
    RequireFile(path, name);
    if (const platform::FileResult r = platform::AtomicFile::remove(path); !r)
      throw EAbort("Cannot delete " + ShownName(name) + ": " + r.message, 200);
    return Variant();
  }
  // One level: the parent must exist. An existing folder is success.
  static Variant MDIRectory(const TCall& c) {
    // A folder may be named with its separator at the end, and with a "." after it, which names
    // the folder it follows; the name said back is the one sent.
    const std::string sent = c.Args[0].asText();
    std::string name = sent;
    const auto separator = [](char ch) { return ch == '/' || ch == '\\'; };
    for (;;) {
      if (name.size() > 1 && separator(name.back())) {
        name.pop_back();
      } else if (name.size() > 2 && name.back() == '.' && separator(name[name.size() - 2])) {
        name.resize(name.size() - 2);
      } else {
        break;
      }
    }
    std::string reason;
    const std::string path = platform::Paths::clientPath(name, "", &reason);
    if (path.empty()) throw EAbort("File name not allowed: " + ShownName(sent) + " (" + reason + ")", 200);
    if (IsFolder(path)) return Variant();
    if (::mkdir(path.c_str(), 0777) != 0)
      throw EAbort("Cannot create the folder " + ShownName(sent) + ": " + std::strerror(errno), 200);
    return Variant();
  }
};

// ---- ISCPI_MMEMory_STORe ----------------------------------------------------------------------------
// A name without extension gets its kind's, as the save dialogs give it, so that the file
// browser lists what a client stored.
struct TSCPI_MMEMory_STOReImpl {
  static Variant STATe(const TCall& c) {
    std::vector<std::string> notes;
    try {
      c.T().Main.SaveState(ClientFilePath(c.Args[0].asText(), "State", ".cfg"), &notes);
    } catch (...) {
      // The state's own failure is the command's error; each write that failed before it (the
      // cable list on a full disk) is said beside it, one error each.
      for (const std::string& note : notes) QueueBesideReply(200, OneLine({note}));
      throw;
    }
    if (!notes.empty()) throw EAbort("The state was saved, but not all that goes with it: " + OneLine(notes), 200);
    return Variant();
  }
  static Variant GetSTYPe(const TCall& c) { return c.T().Main.GetSaveTypeText(); }
  static Variant PutSTYPe(const TCall& c) {
    c.T().Main.SetSaveTypeText(c.Args[0].asText());
    return Variant();
  }
  // PNG when the name ends in ".png" (any case), else a bitmap under the name as given.
  static Variant IMAGe(const TCall& c) {
    c.T().Main.SaveGraphImage(StorePath(c.Args[0].asText(), "Image", ".png"));
    return Variant();
  }
  static Variant LIMit(const TCall& c) {
    ActiveTrace(c).SaveLimitFile(StorePath(c.Args[0].asText(), "Limit", ".lim"));
    return Variant();
  }
  static Variant RLIMit(const TCall& c) {
    ActiveTrace(c).SaveRippleFile(StorePath(c.Args[0].asText(), "Limit", ".rlm"));
    return Variant();
  }
  static Variant SEGMent(const TCall& c) {
    ActiveViewChannel(c).SaveSegmentTable(StorePath(c.Args[0].asText(), "Segment", ".seg"));
    return Variant();
  }
  static Variant FDATa(const TCall& c) {
    ActiveTrace(c).SaveCsvFile(ClientFilePath(c.Args[0].asText(), "CSV", ".csv"));
    return Variant();
  }
  static Variant CKIT(const TCall& c) {
    TCalKit& kit = Kit(c.Args[0].asInt());
    kit.SaveToFile(ClientFilePath(c.Args[1].asText(), "CalKit", ".dat"));
    return Variant();
  }
};

// ---- ISCPI_MMEMory_STORe_SNP ------------------------------------------------------------------------
struct TSCPI_MMEMory_STORe_SNPImpl {
  static Variant DATA(const TCall& c) {
    TMainFrm& main = c.T().Main;
    main.SaveTouchstone(ClientFilePath(c.Args[0].asText(), "Touchstone", TouchstoneExtension(main.TouchType)));
    return Variant();
  }
  static Variant GetFORMat(const TCall& c) {
    static const char* const kWords[] = {"RI", "MA", "DB"};
    const int f = c.T().Main.TouchFormat;
    return std::string(f >= 0 && f <= 2 ? kWords[f] : "");
  }
  // The whole text is compared: "MAX" is none of the words and changes nothing.
  static Variant PutFORMat(const TCall& c) {
    static const char* const kWords[] = {"RI", "MA", "DB"};
    for (int i = 0; i < 3; ++i) {
      if (EqualsAsciiNoCase(c.Args[0].asText(), kWords[i])) c.T().Main.SetTouchFormat(i);
    }
    return Variant();
  }
};

// ---- ISCPI_MMEMory_STORe_SNP_TYPE -------------------------------------------------------------------
struct TSCPI_MMEMory_STORe_SNP_TYPEImpl {
  static Variant GetS1P(const TCall& c) { return int32_t(c.T().Main.SPort + 1); }
  static Variant PutS1P(const TCall& c) {
    if (c.Args[0].asInt() != 1) Raise(222);
    c.T().Main.SetTouchType(0);
    return Variant();
  }
  static Variant GetS2P(const TCall&) { return std::vector<double>{1.0, 1.0}; }
  static Variant PutS2P(const TCall& c) {
    c.T().Main.SetTouchType(1);
    return Variant();
  }
};

// ---- ISCPI_MMEMory_LOAD -----------------------------------------------------------------------------
// A missing file fails alike for every kind, before its reader runs; each reader raises its own
// error for a damaged file and then changes nothing.
struct TSCPI_MMEMory_LOADImpl {
  static Variant STATe(const TCall& c) {
    const std::string& name = c.Args[0].asText();
    // As every kind's load: the name with ".cfg" where it has none, else a file kept under the
    // bare name (copied there by hand).
    const std::string path = LoadPath(TReadKind::State, name, "State", ".cfg");
    RequireFile(TReadKind::State, path, name);
    // What the state names but could not be taken goes to the client, never into a box on the
    // instrument's screen that nobody there may close.
    std::vector<std::string> notes;
    {
      const TClientLoad clientLoad;  // the files the state names: from the data folder only
      c.T().Main.LoadStateFile(path, &notes);
    }
    // The sweep the load starts is this client's: its waits hold for it.
    NoteSweepUnderWay();
    if (!notes.empty()) throw EAbort("The state was loaded in part: " + OneLine(notes), 200);
    return Variant();
  }
  static Variant LIMit(const TCall& c) {
    const std::string& name = c.Args[0].asText();
    const std::string path = LoadPath(TReadKind::LimitLine, name, "Limit", ".lim");
    RequireFile(TReadKind::LimitLine, path, name);
    ActiveTrace(c).LoadLimitFile(path);
    return Variant();
  }
  static Variant RLIMit(const TCall& c) {
    const std::string& name = c.Args[0].asText();
    const std::string path = LoadPath(TReadKind::RippleLine, name, "Limit", ".rlm");
    RequireFile(TReadKind::RippleLine, path, name);
    ActiveTrace(c).LoadRippleFile(path);
    return Variant();
  }
  static Variant SEGMent(const TCall& c) {
    const std::string& name = c.Args[0].asText();
    TRange& channel = ActiveViewChannel(c);
    const std::string path = LoadPath(TReadKind::SegmentTable, name, "Segment", ".seg");
    RequireFile(TReadKind::SegmentTable, path, name);
    channel.LoadSegmentTable(path);
    return Variant();
  }
  static Variant CKIT(const TCall& c) {
    TCalKit& kit = Kit(c.Args[0].asInt());
    const std::string& name = c.Args[1].asText();
    const std::string path = LoadPath(TReadKind::CalKit, name, "CalKit", ".dat");
    RequireFile(TReadKind::CalKit, path, name);
    RequireKitFile(path);
    {
      const TClientLoad clientLoad;  // the standards' data files: from the data folder only
      kit.LoadFromExactFile(path);
    }
    std::vector<std::string> notes;
    for (const TReason& note : kit.ReadNotes()) notes.push_back(note.English);
    if (!notes.empty()) throw EAbort("The calibration kit was loaded in part: " + OneLine(notes), 200);
    return Variant();
  }
  // A bare name lies in "State"; ".cal" is added when the name has no extension.
  static Variant CALibration(const TCall& c) {
    if (CalibratorModule == nullptr) RaiseGone("the calibration module");
    const std::string& name = c.Args[0].asText();
    std::filesystem::path path = ClientReadPath(TReadKind::Calibration, name, "State", ".cal");
    if (!path.filename().has_extension()) path += ".cal";
    RequireFile(TReadKind::Calibration, path.string(), name);
    (void)ActiveView(c);
    const TCalibrationForm::TResult loaded = CalibratorModule->LoadUserCalibration(path.string());
    if (loaded.Status == TCalibrationForm::TStatus::LoadedWithoutExtension)
      throw EAbort("The calibration was loaded in part: " + OneLine({loaded.Reason.English}), 200);
    return Variant();
  }
};

void AddMmemoryRows(std::vector<NodeRow>& rows) {
  constexpr const char* F = "MMEMory";
  using M = TSCPI_MMEMoryImpl;
  AddNode(rows, F, "ISCPI_MMEMory", "ISCPI", "MMEMory", IndexKind::None,
          {Getter("LOAD", "ISCPI_MMEMory_LOAD"), Getter("STORe", "ISCPI_MMEMory_STORe"),
           Method("COPY", M::COPY, {T, T}), Method("DELete", M::DELete, {T}),
           Property("MDIRectory", T, nullptr, M::MDIRectory)});
  using S = TSCPI_MMEMory_STOReImpl;
  AddNode(rows, F, "ISCPI_MMEMory_STORe", "ISCPI_MMEMory", "STORe", IndexKind::None,
          {Property("STATe", T, nullptr, S::STATe), Property("STYPe", K, S::GetSTYPe, S::PutSTYPe),
           Property("IMAGe", T, nullptr, S::IMAGe), Getter("CHANnel", "ISCPI_MMEMory_STORe_CHANnel"),
           Property("LIMit", T, nullptr, S::LIMit), Property("RLIMit", T, nullptr, S::RLIMit),
           Property("SEGMent", T, nullptr, S::SEGMent), Property("FDATa", T, nullptr, S::FDATa),
           Getter("SNP", "ISCPI_MMEMory_STORe_SNP"), PutWithArgs("CKIT", {L}, T, S::CKIT),
           PutWithArgs("PLOSs", {L}, T, Nothing)});
  AddNode(rows, F, "ISCPI_MMEMory_STORe_CHANnel", "ISCPI_MMEMory_STORe", "CHANnel", IndexKind::None,
          {Property("STATe", T, nullptr, Nothing), Method("CLEar", Nothing)});
  using P = TSCPI_MMEMory_STORe_SNPImpl;
  AddNode(rows, F, "ISCPI_MMEMory_STORe_SNP", "ISCPI_MMEMory_STORe", "SNP", IndexKind::None,
          {Property("DATA", T, nullptr, P::DATA), OneOf(Property("FORMat", K, P::GetFORMat, P::PutFORMat), {"RI", "MA", "DB"}, KeywordMatch::Whole),
           Getter("TYPE", "ISCPI_MMEMory_STORe_SNP_TYPE")});
  using Y = TSCPI_MMEMory_STORe_SNP_TYPEImpl;
  AddNode(rows, F, "ISCPI_MMEMory_STORe_SNP_TYPE", "ISCPI_MMEMory_STORe_SNP", "TYPE", IndexKind::None,
          {Property("S1P", L, Y::GetS1P, Y::PutS1P), Property("S2P", A, Y::GetS2P, Y::PutS2P)});
  using D = TSCPI_MMEMory_LOADImpl;
  AddNode(rows, F, "ISCPI_MMEMory_LOAD", "ISCPI_MMEMory", "LOAD", IndexKind::None,
          {Property("STATe", T, nullptr, D::STATe), Getter("CHANnel", "ISCPI_MMEMory_LOAD_CHANnel"),
           Property("LIMit", T, nullptr, D::LIMit), PutWithArgs("PLOSs", {L}, T, Nothing),
           Property("RLIMit", T, nullptr, D::RLIMit), Property("SEGMent", T, nullptr, D::SEGMent),
           PutWithArgs("CKIT", {L}, T, D::CKIT), Property("CALibration", T, nullptr, D::CALibration)});
  AddNode(rows, F, "ISCPI_MMEMory_LOAD_CHANnel", "ISCPI_MMEMory_LOAD", "CHANnel", IndexKind::None,
          {Property("STATe", T, nullptr, Nothing)});
}

}  // namespace automation
