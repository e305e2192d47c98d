#pragma once
// The files the program could not write as it ended (the autosave, the cable list written with
// it, the kit files). Nobody may be left to press a box's Ok then (a SIGTERM, no display), so
// nothing waits: each file is named on standard error at once, and the names are kept in the
// settings file (tervan.ini, in the configuration folder, which a full data folder does not
// take with it) for the next start to name them in its window.
//
// Settings keys: "NotWrittenAtEnd1", "NotWrittenAtEnd2", ... each holding one full path; a run
// adds its names after those a start has not yet taken.
#include <string>
#include <vector>

#include "base/EAbort.h"

class TUnsavedFiles {
 public:
  // The most names kept in the settings file; more are named on standard error only.
  static constexpr int kMaxKept = 64;
  static constexpr const char* kKeyPrefix = "NotWrittenAtEnd";

  // Names path and why on standard error and keeps path (once) for Keep().
  static void Add(const std::string& path, const TReason& why);
  // Puts the names Add gathered into the settings file and forgets them; a failure to do so is
  // said on standard error. Nothing when Add gathered none.
  static void Keep();
  // The names an earlier run kept, taken out of the settings file (in the order kept).
  static std::vector<std::string> TakeKept();
  // The names Add gathered and Keep has not yet put away.
  static const std::vector<std::string>& Pending();
  // The message a start shows for names: a translated heading and one name a line; empty for
  // none.
  static std::string Message(const std::vector<std::string>& names);
};
