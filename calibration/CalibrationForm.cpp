/*
 * Reads and writes the binary calibration form, with every number little-endian. A header holds
 * two texts, the stimulus fields, both methods, both port-match flags and a record count; one
 * error-term record per point follows, then a CRC-32 over everything before it. Outside the
 * system-grid sweep a stimulus extension follows: a version word, a range-settings record, the
 * segments, and a second CRC-32 that again covers the form from its first byte. Write always emits
 * version 2, and Parse accepts versions 1 and 2. Parse rejects a damaged header or record block
 * outright, but a faulty extension only drops the extension. Parse touches the caller's form only
 * on a result that is not a rejection.
 */
#include "calibration/CalibrationForm.h"

#include <algorithm>
#include <cmath>

#include "base/Crc32.h"
#include "base/LittleEndian.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "model/Services.h"

namespace {

// Header offsets.
constexpr size_t kDataTime = 0;
// Each text field takes the 20 bytes up to the next offset. The port-match flags are single bytes,
// which puts the int32 count at the unaligned offset 78.
constexpr size_t kKitLabel = 20;
constexpr size_t kMinFrequency = 40;
constexpr size_t kMaxFrequency = 48;
constexpr size_t kIFBW = 56;
constexpr size_t kNPoints = 60;
constexpr size_t kSweepMode = 64;
constexpr size_t kMethod0 = 68;
constexpr size_t kMethod1 = 72;
constexpr size_t kPortMatch0 = 76;
constexpr size_t kPortMatch1 = 77;
constexpr size_t kCount = 78;

// Offsets of the older stimulus record inside a version-1 extension (after its version word).
namespace v1 {
// These offsets count from the byte after the version word. V1HeaderSize counts that word too,
// since segments start at x + V1HeaderSize.
constexpr size_t NPoints = 0;
constexpr size_t SweepMode = 4;
constexpr size_t CommonIFBW = 8;
constexpr size_t MinFrequency = 16;
constexpr size_t MaxFrequency = 24;
constexpr size_t CommonDelay = 32;
constexpr size_t OutputPower = 40;
constexpr size_t PowerSlope = 48;
constexpr size_t MinPower = 56;
constexpr size_t MaxPower = 64;
constexpr size_t FixedFreq = 72;
constexpr size_t FOMState = 80;
constexpr size_t FOMOffset0 = 88;
constexpr size_t FOMOffset1 = 96;
constexpr size_t FOMMultiplier0 = 104;
constexpr size_t FOMMultiplier1 = 108;
constexpr size_t FOMDivider0 = 112;
constexpr size_t FOMDivider1 = 116;
constexpr size_t FOMAdjust = 120;
constexpr size_t FOMAdjPort = 124;
constexpr size_t FOMAdjValue0 = 128;
constexpr size_t FOMAdjValue1 = 136;
constexpr size_t SegmentListIFBW = 153;
constexpr size_t SegmentListPower = 154;
constexpr size_t SegmentListDelay = 155;
constexpr size_t SegmentCount = 212 - 4;  // within the 216-byte header: at 212, after the word
}  // namespace v1

// At most TextSize - 1 bytes are kept, cut before a UTF-8 lead byte, and the rest of the field is
// zero, so a stored text always ends in a zero byte.
void PutText(uint8_t* p, const std::string& text) {
  const std::string cut = TCalibrationForm::CutText(text, TCalibrationForm::TextSize - 1);
  for (size_t i = 0; i < TCalibrationForm::TextSize; ++i) p[i] = i < cut.size() ? static_cast<uint8_t>(cut[i]) : 0;
}

// A field with no zero byte is read in all its TextSize bytes, which Decode8Bit then decodes.
std::string GetText(const uint8_t* p) {
  size_t n = 0;
  while (n < TCalibrationForm::TextSize && p[n] != 0) ++n;
  return Decode8Bit(std::string_view(reinterpret_cast<const char*>(p), n));
}

// Sixteen bytes: the real part at p, the imaginary part at p + 8.
void PutComplex(uint8_t* p, const TComplex& z) {
  le::PutF64(p, z.Re);
  le::PutF64(p + 8, z.Im);
}

TComplex GetComplex(const uint8_t* p) { return TComplex{le::GetF64(p), le::GetF64(p + 8)}; }

bool Finite(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

// The CRC starts from 0, and both checksums of the form cover the data from byte 0.
uint32_t Crc(const uint8_t* data, uint64_t size) { return UpdateCrc32(0, data, static_cast<size_t>(size)); }

// Only the floating fields can be non-finite, so integer and flag fields are not checked here.
bool FiniteSettings(const TRangeSettings& s) {
  for (double x : {s.MinFrequency, s.MaxFrequency, s.MinPower, s.MaxPower, s.FixedFreq, s.FOMOffset[0],
                   s.FOMOffset[1], s.FOMAdjValue[0], s.FOMAdjValue[1], s.CommonDelay, s.OutputPower, s.PowerSlope}) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

bool FiniteSegments(const TSegments& segments) {
  for (const TSegment& g : segments) {
    for (double x : {g.Start, g.Stop, g.Delay, g.Power}) {
      if (!std::isfinite(x)) return false;
    }
  }
  return true;
}

// A calibration text file (an ini document) handed to the binary reader.
bool LooksLikeText(const uint8_t* data, size_t size) {
  // A UTF-16 byte order mark counts as text at once. Otherwise a UTF-8 mark and leading blanks are
  // skipped, and the data count as text when the next byte opens a section.
  size_t i = 0;
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) return true;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i < size && data[i] == '[';
}

// Why a text file handed to the binary reader is refused, naming the kind it is by its first
// section: an instrument state file ("Network analyzer"), a calibration text (a channel's
// "Correction" section) or some other text file.
TReason TextFileReason(const uint8_t* data, size_t size) {
  std::string head;  // the first characters, ASCII only
  const size_t limit = size < 8192 ? size : 8192;
  // Within the first 8192 bytes, a leading pair of 0xFF/0xFE bytes is read as UTF-16, two bytes at
  // a time, with the byte order taken from the first byte. Each character outside ASCII becomes
  // '?', so only ASCII section names can match.
  if (limit >= 2 && (data[0] == 0xFF || data[0] == 0xFE) && (data[1] == 0xFF || data[1] == 0xFE)) {
    const bool little = data[0] == 0xFF;
    for (size_t i = 2; i + 1 < limit; i += 2) {
      const uint8_t lo = little ? data[i] : data[i + 1], hi = little ? data[i + 1] : data[i];
      head.push_back(hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?');
    }
  } else {
    head.assign(reinterpret_cast<const char*>(data), limit);
  }
  const size_t open = head.find('[');
  const size_t close = open == std::string::npos ? std::string::npos : head.find(']', open);
  // The section name lies between the first '[' and the next ']'. Without such a pair it is empty,
  // and the generic reason below applies.
  const std::string section = close == std::string::npos ? std::string() : head.substr(open + 1, close - open - 1);
  if (section == "Network analyzer") {
    return ReasonWith("it is an instrument state file, not a calibration; load it as a state instead", {});
  }
  if (section.find("\\Correction\\") != std::string::npos) {
    return ReasonWith("it is a calibration text file, not a binary calibration; import it instead", {});
  }
  return ReasonWith("it is a text file, not a binary calibration", {});
}

// NoTerms marks the rejection of a form that has no error terms at all.
TCalibrationForm::TResult Reject(TReason reason, bool noTerms = false) {
  TCalibrationForm::TResult r;
  r.Status = TCalibrationForm::TStatus::Rejected;
  r.Reason = std::move(reason);
  r.NoTerms = noTerms;
  return r;
}

// The terms were read; only the stimulus extension is left out, for the reason given.
TCalibrationForm::TResult WithoutExtension(TReason reason) {
  TCalibrationForm::TResult r;
  r.Status = TCalibrationForm::TStatus::LoadedWithoutExtension;
  r.Reason = std::move(reason);
  return r;
}

TSegments ReadSegments(const uint8_t* p, int count) {
  TSegments segments;
  segments.reserve(static_cast<size_t>(count));
  // Each segment takes TSegment::ByteSize bytes, and the caller has already checked that count
  // segments lie within the data.
  for (int i = 0; i < count; ++i) segments.push_back(TSegment::ReadBytes(p + TSegment::ByteSize * static_cast<size_t>(i)));
  return segments;
}

// Limits a parsed table like any loaded one; an empty table stays empty (a calibration that
// never had a segment table wrote none).
bool SanitizeParsedSegments(TSegments& segments, const TSegment& defaultSegment) {
  if (segments.empty()) return true;
  return SanitizeSegmentTable(segments, defaultSegment);
}

}  // namespace

// Example: "aé" is the bytes 61 C3 A9. With maxBytes 2, byte 2 is a continuation byte, so n steps
// back to 1 and only "a" is kept. When bytes 1 through maxBytes are all continuation bytes, the
// result is empty.
std::string TCalibrationForm::CutText(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t n = maxBytes;
  // Step back over continuation bytes so the cut falls before a character's lead byte.
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

void TCalibrationForm::Write(std::vector<uint8_t>& out) const {
  const size_t n = Records.size();
  // Only the system-grid sweep goes without an extension, and with one Write always emits version
  // 2.
  const bool extension = SweepMode != SystemGridSweep;
  const size_t s = extension ? Segments.size() : 0;
  const size_t base = static_cast<size_t>(SizeWithoutExtension(n));
  const size_t total = extension ? static_cast<size_t>(SizeWithExtension(n, s)) : base;
  // The records are megabytes: they are appended a batch at a time from a small buffer instead
  // of being zeroed first and then written over.
  out.clear();
  out.reserve(total);
  // The header is zero-filled first, so padding after the texts and any unused header bytes are
  // zero.
  out.resize(HeaderSize, 0);
  uint8_t* p = out.data();
  PutText(p + kDataTime, DataTime);
  PutText(p + kKitLabel, KitLabel);
  le::PutF64(p + kMinFrequency, MinFrequency);
  le::PutF64(p + kMaxFrequency, MaxFrequency);
  le::PutI32(p + kIFBW, CommonIFBW);
  le::PutI32(p + kNPoints, NPoints);
  le::PutI32(p + kSweepMode, SweepMode);
  le::PutI32(p + kMethod0, Method[0]);
  le::PutI32(p + kMethod1, Method[1]);
  p[kPortMatch0] = PortMatch[0] ? 1 : 0;
  p[kPortMatch1] = PortMatch[1] ? 1 : 0;
  le::PutI32(p + kCount, static_cast<int32_t>(n));
  constexpr size_t kBatch = 64;
  // A 64-record buffer on the stack; each batch is appended to out in one insert.
  uint8_t batch[kBatch * RecordSize];
  for (size_t i = 0; i < n;) {
    const size_t m = std::min(kBatch, n - i);
    uint8_t* r = batch;
    // Record layout: the frequency at 0, then each term's ports 0 and 1 at 16-byte steps, with Er
    // at 8, Ed at 40, Es at 72 and Et at 104, ending at byte 136.
    for (size_t k = 0; k < m; ++k, r += RecordSize) {
      const TRecord& x = Records[i + k];
      le::PutF64(r, x.Frequency);
      for (int port = 0; port < 2; ++port) {
        PutComplex(r + 8 + 16 * port, x.Er[port]);
        PutComplex(r + 40 + 16 * port, x.Ed[port]);
        PutComplex(r + 72 + 16 * port, x.Es[port]);
        PutComplex(r + 104 + 16 * port, x.Et[port]);
      }
    }
    out.insert(out.end(), batch, r);
    i += m;
  }
  const size_t crcAt = HeaderSize + RecordSize * n;
  // Resizing to total zero-fills the checksum and extension area and may move the buffer, so p is
  // taken again.
  out.resize(total, 0);
  p = out.data();
  // The first checksum covers the header and all records; for 2 records it lies at HeaderSize + 2
  // * RecordSize.
  le::PutU32(p + crcAt, Crc(p, crcAt));
  if (!extension) return;
  const size_t e = base;
  le::PutI32(p + e, 2);
  // A copy whose SegmentCount is the number of segments actually written, so the stored count
  // matches them whatever Settings holds.
  TRangeSettings settings = Settings;
  settings.SegmentCount = static_cast<int32_t>(s);
  settings.WriteBytes(p + e + 4);
  uint8_t* g = p + e + V2HeaderSize;
  for (const TSegment& segment : Segments) {
    segment.WriteBytes(g);
    g += TSegment::ByteSize;
  }
  // The second checksum covers everything from byte 0, the first checksum included.
  const size_t crc2At = e + V2HeaderSize + TSegment::ByteSize * s;
  le::PutU32(p + crc2At, Crc(p, crc2At));
}

TCalibrationForm::TResult TCalibrationForm::Parse(const uint8_t* data, size_t size, TCalibrationForm& form,
                                                  const TSegment& defaultSegment) {
  // Null or empty data count as a form without terms.
  if (data == nullptr || size == 0) return Reject(ReasonWith("the calibration data are empty", {}), true);
  const bool text = LooksLikeText(data, size);
  // Data that look like a text file are refused with the text reason whatever the fault, and
  // NoTerms is then never set.
  auto reject = [&](TReason reason, bool noTerms = false) {
    if (text) return Reject(TextFileReason(data, size));
    return Reject(std::move(reason), noTerms);
  };
  // Offsets are computed in 64 bits so that a large count cannot wrap them around.
  const uint64_t total = size;
  if (total < HeaderSize) {
    return reject(ReasonWith("the calibration data are too short (%1 bytes)", {IntToText(static_cast<long long>(size))}));
  }
  const int32_t n = le::GetI32(data + kCount);
  // A count of zero means no error terms and sets NoTerms; a negative count, or one above
  // MaxPoints, is out of range.
  if (n == 0) return reject(ReasonWith("the calibration has no error terms", {}), true);
  if (n < 1 || n > MaxPoints) return reject(ReasonWith("the calibration's point count %1 is out of range", {IntToText(n)}));
  const uint64_t crcAt = HeaderSize + RecordSize * static_cast<uint64_t>(n);
  const uint64_t e = crcAt + CrcSize;
  if (total < e) return reject(ReasonWith("the calibration data are truncated", {}));
  // The checksum is verified before any record is read.
  if (le::GetU32(data + crcAt) != Crc(data, crcAt)) return reject(ReasonWith("the calibration data are damaged (checksum)", {}));

  TCalibrationForm f;
  // Each record is built once, not zeroed first and written over.
  f.Records.reserve(static_cast<size_t>(n));
  const uint8_t* r = data + HeaderSize;
  for (int32_t i = 0; i < n; ++i) {
    TRecord& x = f.Records.emplace_back();
    x.Frequency = le::GetF64(r);
    // One non-finite frequency or term part rejects the whole form.
    bool ok = std::isfinite(x.Frequency);
    for (int port = 0; port < 2; ++port) {
      x.Er[port] = GetComplex(r + 8 + 16 * port);
      x.Ed[port] = GetComplex(r + 40 + 16 * port);
      x.Es[port] = GetComplex(r + 72 + 16 * port);
      x.Et[port] = GetComplex(r + 104 + 16 * port);
      ok = ok && Finite(x.Er[port]) && Finite(x.Ed[port]) && Finite(x.Es[port]) && Finite(x.Et[port]);
    }
    if (!ok) return reject(ReasonWith("the calibration holds a value that is not a number", {}));
    r += RecordSize;
  }
  f.DataTime = GetText(data + kDataTime);
  f.KitLabel = GetText(data + kKitLabel);
  f.MinFrequency = le::GetF64(data + kMinFrequency);
  f.MaxFrequency = le::GetF64(data + kMaxFrequency);
  f.CommonIFBW = le::GetI32(data + kIFBW);
  f.NPoints = le::GetI32(data + kNPoints);
  f.SweepMode = le::GetI32(data + kSweepMode);
  for (int slot = 0; slot < 2; ++slot) {
    const int32_t m = le::GetI32(data + (slot == 0 ? kMethod0 : kMethod1));
    // A method code outside 0 to 6 is read as 0 (cmNone) rather than rejected, so 9 becomes 0.
    f.Method[slot] = m >= 0 && m <= 6 ? m : 0;
    f.PortMatch[slot] = data[slot == 0 ? kPortMatch0 : kPortMatch1] != 0;
  }
  // Of the header's stimulus fields, only the two frequencies are checked; the integer ones are
  // taken as stored.
  if (!std::isfinite(f.MinFrequency) || !std::isfinite(f.MaxFrequency)) {
    return reject(ReasonWith("the calibration holds a value that is not a number", {}));
  }

  TResult result;
  result.Status = TStatus::Loaded;
  // On the system grid no extension is looked for, and any bytes after the first checksum are
  // ignored.
  if (f.SweepMode == SystemGridSweep) {
    form = std::move(f);
    return result;
  }

  const uint64_t rest = total - e;
  const uint8_t* x = data + e;
  // Both versions follow their header with s segments and a second checksum: the fault that
  // keeps the extension out, or empty text.
  auto segmentsFault = [&](uint64_t headerSize, int32_t s) -> TReason {
    // The count is checked before it enters an offset. The second checksum lies after the header
    // and s segments and covers the data from byte 0.
    if (s < 0 || s > MaxSegments) return ReasonWith("the calibration's segment count %1 is out of range", {IntToText(s)});
    const uint64_t crc2At = e + headerSize + TSegment::ByteSize * static_cast<uint64_t>(s);
    if (total < crc2At + CrcSize) return ReasonWith("the calibration's stimulus extension is truncated", {});
    if (le::GetU32(data + crc2At) != Crc(data, crc2At)) {
      return ReasonWith("the calibration's stimulus extension is damaged (checksum)", {});
    }
    return {};
  };
  // With fewer than four bytes left there is no version word, so no extension.
  const int32_t version = rest >= 4 ? le::GetI32(x) : 0;
  if (rest < 4) {
    result = WithoutExtension(ReasonWith("the calibration has no stimulus extension", {}));
  } else if (version == 1) {
    if (rest < V1HeaderSize) {
      result = WithoutExtension(ReasonWith("the calibration's stimulus extension is truncated", {}));
    } else {
      const uint8_t* h = x + 4;
      // The segment count is read first, so the extension's extent and checksum are proven before
      // any other field is read.
      const int32_t s = le::GetI32(h + v1::SegmentCount);
      if (TReason fault = segmentsFault(V1HeaderSize, s); !fault.empty()) {
        result = WithoutExtension(std::move(fault));
      } else {
        // Settings are written into the form directly. If a later check fails they stay there, but
        // ExtensionVersion stays 0, so AdoptForm does not use them.
        TRangeSettings& t = f.Settings;
        t.NPoints = le::GetI32(h + v1::NPoints);
        t.SweepMode = le::GetI32(h + v1::SweepMode);
        t.CommonIFBW = le::GetI32(h + v1::CommonIFBW);
        t.MinFrequency = le::GetF64(h + v1::MinFrequency);
        t.MaxFrequency = le::GetF64(h + v1::MaxFrequency);
        t.CommonDelay = le::GetF64(h + v1::CommonDelay);
        t.OutputPower = le::GetF64(h + v1::OutputPower);
        t.PowerSlope = le::GetF64(h + v1::PowerSlope);
        t.MinPower = le::GetF64(h + v1::MinPower);
        t.MaxPower = le::GetF64(h + v1::MaxPower);
        t.FixedFreq = le::GetF64(h + v1::FixedFreq);
        t.FOMState = h[v1::FOMState] != 0;
        t.FOMOffset[0] = le::GetF64(h + v1::FOMOffset0);
        t.FOMOffset[1] = le::GetF64(h + v1::FOMOffset1);
        t.FOMMultiplier[0] = le::GetI32(h + v1::FOMMultiplier0);
        t.FOMMultiplier[1] = le::GetI32(h + v1::FOMMultiplier1);
        t.FOMDivider[0] = le::GetI32(h + v1::FOMDivider0);
        t.FOMDivider[1] = le::GetI32(h + v1::FOMDivider1);
        t.FOMAdjust = h[v1::FOMAdjust] != 0;
        t.FOMAdjPort = le::GetI32(h + v1::FOMAdjPort);
        t.FOMAdjValue[0] = le::GetF64(h + v1::FOMAdjValue0);
        t.FOMAdjValue[1] = le::GetF64(h + v1::FOMAdjValue1);
        t.SegmentListIFBW = h[v1::SegmentListIFBW] != 0;
        t.SegmentListPower = h[v1::SegmentListPower] != 0;
        t.SegmentListDelay = h[v1::SegmentListDelay] != 0;
        t.SegmentCount = s;
        f.Segments = ReadSegments(x + V1HeaderSize, s);
        // SanitizeParsedSegments may change entries as well as fail. A non-finite value or a
        // failed sanitize drops the whole extension.
        if (!FiniteSettings(t) || !FiniteSegments(f.Segments) || !SanitizeParsedSegments(f.Segments, defaultSegment)) {
          result = WithoutExtension(ReasonWith("the calibration's stimulus extension holds values out of range", {}));
        } else {
          f.ExtensionVersion = 1;
          // A version-1 extension with no segments leaves the calibration's current table in
          // place.
          f.ReplaceSegments = s != 0;
        }
      }
    }
  } else if (version == 2) {
    if (rest < V2HeaderSize) {
      result = WithoutExtension(ReasonWith("the calibration's stimulus extension is truncated", {}));
    } else {
      // In version 2 the segment count comes from the decoded settings record itself.
      TRangeSettings t = TRangeSettings::ReadBytes(x + 4);
      const int32_t s = t.SegmentCount;
      if (TReason fault = segmentsFault(V2HeaderSize, s); !fault.empty()) {
        result = WithoutExtension(std::move(fault));
      } else {
        TSegments segments = ReadSegments(x + V2HeaderSize, s);
        if (!FiniteSettings(t) || !FiniteSegments(segments) || !SanitizeParsedSegments(segments, defaultSegment)) {
          result = WithoutExtension(ReasonWith("the calibration's stimulus extension holds values out of range", {}));
        } else {
          f.Settings = t;
          f.Segments = std::move(segments);
          f.ExtensionVersion = 2;
          // Version 2 always replaces the table, even with an empty one.
          f.ReplaceSegments = true;
        }
      }
    }
  } else {
    // An unknown version keeps the terms and drops the extension.
    result = WithoutExtension(ReasonWith("the calibration's stimulus extension has an unknown version", {}));
  }
  // After any extension fault the segments already read are dropped, so a form loaded without its
  // extension carries none.
  if (f.ExtensionVersion == 0) {
    f.Segments.clear();
    f.ReplaceSegments = false;
  }
  // The caller's form is replaced only here and on the system-grid return; every rejection leaves
  // it as it was.
  form = std::move(f);
  return result;
}
