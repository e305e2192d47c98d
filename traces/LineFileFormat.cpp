/*
 * Saves and loads a line's own file through an in-memory ini. Save writes the three switches and
 * the line's keys into one section, then replaces the file atomically. Load lets the reader
 * contract read the file, refuses one without the section or any switch key, and reads the
 * switches. It then hands the section to readLine.
 */
#include "traces/LineFileFormat.h"

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

void TLineFileFormat::Save(const std::string& path, const TLineFileFlags& flags, const Writer& writeLine) const {
  TMemIniFile ini;
  ini.WriteBool(Section, TestKey, flags.Test);
  ini.WriteBool(Section, ShowKey, flags.Show);
  ini.WriteBool(Section, ShowFailSignKey, flags.ShowFailSign);
  writeLine(ini, Section);
  const platform::FileResult r = platform::AtomicFile::write(path, ini.SaveToBytes());
  // The failure reason becomes the EAbort's message.
  if (!r) throw EAbort(FileReason(r));
}

TLineFileFlags TLineFileFormat::Load(const std::string& path, const Reader& readLine) const {
  TMemIniFile ini;
  TFileReadContract::LoadIni(Kind, path, ini);
  // A file of another kind (a state, a kit) reads as a document too: without our section it
  // would load an empty line.
  if (!ini.SectionExists(Section)) {
    throw TFileReadContract::Refusal(Kind, path,
                                     Kind == TReadKind::RippleLine ? ReasonWith("it holds no ripple limit line", {})
                                                                   : ReasonWith("it holds no limit line", {}));
  }
  // A missing switch key refuses the file instead of reading as false.
  for (const char* key : {TestKey, ShowKey, ShowFailSignKey}) TFileReadContract::RequireKey(Kind, path, ini, Section, key);
  TLineFileFlags flags;
  flags.Test = ini.ReadBool(Section, TestKey, false);
  flags.Show = ini.ReadBool(Section, ShowKey, false);
  flags.ShowFailSign = ini.ReadBool(Section, ShowFailSignKey, false);
  // The switches are returned only if readLine returns without refusing.
  readLine(ini, Section);
  return flags;
}
