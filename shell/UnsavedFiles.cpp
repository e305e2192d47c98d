/*
 * Records files that could not be written at exit. Add reports each one on standard error and
 * collects it, and Keep moves the collected names into numbered settings keys. A later start calls
 * TakeKept to read and delete them, and Message to word them for the user.
 */
#include "shell/UnsavedFiles.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "base/NumberText.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"

namespace {

std::vector<std::string>& Gathered() {
  static std::vector<std::string> names;
  return names;
}

// Key(3) is "NotWrittenAtEnd3". Slots run from 1 to kMaxKept.
std::string Key(int n) { return std::string(TUnsavedFiles::kKeyPrefix) + IntToText(n); }

}  // namespace

void TUnsavedFiles::Add(const std::string& path, const TReason& why) {
  std::cerr << "tervan: not written: " << path;
  if (!why.empty()) std::cerr << ": " << why.English;
  std::cerr << std::endl;
  std::vector<std::string>& names = Gathered();
  if (!path.empty() && std::find(names.begin(), names.end(), path) == names.end()) names.push_back(path);
}

void TUnsavedFiles::Keep() {
  // The list is emptied before anything is written, so even a failed write below leaves nothing
  // pending.
  std::vector<std::string> names = std::exchange(Gathered(), {});
  if (names.empty()) return;
  platform::SettingsStore store;
  int n = 1;
  for (const std::string& name : names) {
    while (n <= kMaxKept && store.contains(Key(n))) ++n;
    // Names beyond the last slot are dropped; Add has already printed them.
    if (n > kMaxKept) break;
    const platform::FileResult written = store.writeString(Key(n), name);
    if (!written) {
      std::cerr << "tervan: the names of the files not written are not kept for the next start: " << written.message
                << std::endl;
      return;
    }
  }
}

std::vector<std::string> TUnsavedFiles::TakeKept() {
  std::vector<std::string> names;
  platform::SettingsStore store;
  // Each of the kMaxKept slots is read and removed. Empty and repeated names are left out of the
  // result.
  for (int n = 1; n <= kMaxKept; ++n) {
    if (!store.contains(Key(n))) continue;
    const std::string name = store.readString(Key(n));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    // A name that cannot be taken out is named again at the next start, which is better than
    // never.
    (void)store.remove(Key(n));
  }
  return names;
}

const std::vector<std::string>& TUnsavedFiles::Pending() { return Gathered(); }

std::string TUnsavedFiles::Message(const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  std::string text = TranslateText("These files were not written when the program last ended:");
  for (const std::string& name : names) text += "\n" + name;
  return text;
}
