#pragma once
// The ordered table of cable types that the distance-to-fault settings pick from, and its file
// form, the cable list (".cbl"): a UTF-16 ini document with one section "CableList" holding
// "Version", "CableCount" and, for every entry n from 0, "CableName<n>", "Velocity<n>",
// "CableLoss<n>" and "Frequency<n>". Entry 0 holds the user's own values.
#include <string>
#include <string_view>
#include <vector>

#include "base/EAbort.h"
#include "instrument/CableStd.h"

class TCustomIniFile;

class TCableStds {
 public:
  // The most entries a table holds; a file that claims more gives only these.
  static constexpr int MaxCount = 1000;
  static constexpr int FileVersion = 1;
  static constexpr const char* Section = "CableList";
  static constexpr const char* Folder = "Cable";
  static constexpr const char* Extension = ".cbl";

  TCableStds() = default;

  // The fourteen built-in entries; entry 0 carries userDefinedName (the translated "User
  // Defined"), velocity 1 and loss 0.
  static TCableStds BuiltIn(const std::string& userDefinedName);

  int Count() const { return static_cast<int>(Items.size()); }
  bool Empty() const { return Items.empty(); }
  // Entry i; no range check, callers keep 0 <= i < Count().
  const TCableStd& operator[](int i) const { return Items[static_cast<size_t>(i)]; }
  TCableStd& operator[](int i) { return Items[static_cast<size_t>(i)]; }
  std::vector<TCableStd>::const_iterator begin() const { return Items.begin(); }
  std::vector<TCableStd>::const_iterator end() const { return Items.end(); }

  // Appends an entry; false (and nothing added) when the table is full.
  bool Add(const TCableStd& cable);
  // Inserts before index (clamped to 0..Count(), and after an entry 0 of the program's own);
  // false when the table is full.
  bool Insert(int index, const TCableStd& cable);
  // Puts entry 0 of the program's own (the user's values) before a list read from a file whose
  // first entry is a cable: it is never written to a file, and the table holds it beside the
  // MaxCount entries a file may have.
  void InsertOwnFirst(const TCableStd& cable);
  // Whether entry 0 is the program's own (InsertOwnFirst).
  bool HasOwnFirst() const { return OwnFirst; }
  // Removes entry index; an index outside the table changes nothing.
  void Delete(int index);
  void Clear() {
    Items.clear();
    OwnFirst = false;
  }

  bool operator==(const TCableStds&) const = default;
  // Whether both would write the same list (an entry 0 of the program's own left out).
  bool SameFileEntries(const TCableStds& other) const;

  // Writes the section "CableList" (replacing its keys) into the document: "Version" 1,
  // "CableCount" and every entry's four keys (an entry 0 of the program's own left out), numbers
  // in the shortest text that reads back exactly.
  void SaveToIni(TCustomIniFile& ini) const;
  // The table held by the document's "CableList" section; empty or unreadable values take their
  // defaults ("" name, velocity 1, loss 0, frequency 1000), as do numbers that are not finite;
  // velocity and loss are limited to the settings' ranges and names cut to fit. Raises EAbort
  // naming the document's file when the section is missing, when "CableCount" is missing or no
  // whole number from 0 up, when it is more than MaxCount (a list read in part would be written
  // back without the rest), or when an entry below the count lacks its last key (a list cut
  // short). The result may be empty. Each value the table does not take as the file writes it
  // (clamped, cut, not a number) goes into notTaken when given, naming the file and its key.
  static TCableStds LoadFromIni(const TCustomIniFile& ini, std::vector<TReason>* notTaken = nullptr);

  // How RewriteFile wrote the list.
  enum class TRewritten {
    InPlace,  // the file's own bytes with the changes put in
    Whole,    // the whole list in the program's form: the caller says so
    Unable,   // out untouched: the caller leaves the file as it is, and says so
  };
  // The bytes of a cable list as read (asRead, which gave the table `read`) with this table's
  // changes put in, into out. Each entry is followed by what it is (TCableStd::FileEntry), not
  // by its number: an entry's lines are every key of the section that ends in its number (its
  // four keys and any of the user's own, "Owner3"), and they go where it went; of an entry this
  // run wrote as a new one, only its four keys (a line of the user's that met its number was
  // there before it, and stays). An entry moved
  // by a delete or an insert above it keeps its lines with only the number in each key changed;
  // of an entry this table changed, only the changed values are written, in the line of their
  // key; the lines of an entry deleted go; a new entry's lines follow those of the entry before
  // it (its comments stay above the entry after it). Every other line (comments, keys of other
  // programs, names longer than an entry holds, values beyond the ranges), the encoding and the
  // line ends stay; a section given twice counts as one, as the reader takes it. The result is
  // read back before it is handed out: one that would not read as this table (an entry's keys
  // met by another line of the file) gives the whole list in the program's form instead
  // (Whole), the file's other sections kept with their keys and values. Unable when the bytes cannot be mended (no section "CableList", or a changed value
  // that is not ASCII in a Windows-1251 file).
  TRewritten RewriteFile(std::string_view asRead, const TCableStds& read, std::string& out) const;
  // Notes the entries of a list just written as what they now are in it (FileEntry).
  void NoteWritten();

  // The path of a cable list: a name without a folder part goes into the "Cable" folder of the
  // data root (created when createFolder is set), a name without an extension gets ".cbl".
  static std::string CompleteFileName(const std::string& name, bool createFolder);

 private:
  // The entries a file holds: those after an entry 0 of the program's own.
  int FirstFileEntry() const { return OwnFirst ? 1 : 0; }

  std::vector<TCableStd> Items;
  bool OwnFirst = false;
};
