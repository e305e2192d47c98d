#include "calibration/CalKitsModule.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <system_error>
#include <utility>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "model/FileReadContract.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

TCalKitsModule* CalKitsModule = nullptr;

namespace {

struct TStandardRow {
  const char* Name;
  TCalStdValues Values;
};

// A standard without a lumped element: only its offset line.
TCalStdValues Line(double delay, double z0, double loss) {
  TCalStdValues v;
  v.OffsetDelay = delay;
  v.OffsetZ0 = z0;
  v.OffsetLoss = loss;
  return v;
}

TCalStdValues OpenWith(double delay, double z0, double loss, double c0, double c1, double c2, double c3) {
  TCalStdValues v = Line(delay, z0, loss);
  v.C[0] = c0;
  v.C[1] = c1;
  v.C[2] = c2;
  v.C[3] = c3;
  return v;
}

TCalStdValues ShortWith(double delay, double z0, double loss, double l0, double l1, double l2, double l3) {
  TCalStdValues v = Line(delay, z0, loss);
  v.L[0] = l0;
  v.L[1] = l1;
  v.L[2] = l2;
  v.L[3] = l3;
  return v;
}

void AddKit(TCalKits& kits, const std::string& name, std::initializer_list<TStandardRow> standards) {
  auto* kit = new TCalKit(&kits, name);
  for (const TStandardRow& row : standards) new TCalStd(kit, row.Name, row.Values);
}

// A kit of ideal standards: no delay, no loss, all offsets of z0.
void AddIdealKit(TCalKits& kits, const std::string& name, double z0) {
  AddKit(kits, name,
         {{"Short", Line(0, z0, 0)}, {"Open", Line(0, z0, 0)}, {"Load", Line(0, z0, 0)}, {"Thru", Line(0, z0, 0)}});
}

// The kit's whole ini text, also for a kit as built.
std::string KitValues(const TCalKit& kit) {
  TMemIniFile document;
  kit.WriteIni(document);
  return document.GetText();
}

// A kit as its file holds it, empty for a kit that is the built-in one within the kit's
// tolerances (which needs no file): two texts are equal when the kit has not changed.
std::string KitText(const TCalKit& kit) { return kit.IsUnchanged() ? std::string() : KitValues(kit); }

// The two-digit kit number of a file name.
std::string TwoDigits(int n) {
  std::string text = IntToText(n);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

}  // namespace

TCalKitsModule::TCalKitsModule(std::string kitFolder)
    : TFObject(nullptr),
      Log([](const std::string& message) { std::cerr << "tervan: " << message << std::endl; }),
      Folder(std::move(kitFolder)) {
  BuildDefaultKits();
  LoadKitFiles();
  FollowSelectedLoad();
  // A kit file this run writes itself (a client's store, a save in the window) is the one the
  // end compares with, as the one read at the start was.
  TCalKit::OnFileWritten = [this](const std::string& path, const TCalKit& kit) { NoteKitFileWritten(path, kit); };
}

TCalKitsModule::~TCalKitsModule() {
  try {
    SaveKitFiles();
  } catch (const std::exception& e) {
    if (Log) Log(e.what());
  }
  TCalKit::OnFileWritten = nullptr;
}

void TCalKitsModule::NoteKitFileWritten(const std::string& path, const TCalKit& kit) {
  for (size_t i = 0; i < Filed.size(); ++i) {
    const std::string own = KitFilePath(static_cast<int>(i));
    std::error_code ec;
    if (!std::filesystem::equivalent(path, own, ec) || ec) continue;
    Filed[i] = TFiled{platform::AtomicFile::stamp(own), KitText(kit), KitValues(kit)};
  }
}

void TCalKitsModule::NotifyChange(TFObject* sender) {
  FollowSelectedLoad();
  if (OnChange) OnChange(sender);
}

void TCalKitsModule::FollowSelectedLoad() {
  const TCalKit* kit = Kits ? Kits->GetSelected() : nullptr;
  if (kit == nullptr || kit->GetStandardCount() <= 2) {
    loadSeenKit_ = nullptr;
    return;
  }
  const double z = kit->GetStandard(2)->GetOffsetZ0();
  const bool edited = kit == loadSeenKit_ && z != loadSeenZ0_;
  loadSeenKit_ = kit;
  loadSeenZ0_ = z;
  if (edited) SetReferenceImpedance(z);
}

void TCalKitsModule::SetReferenceImpedance(double z) {
  if (!std::isfinite(z) || NearlyEqual(z, ReferenceImpedance)) return;
  ReferenceImpedance = ClampToRange(z, IReferenceImpedance::Minimum, IReferenceImpedance::Maximum);
  if (OnReferenceImpedanceChange) OnReferenceImpedanceChange();
  NotifyChange(this);
}

void TCalKitsModule::ResetSelectedKit() {
  if (TCalKit* kit = Kits->GetSelected()) kit->Restore();
  NotifyChange(this);
}

void TCalKitsModule::BuildDefaultKits() {
  Kits = std::make_unique<TCalKits>(this);
  TCalKits& k = *Kits;
  const TStandardRow load50{"Load", Line(0, 50, 0)};
  const TStandardRow thru50{"Thru", Line(0, 50, 0)};
  const TStandardRow load50Lossy{"Load", Line(0, 50, 7e8)};
  const TStandardRow thru50Lossy{"Thru", Line(0, 50, 7e8)};

  AddIdealKit(k, TranslateText("Not defined 50 Ohm"), 50);
  AddIdealKit(k, TranslateText("Not defined 75 Ohm"), 75);
  AddKit(k, "07RX22B-310 -F-",
         {{"Short -F-", Line(5.0368e-11, 50, 0)}, {"Open -F-", Line(4.1095e-11, 50, 0)}, load50, thru50});
  AddKit(k, "07RX22B-310 -M-",
         {{"Short -M-", Line(5.0368e-11, 50, 0)},
          {"Open -M-", OpenWith(4.1095e-11, 50, 0, 1.9951e-13, 1.3274e-25, -2.1797e-34, 2.627e-44)},
          load50,
          thru50});
  AddKit(k, "QN4.2 Type-N -F-",
         {{"Short -F-", Line(9.3e-14, 50, 7e8)},
          {"Open -F-", OpenWith(-1.368e-11, 50, 7e8, 1.191e-13, -3.7e-26, 2.63e-35, 5.5e-45)},
          load50,
          thru50});
  AddKit(k, "QN4.2 Type-N -M-",
         {{"Short -M-", Line(1.782e-11, 50, 2.1e9)},
          {"Open -M-", OpenWith(1.74e-11, 50, 7e8, 6.414e-14, -1.4307e-25, 8.292e-35, 7.6e-46)},
          load50,
          thru50});
  AddKit(k, "Agilent 85032B -F-",
         {{"Short -F-", Line(9.3e-14, 49.992, 7e8)},
          {"Open -F-", OpenWith(0, 50, 7e8, 1.1909e-13, -3.6955e-26, 2.6258e-35, 5.5136e-45)},
          load50Lossy,
          thru50Lossy});
  AddKit(k, "Agilent 85032B -M-",
         {{"Short -M-", Line(1.7817e-11, 50.209, 2.1002e9)},
          {"Open -M-", OpenWith(1.7411e-11, 50, 7e8, 6.214e-14, -1.4307e-25, 8.292e-35, 7.6e-46)},
          load50Lossy,
          thru50Lossy});
  AddKit(k, "Agilent 85036B -F-",
         {{"Short -F-", Line(0, 75, 1.13e9)},
          {"Open -F-", OpenWith(0, 75, 1.13e9, 6.35e-14, 8.4e-26, 5.6e-35, 0)},
          {"Load", Line(0, 75, 1.13e9)},
          {"Thru", Line(0, 75, 1.13e9)}});
  AddKit(k, "Agilent 85036B -M-",
         {{"Short -M-", Line(1.7544e-11, 75, 1.13e9)},
          {"Open -M-", OpenWith(1.7544e-11, 75, 1.13e9, 4.1e-14, 4e-26, 5e-36, 0)},
          {"Load", Line(0, 75, 1.13e9)},
          {"Thru", Line(0, 75, 1.13e9)}});
  const TCalStdValues short85032F =
      ShortWith(4.5955e-11, 49.992, 1.087e9, 3.3998e-12, -4.96481e-22, 3.48314e-32, -7.847e-43);
  const TCalStdValues open85032F = OpenWith(4.119e-11, 50, 9.3e8, 8.9939e-14, 2.5368e-24, -2.6499e-34, 1.34e-44);
  AddKit(k, "Agilent 85032F -F-", {{"Short -F-", short85032F}, {"Open -F-", open85032F}, load50, thru50});
  AddKit(k, "Agilent 85032F -M-", {{"Short -M-", short85032F}, {"Open -M-", open85032F}, load50, thru50});
  // Both of these name their standards "-M-", the female kit as well.
  const TCalStdValues short713 = Line(3.7371e-11, 50, 0);
  const TCalStdValues open713 = OpenWith(3.7371e-11, 50, 0, -1.30263e-14, 1.25153e-25, 2.94755e-33, -4.08224e-43);
  const TStandardRow thru713{"Thru", Line(8.3e-11, 50, 7e8)};
  AddKit(k, "Q713 -F-", {{"Short -M-", short713}, {"Open -M-", open713}, load50, thru713});
  AddKit(k, "Q714 -M-", {{"Short -M-", short713}, {"Open -M-", open713}, load50, thru713});
  if (IsServiceEnabled()) {
    AddKit(k, "Type III -M-",
           {{"Short -M-", Line(8.3e-14, 50, 2.1002e9)},
            {"Open -M-", OpenWith(-8.3e-14, 50, 7e8, 6.214e-14, -1.4307e-25, 8.292e-35, 7.6e-46)},
            load50Lossy,
            thru50Lossy});
  } else {
    AddIdealKit(k, TranslateText("Empty"), 50);
  }
  AddIdealKit(k, TranslateText("Empty"), 50);

  k.SelectKit(0);
}

std::string TCalKitsModule::KitFilePath(int index) const {
  std::string folder;
  if (Folder.empty()) {
    folder = platform::Paths::folder("CalKit");
  } else {
    std::error_code ec;
    std::filesystem::create_directories(Folder, ec);
    folder = Folder;
  }
  return folder + "/CalKit" + TwoDigits(index + 1) + ".dat";
}

namespace {

// The kits with a file of their own: the built-in ones, never the temporary kit.
int FiledKitCount(const TCalKits& kits) {
  const int count = kits.GetCount() - (kits.GetHasTemporaryKit() ? 1 : 0);
  return count < TCalKitsModule::BuiltInKitCount ? count : TCalKitsModule::BuiltInKitCount;
}

}  // namespace

void TCalKitsModule::LoadKitFiles() {
  const int count = FiledKitCount(*Kits);
  Filed.assign(static_cast<size_t>(count), TFiled{});
  for (int i = 0; i < count; ++i) {
    const std::string path = KitFilePath(i);
    TCalKit* kit = Kits->GetItem(i);
    // Taken before the read: a file that changes while it is read counts as another file.
    TFiled& filed = Filed[static_cast<size_t>(i)];
    filed.Stamp = platform::AtomicFile::stamp(path);
    struct TNoteKit {
      TFiled& Filed;
      const TCalKit& Kit;
      ~TNoteKit() {
        Filed.Kit = KitText(Kit);
        Filed.Values = KitValues(Kit);
      }
    } noteKit{filed, *kit};
    try {
      kit->ReadFile(path);
      for (const TReason& note : kit->ReadNotes()) {
        Tell(ReasonWith("The calibration kit file %1 was read in part: %2", {path, note}));
      }
    } catch (const std::exception& e) {
      // A folder or a device in the file's place is no file of the user's: said, and left
      // where it is (no save can replace it either).
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) {
        Tell(ReasonOf(e));
        continue;
      }
      // The kit stays as built, and its file is not the kit's: moved out of the way, the next
      // save of the kit neither deletes nor replaces what the user had there.
      std::string aside;
      const platform::FileResult moved = platform::AtomicFile::setAside(path, aside);
      if (moved) {
        Refused.erase(i);
        filed.Stamp = platform::AtomicFile::stamp(path);
        // The file was moved: its refusal does not say that nothing was changed.
        Tell(JoinLines(TFileReadContract::LeftOut(ReasonOf(e)), ReasonWith("The file is set aside as %1.", {aside})));
      } else {
        Refused.insert(i);
        Tell(JoinLines(ReasonOf(e), ReasonWith("The file stays where it is and is not saved over: %1", {FileReason(moved)})));
      }
    }
  }
}

void TCalKitsModule::Tell(const TReason& note) {
  Notes.push_back(note);
  if (Log) Log(note.English);
}

std::vector<TReason> TCalKitsModule::TakeNotes() { return std::exchange(Notes, {}); }

bool TCalKitsModule::SaveKitFiles() {
  bool ok = true;
  const int count = std::min(FiledKitCount(*Kits), static_cast<int>(Filed.size()));
  for (int i = 0; i < count; ++i) {
    const TCalKit* kit = Kits->GetItem(i);
    TFiled& filed = Filed[static_cast<size_t>(i)];
    // A file refused at the start that could not be set aside is the user's still: never
    // deleted or written over.
    if (Refused.count(i) != 0) continue;
    const std::string text = KitText(*kit);
    if (text == filed.Kit) continue;
    const std::string path = KitFilePath(i);
    try {
      // What no write may take (a folder, a link to nothing, a read-only file) is said as such.
      std::string target;
      if (const platform::FileResult refused = platform::AtomicFile::resolveTarget(path, target); !refused) {
        throw EAbort(FileReason(refused));
      }
      const platform::FileStamp now = platform::AtomicFile::stamp(path);
      const bool nothingThere = !now.present && !now.dangling;
      // Brought back to the built-in kit where no file holds another: nothing to write.
      if (text.empty() && nothingThere) {
        filed = TFiled{now, text, KitValues(*kit)};
        continue;
      }
      if (!(now == filed.Stamp) && !nothingThere) {
        throw EAbort(ReasonWith("The calibration kit file %1 changed on disk after this run read it: it is left as it "
                                "is, and this run's changes to the kit \"%2\" are not saved",
                                {path, kit->Name}));
      }
      {
        // Looked at again by the writer right before the new bytes take the file's place.
        const platform::AtomicFile::Unchanged unchanged(path, filed.Stamp);
        // Over the file this run read, only what changed is written: the user's comments, keys
        // and encoding stay. A file made new is written as the program always wrote its own.
        if (nothingThere) {
          kit->WriteFile(path, true);
        } else {
          kit->RewriteFile(path, TFileReadContract::ReadBytes(TReadKind::CalKit, path), filed.Values);
        }
      }
      filed.Stamp = platform::AtomicFile::stamp(path);
      filed.Kit = text;
      filed.Values = KitValues(*kit);
    } catch (const std::exception& e) {
      ok = false;
      if (OnNotWritten) {
        OnNotWritten(path, ReasonOf(e));
      } else if (Log) {
        Log("Calibration kit file not saved: " + std::string(e.what()));
      }
    }
  }
  return ok;
}
