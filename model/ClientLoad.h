#pragma once
// Names that a loaded file holds (a state's fixture files and cable list, a kit standard's data
// file) make the program read further files. A file that a client has the program load may come
// from anyone, so while such a load runs these names follow the rule of a client's own names
// (platform::Paths::clientPath): only files inside the data folder are read, and a refusal
// names the file the name makes (with the folder and the ending the load gives it, as the rule
// judges it) and the rule, never a byte of the file. A load in the window reads whatever
// the user's file names, as the user picked it.
#include <string>

#include "base/EAbort.h"
#include "model/FileReadContract.h"

class TClientLoad {
 public:
  // Held by a load a client asked for, for as long as it runs (user-interface thread).
  TClientLoad() { ++depth_; }
  ~TClientLoad() { --depth_; }
  TClientLoad(const TClientLoad&) = delete;
  TClientLoad& operator=(const TClientLoad&) = delete;

  static bool Running() { return depth_ > 0; }

  // The path to read for a name a file holds, once the window's rule has made it a path (a
  // bare name in its kind's folder). Outside a client's load: path as it is. Under one: an
  // absolute path inside the data root, or a relative one taken below the data root, with no
  // ".." part and no link on the way leading out; else empty, and refusal says why, as every
  // refusal of a file of the kind reads.
  static std::string Confine(const std::string& path, TReadKind kind, TReason* refusal = nullptr);
  // The refusal of a name a client's load may not read, for why the rule refused it: one that
  // reaches outside the data folder is said to be outside what such a load reads; any other (a
  // link to nothing, a name kept for the program's own files) is said for what it is.
  static TReason Refusal(TReadKind kind, const std::string& name, const std::string& why);

 private:
  static inline int depth_ = 0;
};
