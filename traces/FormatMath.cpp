/*
 * Holds the constant tables of format defaults and keywords and the stateless arithmetic behind a
 * trace's display. That arithmetic turns complex points into display values for each format, walks
 * the stimulus axis and converts between stimulus and screen position. It also supplies the
 * auto-scale numbers and the CSV text. Nothing here keeps state; the TArgMemo passed into the
 * phase and delay functions carries the angles from one call to the next. FindInterpolationPair
 * builds on FindPointIndexOn, which first guesses an index with EstimateIndex and then walks to
 * the point at or below the stimulus.
 */
#include "traces/FormatMath.h"

#include <array>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include "base/AsciiCase.h"
#include "base/Numbers.h"

namespace {

// GetFormatInfo indexes this table by format code, and TFormatList builds its scales in the same
// order. The keyword column is what GetFormatText reports. Text is looked up through
// kMathKeywords, whose eleven entries hold the same non-empty keywords.
constexpr std::array<TFormatInfo, kFormatCount> kFormats = {{
    {"Log Mag", "MLOG", 10, -1000, 1000, 0},
    {"Phase", "PHAS", 40, -360, 360, 0},
    {"Expand Phase", "UPH", 800, -50000, 50000, 0},
    {"Group Delay", "GDEL", 10, 0, 10000, 50},
    {"SWR", "SWR", 1, 1, kSwrMaxValue, 6},
    {"Real", "", 2, -1000, 1000, 0},
    {"Imag", "", 2, -1000, 1000, 0},
    {"Lin Magnitude", "MLIN", 1, 0, 10000, 5},
    {"Smith (Lin)", "", 0.1, 0, 10000, 0.5},
    {"Smith (Log)", "", 0.1, 0, 10000, 0.5},
    {"Smith (Re/Im)", "", 0.1, 0, 10000, 0.5},
    {"Smith Chart", "SMIT", 0.1, 0, 10000, 0.5},
    {"Smith (G+jB)", "", 0.1, 0, 10000, 0.5},
    {"Polar (Lin)", "", 0.1, 0, 10000, 0.5},
    {"Polar (Log)", "", 0.1, 0, 10000, 0.5},
    {"Polar (Re/Im)", "", 0.1, 0, 10000, 0.5},
    {"Return Loss", "RLOS", 10, -1000, 1000, 0},
    {"Cable Loss", "CLOS", 10, -1000, 1000, 0},
    {"DTF SWR", "DSWR", 1, 1, kSwrMaxValue, 6},
    {"DTF Return Loss", "DRLO", 10, -1000, 1000, 0},
}};

// Keywords in the order they are tried; the first one the text begins with wins.
struct TMathKeyword {
  const char* Text;
  int Code;
};
// The match is a prefix match, so a longer text such as "PHASE" still selects PHAS.
constexpr std::array<TMathKeyword, 11> kMathKeywords = {{
    {"MLOG", fmtLogMag},
    {"SWR", fmtSwr},
    {"PHAS", fmtPhase},
    {"UPH", fmtExpandPhase},
    {"GDEL", fmtGroupDelay},
    {"MLIN", fmtLinMag},
    {"SMIT", fmtSmithChart},
    {"RLOS", fmtReturnLoss},
    {"CLOS", fmtCableLoss},
    {"DSWR", fmtDtfSwr},
    {"DRLO", fmtDtfReturnLoss},
}};

constexpr double kPi = std::numbers::pi;
constexpr double kDegPerRad = 180.0 / kPi;

// Wraps a phase step once into [-pi, pi].
double WrapStep(double d) {
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

bool Equal(double a, double b) { return NearlyEqual(a, b); }

// The first estimate of the point at or below x, by sweep type, before the walk that corrects it.
int EstimateIndex(const IStimulusAxis& axis, const TSweepAxis& sweep, double x, int n, bool& done) {
  done = false;
  const double s0 = axis.Stimulus(0);
  const double sn = axis.Stimulus(n - 1);
  switch (sweep.SweepType) {
    case 0: {
      const double span = sn - s0;
      if (Equal(span, 0.0)) return 0;
      return static_cast<int>(std::trunc((x - s0) / span * (n - 1)));
    }
    case 1: {
      if (Equal(s0, sn) || s0 <= 0.0 || sn <= 0.0 || x <= 0.0) return 0;
      return static_cast<int>(std::trunc(std::log2(x / s0) / std::log2(sn / s0) * (n - 1)));
    }
    case 4: {
      if (sweep.Segments == nullptr || sweep.Segments->empty()) return 0;
      const TSegments& segs = *sweep.Segments;
      if (x < segs.front().Start) return 0;
      if (x > segs.back().Stop) return n - 1;
      int64_t before = 0;
      for (size_t j = 0; j < segs.size(); ++j) {
        const TSegment& s = segs[j];
        if (Equal(s.Start, x) || Equal(s.Stop, x) || (s.Start < x && x < s.Stop)) {
          if (Equal(s.Start, s.Stop) || s.Points < 2) return static_cast<int>(std::min<int64_t>(before, n - 1));
          const double part = std::trunc((x - s.Start) / (s.Stop - s.Start) * (s.Points - 1));
          return static_cast<int>(std::min<double>(static_cast<double>(before) + part, n - 1));
        }
        if (j + 1 < segs.size() && x > s.Stop && x < segs[j + 1].Start) {
          // In the gap before the next segment: its first point, at once.
          done = true;
          // Setting done skips the corrective walk, so a stimulus in a gap maps to the next
          // segment's first point and not to the last point below it.
          return static_cast<int>(std::min<int64_t>(before + std::max(s.Points, 0), n - 1));
        }
        before += std::max(s.Points, 0);
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

const TFormatInfo* GetFormatInfo(int code) {
  if (code < 0 || code >= kFormatCount) return nullptr;
  return &kFormats[static_cast<size_t>(code)];
}

bool IsFormatAllowedFor(int measMode, bool conversionOn, int code) {
  if (code < 0 || code >= kFormatCount) return false;
  switch (measMode) {
    case kMeasModeS11:
      // In S11 mode code 0 is never allowed, and with conversion on only codes 1..7 are.
      return conversionOn ? (code >= 1 && code <= 7) : code >= 1;
    case 2:
    case 3:
    case kMeasModePower:
    case 6:
      return code == fmtLogMag || code == fmtLinMag;
    default:
      return false;
  }
}

int FallbackFormatFor(int measMode, bool conversionOn) {
  if (measMode == kMeasModeS11) return conversionOn ? fmtLinMag : fmtReturnLoss;
  return fmtLogMag;
}

// Returns -1 when no keyword starts the text; SetFormatText turns that into EAbort 209.
int FormatCodeFromKeyword(std::string_view text) {
  for (const TMathKeyword& k : kMathKeywords) {
    if (StartsWithAsciiNoCase(text, k.Text)) return k.Code;
  }
  return -1;
}

namespace {

// log10 through the natural logarithm, which the C library computes several times faster; the
// two differ by an ulp or two of the result.
double Log10(double x) { return std::log(x) * std::numbers::log10e; }

}  // namespace

double FormatLogMag(const TComplex& z, bool power) {
  if (IsZeroPoint(z)) return kZeroPointDb;
  // Power readings use 10 log10 and field ratios 20 log10: |z| = 0.1 gives -10 dBm or -20 dB.
  return (power ? 10.0 : 20.0) * Log10(Abs(z));
}

double FormatCableLoss(const TComplex& z) {
  // Half of the Log Mag value, so |z| = 0.1 gives -10. A zero point gives half the floor.
  if (IsZeroPoint(z)) return kZeroPointDb * 0.5;
  return 20.0 * Log10(Abs(z)) * 0.5;
}

double FormatPhase(const TComplex& z) {
  if (IsZeroPoint(z)) return 0.0;
  const double deg = Arg(z) * kDegPerRad;
  // atan2 gives -pi for a negative real part with a -0.0 imaginary part; the range is (-180, 180].
  return deg <= -180.0 ? deg + 360.0 : deg;
}

double PhaseStep(const TComplex& a, const TComplex& b) {
  // The step is in radians, and it is 0 when either point is a zero point, so the walk does not
  // jump at a missing point.
  if (IsZeroPoint(a) || IsZeroPoint(b)) return 0.0;
  return WrapStep(Arg(b) - Arg(a));
}

double FormatExpandPhase(double previousFormatted, const TComplex& previous, const TComplex& z) {
  // Accumulates rather than wraps: from 170 degrees, a step from 170 to -170 adds 20 and gives
  // 190.
  return previousFormatted + PhaseStep(previous, z) * kDegPerRad;
}

double FormatExpandPhase(double previousFormatted, const TComplex& previous, const TComplex& z, TArgMemo& args) {
  // Adding 0.0 turns a -0.0 into +0.0.
  if (IsZeroPoint(previous) || IsZeroPoint(z)) return previousFormatted + 0.0;
  const double before = args.Of(previous);
  return previousFormatted + WrapStep(args.Of(z) - before) * kDegPerRad;
}

double FormatGroupDelay(const TComplex& a, const TComplex& b, double fa, double fb) {
  if (!GroupDelayPairHoldsData(a, b, fa, fb)) return 0.0;
  // The phase decrease over the step, divided by 2 pi and the frequency difference and then scaled
  // by 1000. With frequencies in MHz the result is in ns: a fall of pi/2 over 1 MHz gives 250.
  const double d = WrapStep(Arg(a) - Arg(b));
  return d / (fb - fa) / (2 * kPi) * 1000.0;
}

double FormatGroupDelay(const TComplex& a, const TComplex& b, double fa, double fb, TArgMemo& args) {
  if (!GroupDelayPairHoldsData(a, b, fa, fb)) return 0.0;
  const double first = args.Of(a);
  const double d = WrapStep(first - args.Of(b));
  return d / (fb - fa) / (2 * kPi) * 1000.0;
}

double FormatSwr(const TComplex& z, double minValue, double maxValue) {
  const double r = Abs(z);
  double v;
  // The formula mirrors around 1: r = 0.5 and r = 2 both give 3. Exactly 1 gives maxValue.
  if (r < 1.0) {
    v = (1.0 + r) / (1.0 - r);
  } else if (r > 1.0) {
    v = (1.0 + r) / (r - 1.0);
  } else if (r == 1.0) {
    v = maxValue;
  } else {
    v = r;  // NaN stays NaN
  }
  return ClampToRange(v, minValue, maxValue);
}

// A step of 1e-6 MHz rounds the stimulus to whole hertz.
double RoundStimulus(double mhz) { return RoundToStep(1e-6, mhz); }

int FindPointIndexOn(const IStimulusAxis& axis, const TSweepAxis& sweep, double x) {
  const int n = axis.Count();
  if (n <= 0) return -1;
  if (std::isnan(x)) return 0;
  if (x < axis.Stimulus(0)) return 0;
  if (x > axis.Stimulus(n - 1)) return n - 1;
  if (n == 1) return 0;
  bool done = false;
  int k = EstimateIndex(axis, sweep, x, n, done);
  // The estimate is clamped into 0..n-1. Stimuli 100, 110, ..., 200 with x = 155 estimate 5, and
  // since S(6) = 160 > 155 the walk stays at 5.
  if (k > n - 2) k = n - 1;
  if (k < 0) k = 0;
  if (done) return k;
  if (axis.Stimulus(k) < x) {
    while (k < n - 2 && axis.Stimulus(k + 1) <= x) ++k;
  } else {
    while (k > 0 && axis.Stimulus(k) > x) --k;
  }
  return k;
}

bool FindInterpolationPair(const IStimulusAxis& axis, const TSweepAxis& sweep, double x, int& n, int& m,
                           double& fraction) {
  const int count = axis.Count();
  n = FindPointIndexOn(axis, sweep, x);
  if (n < 0) {
    m = -1;
    fraction = 0.0;
    return false;
  }
  // The last point pairs with itself. With stimuli 100 and 110, x = 104 gives fraction 0.4.
  m = n < count - 1 ? n + 1 : n;
  const double x0 = axis.Stimulus(n);
  const double x1 = axis.Stimulus(m);
  fraction = Equal(x1 - x0, 0.0) ? 0.0 : (x - x0) / (x1 - x0);
  return true;
}

double StimulusAtPositionOn(const IStimulusAxis& axis, const TSweepAxis& sweep, double p) {
  const int n = axis.Count();
  if (n <= 0) return 0.0;
  if (std::isnan(p)) p = 0.0;
  p = ClampToRange(p, 0.0, 1.0);
  const double s0 = axis.Stimulus(0);
  const double sn = axis.Stimulus(n - 1);
  switch (sweep.SweepType) {
    // Segmented sweeps map linearly between the first and last stimulus, just like linear ones.
    case 0:
    case 4:
      return s0 + (sn - s0) * p;
    case 1:
      if (Equal(s0, 0.0) || sn / s0 <= 0.0) return 0.0;
      // From 1 to 1000, p = 0.5 gives about 31.6.
      return s0 * std::exp2(std::log2(sn / s0) * p);
    default:
      return s0;
  }
}

double PositionAtStimulusOn(const IStimulusAxis& axis, const TSweepAxis& sweep, double x) {
  const int n = axis.Count();
  if (n <= 0) return 0.5;
  const double s0 = axis.Stimulus(0);
  const double sn = axis.Stimulus(n - 1);
  if (std::isnan(x)) x = s0;
  x = ClampToRange(x, s0, sn);
  switch (sweep.SweepType) {
    case 0:
    case 4:
      if (Equal(sn - s0, 0.0)) return 0.5;
      return (x - s0) / (sn - s0);
    case 1:
      if (Equal(s0, 0.0) || Equal(sn, 0.0) || Equal(s0, sn) || x / s0 <= 0.0 || sn / s0 <= 0.0) return 0.0;
      // From 1 to 1000, x = 10 gives 1/3.
      return std::log2(x / s0) / std::log2(sn / s0);
    default:
      return 0.5;
  }
}

double WrapPhaseDegrees(double degrees) {
  if (!std::isfinite(degrees)) return degrees;
  // The range is (-180, 180]. 540 becomes fmod 180 and stays 180; -180 moves to 180.
  if (degrees > 180.0 || degrees <= -180.0) {
    degrees = std::fmod(degrees, 360.0);  // keeps huge values from looping
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees <= -180.0) degrees += 360.0;
  }
  return degrees;
}

double ClampScaleDiv(double x, double minValue, double maxValue, int divisions) {
  if (divisions < 1) divisions = 1;
  // The upper bound is applied last, so a range narrower than 0.001 per division wins over the
  // 0.001 floor. Log Mag on 10 divisions caps at 2000 / 10 = 200.
  return std::min(std::max(0.001, x), (maxValue - minValue) / divisions);
}

bool ComputeAutoScaleDiv(double lo, double hi, int divisions, double& scaleDiv) {
  // The data span is widened by a tenth. The sentinel span of DisplayedRange with no data is
  // negative, which makes the function return false.
  const double r = (hi - lo) * 1.1;
  if (!(r > 0.001) || !std::isfinite(r) || divisions < 1) return false;
  const double d = std::pow(10.0, std::floor(std::log10(r)));
  const double q = r / d;
  // The widened span is rounded up to a 1, 2, 5 step of its decade: lo = -23 and hi = -3 give r =
  // 22, d = 10, q = 2.2, m = 5 and s = 50.
  const double m = q > 5 ? 10 : q > 2 ? 5 : q > 1 ? 2 : 1;
  const double s = m * d;
  const double mid = RoundToStep(d, lo) + s / 2;
  const double top = RoundToStep(d, mid + s / 2);
  const double bottom = RoundToStep(d, mid - s / 2);
  scaleDiv = (top - bottom) / divisions;
  return true;
}

double ComputeAutoRefValue(double lo, double hi, double scaleDiv, int refPosition, int divisions) {
  const double c = RoundToStep(scaleDiv, (hi + lo) / 2);
  // divisions / 2 is integer division, so 9 divisions count from 4. With position 7 on 10
  // divisions the reference sits 2 scale divisions below the rounded centre.
  return c - (refPosition - divisions / 2) * scaleDiv;
}

std::string FormatCsvNumber(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // Eight digits after the point: -0.5 is written as "-5.00000000e-01" before the case change.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 8);
  std::string text(buf, res.ptr);
  // to_chars writes "1.00000000e+06"; the export's form has an upper-case E.
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

void AppendCsvLine(std::string& out, double x, double re, double im) {
  out += FormatCsvNumber(x);
  out += ", ";
  // Non-negative values get a leading space to line up with the minus sign. NaN fails the test and
  // gets none; the stimulus never gets one.
  if (re >= 0) out += ' ';
  out += FormatCsvNumber(re);
  out += ", ";
  if (im >= 0) out += ' ';
  out += FormatCsvNumber(im);
  out += "\r\n";
}
