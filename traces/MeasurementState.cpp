// The trace's keys in its section of a state file. The load takes what the setters would allow:
// a hostile or damaged section gives a usable trace.
#include <cmath>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/Numbers.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "traces/FormatList.h"
#include "traces/FormatMath.h"
#include "traces/LimitLine.h"
#include "traces/MarkerList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/RippleLine.h"
#include "traces/TraceCodes.h"

namespace {

// A float key limited to [lo, hi]; a non-finite value takes the default.
double ReadClamped(const TCustomIniFile& ini, const std::string& section, const char* key, double def, double lo,
                   double hi) {
  // ReadFloat's default covers a missing key, and the finiteness test covers NaN or infinite
  // values, which clamping cannot order. For example, a PhaseOffset of 400 becomes 360, and NaN
  // becomes 0.
  const double x = ini.ReadFloat(section, key, def);
  if (!std::isfinite(x)) return def;
  return ClampToRange(x, lo, hi);
}

}  // namespace

// Each sub-object writes into this same section. The limit line's keys follow DataMath and the
// ripple line's keys come last, which is the order LastKeyOfLayout probes to find the key that a
// complete section ends with.
void TMeasurement::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  ini.WriteFloat(section, "Offset", Offset);
  ini.WriteInteger(section, "TraceFormat", TraceFormat);
  ini.WriteBool(section, "ConversionOn", ConversionOn);
  ini.WriteInteger(section, "ConversionType", ConversionType);
  ini.WriteInteger(section, "MeasMode", MeasMode);
  ini.WriteInteger(section, "Port", Port);
  ini.WriteFloat(section, "PhaseOffset", PhaseOffset);
  ini.WriteFloat(section, "ElectricalDelay", ElectricalDelay);
  ini.WriteFloat(section, "SmoAperture", SmoAperture);
  ini.WriteBool(section, "Smoothing", Smoothing);
  ini.WriteBool(section, "EnableMaxHold", EnableMaxHold);
  if (Formats) Formats->SaveToIni(ini, section);
  if (Markers) Markers->SaveToIni(ini, section);
  if (Memories) Memories->SaveToIni(ini, section);
  ini.WriteInteger(section, "DataMath", DataMath);
  ini.WriteBool(section, "LimitTest", LimitTest);
  ini.WriteBool(section, "ShowLimit", ShowLimit);
  ini.WriteBool(section, "ShowFailSign", ShowFailSign);
  if (LimitLine) LimitLine->SaveToIni(ini, section);
  ini.WriteBool(section, "RippleTest", RippleTest);
  ini.WriteBool(section, "ShowRippleLimit", ShowRippleLimit);
  ini.WriteBool(section, "ShowRippleFailSign", ShowRippleFailSign);
  if (RippleLine) RippleLine->SaveToIni(ini, section);
}

namespace {

// The key a trace section ended with before the limit lines came.
const char* const kLastKeyBeforeLimits = "DataMath";

}  // namespace

// Probes the layout section from the newest layout to the oldest: ripple keys, then limit keys,
// then DataMath. It returns the matching last key for section, or an empty string when the layout
// holds none of them.
std::string TMeasurement::LastKeyOfLayout(const TCustomIniFile& ini, const std::string& layoutTrace,
                                          const std::string& section) {
  // LastStateKey reads the section it is given. The layout section only decides which layout
  // applies, and the key to demand is asked of section itself.
  if (ini.ValueExists(layoutTrace, TRippleLine::LastStateKey(ini, layoutTrace))) return TRippleLine::LastStateKey(ini, section);
  if (ini.ValueExists(layoutTrace, TLimitLine::LastStateKey(ini, layoutTrace))) return TLimitLine::LastStateKey(ini, section);
  if (ini.ValueExists(layoutTrace, kLastKeyBeforeLimits)) return kLastKeyBeforeLimits;
  return {};
}

// An empty layoutTrace makes the check lenient. The section and its final key are not demanded,
// and the marker and memory checks run with complete false.
void TMeasurement::CheckIni(const TCustomIniFile& ini, const std::string& section, const std::string& layoutTrace) {
  const bool complete = !layoutTrace.empty();
  if (complete) {
    if (!ini.SectionExists(section)) throw AbortWith("it is cut short: it holds no section \"%1\"", {section});
    const std::string last = LastKeyOfLayout(ini, layoutTrace, section);
    // An empty key means no known layout, so the section is not tested for being cut short.
    if (!last.empty() && !ini.ValueExists(section, last)) {
      throw AbortWith("it is cut short: the section \"%1\" holds no \"%2\"", {section, last});
    }
  }
  TMarkerList::CheckIni(ini, section, complete);
  TMemoryList::CheckIni(ini, section, complete);
}

// MeasMode must be settled before TraceFormat and Port, because the format's fallback and the port
// are both chosen from it.
void TMeasurement::LoadFromIni(const TCustomIniFile& ini, const std::string& section, bool updateMemories) {
  Offset = ini.ReadFloat(section, "Offset", 0.0);
  // A non-finite offset would spread into every shown value, so it falls back to 0.
  if (!std::isfinite(Offset)) Offset = 0.0;
  // The format is held back until MeasMode and ConversionOn are known, because a disallowed format
  // is replaced by one chosen from them.
  const int format = ini.ReadInteger(section, "TraceFormat", 16);
  ConversionOn = ini.ReadBool(section, "ConversionOn", false);
  // ConversionType is kept in 0..3, so 7 becomes 3 and -2 becomes 0.
  ConversionType = ClampToRange(ini.ReadInteger(section, "ConversionType", 0), 0, 3);
  int mode = ini.ReadInteger(section, "MeasMode", 0);
  if (!tracecodes::IsMeasModeCode(mode)) mode = tracecodes::S11;
  const IDeviceModel* device = Services().Device;
  // AbsB is kept only when there is no device or the device reports a transmission index. An index
  // below 0 turns the mode into S11.
  if (mode == tracecodes::AbsB && device && device->GetTransmissionIndex() < 0) mode = tracecodes::S11;
  MeasMode = mode;
  TraceFormat = IsFormatAllowed(format) ? format : FallbackFormatFor(MeasMode, ConversionOn);
  Port = ini.ReadInteger(section, "Port", 0);
  // The port follows the mode. S11 and AbsA take the reflection index, AbsB the transmission
  // index, and any other mode the reference index. Without a device these are 0, 1 and 2.
  switch (MeasMode) {
    case tracecodes::S11:
    case tracecodes::AbsA: Port = device ? device->GetReflectionIndex() : 0; break;
    case tracecodes::AbsB: Port = device ? device->GetTransmissionIndex() : 1; break;
    default: Port = device ? device->GetReferenceIndex() : 2; break;
  }
  // The ranges are phase ±360, delay ±10 and aperture 0.01..20, and aperture's default is 1. A
  // non-finite value takes the default.
  PhaseOffset = ReadClamped(ini, section, "PhaseOffset", 0.0, -360.0, 360.0);
  ElectricalDelay = ReadClamped(ini, section, "ElectricalDelay", 0.0, -10.0, 10.0);
  SmoAperture = ReadClamped(ini, section, "SmoAperture", 1.0, 0.01, 20.0);
  Smoothing = ini.ReadBool(section, "Smoothing", false);
  // The earlier state is captured before it is overwritten, so FollowShown runs only on a switch
  // from off to on. Loading max hold on into a trace already holding leaves its held values.
  const bool held = EnableMaxHold;
  EnableMaxHold = ini.ReadBool(section, "EnableMaxHold", false);
  // The points shown while max hold was off join the held values.
  if (EnableMaxHold && !held) FollowShown();
  // Null sub-objects are skipped, and their keys stay unread.
  if (Formats) Formats->LoadFromIni(ini, section);
  if (Markers) Markers->LoadFromIni(ini, section);
  if (Memories) Memories->LoadFromIni(ini, section, updateMemories);
  const int math = ini.ReadInteger(section, "DataMath", tracecodes::Off);
  // DataMath is kept in 0..4, and anything else, such as 9 or -1, switches it off.
  DataMath = (math >= 0 && math <= 4) ? math : tracecodes::Off;
  LimitTest = ini.ReadBool(section, "LimitTest", false);
  ShowLimit = ini.ReadBool(section, "ShowLimit", false);
  ShowFailSign = ini.ReadBool(section, "ShowFailSign", false);
  if (LimitLine) LimitLine->LoadFromIni(ini, section);
  RippleTest = ini.ReadBool(section, "RippleTest", false);
  ShowRippleLimit = ini.ReadBool(section, "ShowRippleLimit", false);
  ShowRippleFailSign = ini.ReadBool(section, "ShowRippleFailSign", false);
  if (RippleLine) RippleLine->LoadFromIni(ini, section);
  // This runs after the memories and DataMath are replaced, including when Memories is null, so
  // nothing cached from the old memories survives the load.
  InvalidateMemoryCache();
}
