#pragma once
// The calibration-kit module: owns the kit list, keeps the program's reference impedance and
// the user's changes to the built-in kits in one file per kit position, "CalKit01.dat" to
// "CalKit16.dat" in the data root's "CalKit" folder.
//
// Every change of a standard, a kit, the list or the module reaches the one OnChange closure,
// with the changed object as sender.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "calibration/CalKits.h"
#include "model/FObject.h"
#include "model/IReferenceImpedance.h"
#include "platform/AtomicFile.h"

class TCalKitsModule : public TFObject, public IReferenceImpedance {
 public:
  // Kits that have a file of their own: the built-in ones.
  static constexpr int BuiltInKitCount = 16;

  // Builds the 16 built-in kits, selects kit 0 (reference impedance 50 ohm), then reads the kit
  // files. kitFolder empty: the data root's "CalKit" folder (created when missing); tests give a
  // folder of their own. A kit file that cannot be read is set aside (see LoadKitFiles) and its
  // kit stays as built.
  explicit TCalKitsModule(std::string kitFolder = std::string());
  // Saves the kit files (see SaveKitFiles); a failure is logged.
  ~TCalKitsModule() override;

  double GetReferenceImpedance() const override { return ReferenceImpedance; }
  // Nothing when z equals the current value (relative 1e-12, compared before the limit) or is
  // not finite. Else stores z limited to 5..250, calls OnReferenceImpedanceChange and fires the
  // change event.
  void SetReferenceImpedance(double z);

  TCalKits& GetKits() const { return *Kits; }
  // The selected kit's name, values and standard names back to the built-in ones (Touchstone
  // files off), then one change event with the module as sender.
  void ResetSelectedKit();

  // The file of the kit at position index (0-based): "<folder>/CalKit<index + 1, two digits>.dat".
  std::string KitFilePath(int index) const;
  // Reads the file of every built-in kit that has one; no event. A file that cannot be read
  // leaves its kit as it was and is set aside (platform::AtomicFile::setAside), so that no save
  // of the kit deletes or replaces it; one that cannot be moved is left alone until the
  // program ends. Each refusal, and each standard whose Touchstone file was not taken, is
  // logged and kept for TakeNotes.
  void LoadKitFiles();
  // What the reads of the kit files had to say since the last call, in both languages: for the
  // window, which shows it once the program runs.
  std::vector<TReason> TakeNotes();
  // Writes the file of every built-in kit that this run changed since its file was read (or
  // last written here), and only while the file on disk is still the one read then, or nothing
  // is there: a file another copy of the program, a client's copy or the user put there
  // meanwhile is left as it is, and said. Over the file read, only the keys this run changed
  // (and those the file lacks) are written, every other byte kept (TCalKit::RewriteFile); a
  // file made new is written whole in UTF-16. A kit this run did not change (within the kit's
  // tolerances) leaves its file as it is, byte for byte (the user's comments too); no kit file
  // is ever deleted here, and a kit brought back to its built-in values is written with them
  // where a file holds another kit. A file refused at the start that
  // could not be set aside is left as it is. Returns false when a kit was not saved (each one
  // is logged); the other kits are still saved.
  bool SaveKitFiles();

  // Fires OnChange when a handler is installed. A change of the selected kit's Load impedance
  // (an edit, a kit file read into it, a reset) first moves the reference impedance to it, as
  // selecting the kit does.
  void NotifyChange(TFObject* sender);

  // The change closure; the main window installs it.
  std::function<void(TFObject* sender)> OnChange;
  // Called after the reference impedance changed, before OnChange: the channels convert their
  // points to it. The main window installs it.
  std::function<void()> OnReferenceImpedanceChange;
  // Where failures of the module's own file work go (standard error by default).
  std::function<void(const std::string& message)> Log;
  // When set, takes a kit file that SaveKitFiles could not write or delete, with why, instead
  // of Log: the program names it at once and again at its next start.
  std::function<void(const std::string& path, const TReason& why)> OnNotWritten;

 private:
  // The reference follows the selected kit's Load: the kit and the Load impedance last seen.
  // Another kit selected is only noted (its selection set the reference already).
  void FollowSelectedLoad();
  const TCalKit* loadSeenKit_ = nullptr;
  double loadSeenZ0_ = 0.0;
  void BuildDefaultKits();
  void Tell(const TReason& note);

  std::string Folder;
  double ReferenceImpedance = IReferenceImpedance::Default;
  std::unique_ptr<TCalKits> Kits;
  // Positions whose file was refused and is still in its place.
  std::set<int> Refused;
  // Keeps the note of a kit file of this module that this run wrote.
  void NoteKitFileWritten(const std::string& path, const TCalKit& kit);
  // Per built-in position: the file as this run read or last wrote it, and the kit as it
  // stood then (its file text, and its whole ini text, which a rewrite of the file compares
  // with).
  struct TFiled {
    platform::FileStamp Stamp;
    std::string Kit;
    std::string Values;
  };
  std::vector<TFiled> Filed;
  std::vector<TReason> Notes;
};

// The program's kit module; program start creates it after the main window.
extern TCalKitsModule* CalKitsModule;
