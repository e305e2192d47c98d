/*
 * Implements the segment table of the limit and ripple lines. Each edit keeps a segment's begin at
 * or below its end. Edits that add, remove or replace rows raise the edition, refresh the results
 * and notify once. The table is read and written as numbered state keys, and the line's file wraps
 * those keys with checks that every key is present.
 */
#include "traces/SegmentLine.h"

#include <cmath>

#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "traces/LimitLine.h"
#include "traces/LineTrace.h"
#include "traces/RippleLine.h"

namespace {

// Name followed by the segment number: name "X" with n = 3 gives "X3".
std::string Key(const char* name, int n) { return name + IntToText(n); }

// Where a segment of an empty table begins and ends.
double FirstStimulus(const ILineTrace* t) { return (t != nullptr && t->PointCount() > 0) ? t->PointStimulus(0) : 0.0; }

}  // namespace

template <class Segment>
TSegmentLine<Segment>::TSegmentLine(TFObject* owner, const TLineFileFormat& format, const TSegmentKeys<Segment>& keys)
    : TTestedLine(owner), format_(format), keys_(keys) {}

template <class Segment>
void TSegmentLine<Segment>::SetBegArgument(int i, double x) {
  if (!Valid(i) || !std::isfinite(x)) return;
  Segment& s = Segments[static_cast<size_t>(i)];
  // A begin moved past the end takes the end along: a segment 1..2 given begin 3 becomes 3..3.
  if (s.EndArgument < x) s.EndArgument = x;
  s.BegArgument = x;
  TestAndNotify();
}

template <class Segment>
void TSegmentLine<Segment>::SetEndArgument(int i, double x) {
  if (!Valid(i) || !std::isfinite(x)) return;
  Segment& s = Segments[static_cast<size_t>(i)];
  if (s.BegArgument > x) s.BegArgument = x;
  s.EndArgument = x;
  TestAndNotify();
}

template <class Segment>
void TSegmentLine<Segment>::InsertSegment(int i) {
  Segment s;
  if (Segments.empty()) {
    s.BegArgument = s.EndArgument = FirstStimulus(Link());
    Segments.push_back(s);
  } else {
    // An index outside the table is clamped, so -5 inserts after the first segment; a new segment
    // never goes before the first one.
    i = ClampToRange(i, 0, GetSegmentCount() - 1);
    s.BegArgument = Segments[static_cast<size_t>(i)].BegArgument;
    s.EndArgument = Segments[static_cast<size_t>(i)].EndArgument;
    Segments.insert(Segments.begin() + i + 1, s);
  }
  NewEdition();
  Refresh();
  Notify();
}

template <class Segment>
void TSegmentLine<Segment>::DeleteSegment(int i) {
  // An invalid index changes nothing, not even the edition.
  if (!Valid(i)) return;
  Segments.erase(Segments.begin() + i);
  NewEdition();
  Refresh();
  Notify();
}

template <class Segment>
void TSegmentLine<Segment>::Clear() {
  ResetOffsets();
  Segments.clear();
  NewEdition();
  // With no segments left there is nothing to test, so the results are cleared rather than
  // refreshed.
  ClearResults();
  Notify();
}

template <class Segment>
void TSegmentLine<Segment>::ReplaceSegments(const std::vector<Segment>& segments) {
  const double first = FirstStimulus(Link());
  std::vector<Segment> out;
  out.reserve(segments.size());
  for (const Segment& g : segments) {
    // A new segment copies the arguments of the one before it.
    Segment s;
    // The first segment starts on the trace's first stimulus, and each later one starts from the
    // finished segment before it. After 2..3, a given (NaN, 5) keeps begin 2 and becomes 2..5.
    s.BegArgument = out.empty() ? first : out.back().BegArgument;
    s.EndArgument = out.empty() ? first : out.back().EndArgument;
    if (std::isfinite(g.BegArgument)) {
      if (s.EndArgument < g.BegArgument) s.EndArgument = g.BegArgument;
      s.BegArgument = g.BegArgument;
    }
    // The end is applied last and wins. A first segment given (4, 1) on a trace starting at 0 goes
    // 0..0, then 4..4, then 1..1.
    if (std::isfinite(g.EndArgument)) {
      if (s.BegArgument > g.EndArgument) s.BegArgument = g.EndArgument;
      s.EndArgument = g.EndArgument;
    }
    TakeOwnFields(g, s);
    out.push_back(s);
  }
  // Offsets are reset before the new rows arrive, as Clear does.
  ResetOffsets();
  Segments = std::move(out);
  NewEdition();
  Refresh();
  Notify();
}

template <class Segment>
std::vector<Segment> TSegmentLine<Segment>::ReadSegments(const TCustomIniFile& ini, const std::string& section) const {
  // Negative or missing counts read as 0; counts above kMaxSegments stop at kMaxSegments.
  const int count = ClampToRange(ini.ReadInteger(section, keys_.Count, 0), 0, kMaxSegments);
  std::vector<Segment> segments;
  segments.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    Segment s;
    for (const TSegmentField<Segment>& f : keys_.Fields) {
      // A field with a Real member is a float key; any other field is an integer key.
      if (f.Real != nullptr) {
        s.*f.Real = ini.ReadFloat(section, Key(f.Name, n), 0.0);
      } else {
        s.*f.Whole = ini.ReadInteger(section, Key(f.Name, n), 0);
      }
    }
    segments.push_back(s);
  }
  return segments;
}

template <class Segment>
void TSegmentLine<Segment>::WriteSegments(TCustomIniFile& ini, const std::string& section) const {
  // The count comes first, then each segment's fields in key order, with segment numbers from 0.
  ini.WriteInteger(section, keys_.Count, GetSegmentCount());
  for (int n = 0; n < GetSegmentCount(); ++n) {
    const Segment& s = Segments[static_cast<size_t>(n)];
    for (const TSegmentField<Segment>& f : keys_.Fields) {
      if (f.Real != nullptr) {
        ini.WriteFloat(section, Key(f.Name, n), s.*f.Real);
      } else {
        ini.WriteInteger(section, Key(f.Name, n), s.*f.Whole);
      }
    }
  }
}

template <class Segment>
void TSegmentLine<Segment>::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  WriteSegments(ini, section);
}

template <class Segment>
void TSegmentLine<Segment>::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  // Takes the values as read, without the begin-end ordering that ReplaceSegments applies, and
  // sends no notification.
  Segments = ReadSegments(ini, section);
  NewEdition();
  Refresh();
}

template <class Segment>
void TSegmentLine<Segment>::SaveFile(const std::string& path, const TLineFileFlags& flags) const {
  format_.Save(path, flags, [this](TCustomIniFile& ini, const std::string& section) { SaveToIni(ini, section); });
}

template <class Segment>
TLineFileFlags TSegmentLine<Segment>::LoadFile(const std::string& path) {
  const TLineFileFlags flags = format_.Load(path, [&](const TCustomIniFile& ini, const std::string& section) {
    // The program writes the count and then every key of every segment: a file without one
    // of them was cut, and would load a table the user never made.
    const int count = TFileReadContract::RequireCount(format_.Kind, path, ini, section, keys_.Count, kMaxSegments);
    // Every field key of every segment 0..count-1 is checked before any segment is loaded.
    for (int n = 0; n < count; ++n) {
      for (const TSegmentField<Segment>& f : keys_.Fields) TFileReadContract::RequireKey(format_.Kind, path, ini, section, Key(f.Name, n));
    }
    LoadFromIni(ini, section);
  });
  // The file's own switch decides whether the fresh segments are tested.
  TestOrClear(flags.Test);
  return flags;
}

template <class Segment>
std::string TSegmentLine<Segment>::LastKeyIn(const TSegmentKeys<Segment>& keys, const TCustomIniFile& ini,
                                             const std::string& section) {
  const int count = ClampToRange(ini.ReadInteger(section, keys.Count, 0), 0, kMaxSegments);
  // Mirrors the write order: with 3 segments the last key is the last field's name followed by
  // "2"; with none it is the count key.
  return count == 0 ? std::string(keys.Count) : keys.Fields.back().Name + IntToText(count - 1);
}

// The member definitions live here, so only these two segment types can be used with the template.
template class TSegmentLine<TLimitSegment>;
template class TSegmentLine<TRippleSegment>;
