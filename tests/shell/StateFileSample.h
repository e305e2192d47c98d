#pragma once
// Small state files for the shell tests: a "Network analyzer" section with the layout and
// channel count asked for, the other sections every state holds (empty), and a stray key that no save writes (so a test sees whether the
// program wrote the file again).
#include <string>

#include "base/MemIniFile.h"
#include "platform/AtomicFile.h"

namespace statefile {

inline constexpr const char* kStrayKey = "LeftOverFromTheTest";

// The sections every state the program writes holds (a state without one of them is refused
// as damaged), empty, as ini text.
inline std::string FixedSections() {
  std::string text = "[ViewProperties]\r\n[ScannerModule]\r\n";
  for (int n = 0; n < 4; ++n) {
    const std::string view = "RangeView" + std::to_string(n);
    text += "[" + view + "Range]\r\n[" + view + "]\r\n[" + view + "Measurement0]\r\n";
  }
  return text;
}

inline std::string Sample(int layout, int count) {
  TMemIniFile ini;
  ini.LoadFromBytes(FixedSections());
  ini.WriteInteger("Network analyzer", "ChannelLayout", layout);
  ini.WriteInteger("Network analyzer", "ChannelCount", count);
  ini.WriteInteger("Network analyzer", kStrayKey, 1);
  return ini.SaveToBytes();
}

inline void Write(const std::string& path, int layout, int count) {
  platform::AtomicFile::write(path, Sample(layout, count));
}

// True when the file exists, reads as a state, and still holds the stray key.
inline bool HasStrayKey(const std::string& path) {
  std::string bytes;
  if (!platform::AtomicFile::read(path, bytes)) return false;
  TMemIniFile ini;
  ini.LoadFromBytes(bytes);
  return ini.ValueExists("Network analyzer", kStrayKey);
}

inline int ReadInt(const std::string& path, const std::string& key, int missing = -999) {
  std::string bytes;
  if (!platform::AtomicFile::read(path, bytes)) return missing;
  TMemIniFile ini;
  ini.LoadFromBytes(bytes);
  return ini.ReadInteger("Network analyzer", key, missing);
}

}  // namespace statefile
