#pragma once
// A two-port network over frequency: the frequencies (MHz) and the four S-parameters, five
// vectors of one length. Filled from vectors handed over by the calibration code, or from a
// Touchstone file (version 1 syntax, ".s1p" or ".s2p"), and interpolated at any frequency.
//
// Three orders of the four parameters meet here. Storage and files: S11, S21, S12, S22.
// SetTwoPortData and the out-argument Interpolate: S11, S21, S22, S12 (S22 before S12).
// Everything else uses TSParams, whose members are named.
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/Complex.h"
#include "base/EAbort.h"

// The four S-parameters of a two-port at one frequency.
struct TSParams {
  TComplex S11;
  TComplex S21;
  TComplex S12;
  TComplex S22;
};

class TFixtParam {
 public:
  int GetCount() const { return static_cast<int>(Frequencies.size()); }
  // True when the network can be used: two or more frequencies. Interpolation needs two, so a
  // network of one point counts as empty everywhere.
  bool HoldsData() const { return Frequencies.size() >= 2; }
  // The frequency (MHz) lies within the network's own span: from its first to its last
  // frequency, each end taken as the nine digits of a Touchstone file and the single precision
  // of a memory give it. Outside, InterpolateAt only extrapolates. Every list runs one way: the
  // reader refuses a file whose frequencies do not rise, and the vector fillers lay an even
  // grid, which falls when the last frequency is below the first; so the ends bound the span.
  bool Covers(double frequency) const {
    if (!HoldsData()) return false;
    const double lo = std::fmin(Frequencies.front(), Frequencies.back());
    const double hi = std::fmax(Frequencies.front(), Frequencies.back());
    return frequency >= lo - std::fabs(lo) * kSpanEdge && frequency <= hi + std::fabs(hi) * kSpanEdge;
  }
  static constexpr double kSpanEdge = 1e-7;

  double GetFrequency(int i) const { return Frequencies[static_cast<size_t>(i)]; }
  TComplex GetS11(int i) const { return S11[static_cast<size_t>(i)]; }
  TComplex GetS21(int i) const { return S21[static_cast<size_t>(i)]; }
  TComplex GetS12(int i) const { return S12[static_cast<size_t>(i)]; }
  TComplex GetS22(int i) const { return S22[static_cast<size_t>(i)]; }
  // Overwrite the value at an existing point; the frequency is not touched.
  void SetS11(int i, const TComplex& v) { S11[static_cast<size_t>(i)] = v; }
  void SetS21(int i, const TComplex& v) { S21[static_cast<size_t>(i)] = v; }
  void SetS12(int i, const TComplex& v) { S12[static_cast<size_t>(i)] = v; }
  void SetS22(int i, const TComplex& v) { S22[static_cast<size_t>(i)] = v; }

  void Clear();

  // A network read from a file is moved to the reference impedance zr (ohm) as a load of the
  // file under zr would move it, from the values and reference impedances the file gave; a
  // network not read from a file, or already under zr, is left alone. True when the values were
  // made again. Values that cannot be moved (they overflow) leave the network empty, with
  // LoadError saying why; a later move starts again from the file's values.
  bool MoveToReference(double zr);
  // The reference impedance (ohm) the values of a network read from a file are under; 0 for a
  // network not read from a file.
  double ValuesReference() const { return valuesReference_[0]; }

  // The values of s11 on an evenly spaced grid from firstFrequency to lastFrequency (MHz);
  // S21, S12 and S22 are (0, 0). Fewer than two values leave the network empty.
  void SetOnePortData(const std::vector<TComplex>& s11, double lastFrequency, double firstFrequency);
  // The same with four vectors, given in the order S11, S21, S22, S12. Vectors of different
  // lengths, or shorter than two, leave the network empty.
  void SetTwoPortData(const std::vector<TComplex>& s11, const std::vector<TComplex>& s21,
                      const std::vector<TComplex>& s22, const std::vector<TComplex>& s12,
                      double lastFrequency, double firstFrequency);

  // Replace the contents with a Touchstone file. The name goes through GetFixtureFilePath: no
  // extension gets ".s2p" (for both loaders), no folder means the "FixtureSim" folder; while a
  // client's load runs, only a file inside the data folder is read (TClientLoad). Values
  // are moved from the file's reference impedance to the program's (ReferenceImpedanceOhm).
  //
  // A missing file leaves the network empty without an error (NetworkLoadRefusal in
  // model/TouchstoneFile.h words it for a load the user asked for). A file that cannot be used
  // leaves the network empty and LoadError says why, naming the file and, where one is to
  // blame, the line: a folder, a FIFO or a device in the file's place, a file above 64 MB, a
  // name holding NUL; an option line that is not one
  // or names Y-, Z-, H- or G-parameters; a data line that does not read as numbers or holds a
  // number of them that makes no point; a version 2 keyword that cannot be honoured (more
  // than two ports, mixed-mode data, a [Number of Frequencies] the data do not meet); a file
  // without any point. An empty name reads as an empty network without an error.
  //
  // Reader rules: lines end at LF (a CR before it is dropped; a UTF-8 byte-order mark at the
  // start is skipped); '!' starts a comment wherever it stands, and empty lines count for
  // nothing. Version 1: the first line is the option line, "#" and then in any order and any
  // case the unit (Hz, kHz, MHz, GHz; GHz when left out), the parameter (S), the format (RI,
  // MA, DB; MA) and "R" with the reference impedance (50); later option lines are ignored.
  // Each point is one line of 3 (one-port) or 9 (two-port) numbers (',' or '.' as the decimal
  // point; in version 2 a point may go on on the next lines); a two-port file's noise parameters
  // (lines of five numbers whose frequency is not above the last one) end the data. Version
  // 2.0 and 2.1: [Version], the option line, [Number of Ports] (1 or 2), [Two-Port Data Order]
  // (12_21 or 21_12), [Number of Frequencies], [Reference], [Matrix Format] Full,
  // [Network Data] ... [Noise Data] (skipped) ... [End]; information blocks are skipped.
  // A frequency equal (NearlyEqual) to the one stored just before is skipped: the first point
  // stands. A frequency below it refuses the file, naming the line where the point starts:
  // frequencies are never sorted, and interpolation needs them rising.
  //
  // LoadOnePort puts the file's one parameter into target (11, 12, 21 or 22; any other value
  // means 11) and (0, 0) into the other three.
  void LoadOnePort(const std::string& fileName, int target);
  void LoadTwoPort(const std::string& fileName);
  // A file of measured data as the memory, channel and file dialog read it: a name ending in
  // ".s1p" (any case) one-port into S11, any other name two-port; a version 2 file's
  // [Number of Ports] decides instead of the name. The values are moved to the given
  // impedance of each port (ohm) where the file names another: a channel or a memory takes
  // them where its own data stand, so a file it wrote itself reads back without arithmetic.
  void LoadByExtension(const std::string& fileName);
  void LoadByExtension(const std::string& fileName, double reference0, double reference1);

  // The four parameters at frequency (MHz): within the segment [k, k + 1] that is the first
  // whose upper end lies above the frequency, or the last segment; the end segments are
  // extended, not clamped. Each parameter is interpolated in polar form (InterpolatePolar).
  // A segment of zero width gives the value at its lower end. Fewer than two points give
  // (0, 0) everywhere.
  TSParams InterpolateAt(double frequency) const;
  // InterpolateAt(f).S11 at each frequency, exactly, with the polar form of a segment worked
  // out once for the frequencies that share it (a calibration grid walks a table so).
  void InterpolateS11(const std::vector<double>& frequencies, std::vector<TComplex>& out) const;
  // The same into out-arguments in the order S11, S21, S22, S12.
  void Interpolate(TComplex& s11, TComplex& s21, TComplex& s22, TComplex& s12, double frequency) const;

  // Index k of the segment [k, k + 1] used for the frequency; 0 for fewer than two points.
  int FindSegment(double frequency) const;
  // Whether the frequencies rise strictly is worked out once per list; the list is known by
  // its storage, size and end values. Code that changes an inner frequency in place calls this.
  void FrequenciesChanged() { search_ = TSearchCache{}; }

  // Why the last Touchstone load refused its file; empty when it did not.
  TReason LoadError;
  // Set when the last read was refused under a client's load's rule (TClientLoad): the name is
  // none the user picked, and whoever holds it drops it, so no later save writes it back for a
  // start to read without that rule.
  bool RefusedForClient = false;

  std::vector<double> Frequencies;
  std::vector<TComplex> S11;
  std::vector<TComplex> S21;
  std::vector<TComplex> S12;
  std::vector<TComplex> S22;

 private:
  enum class TFileKind { OnePort, TwoPort };

  void SetGrid(size_t n, double lastFrequency, double firstFrequency);
  void ClearValues();
  // Fills the frequencies and values from fileValues_ under the reference impedance per port
  // zr. False, with the values cleared and LoadError set, when a value overflows on the way.
  bool FillFromFile(const double zr[2]);
  // reference: the impedance per port the values are moved to; none, the program's.
  void ReadTouchstone(const std::string& fileName, TFileKind kind, int target, const double* reference = nullptr);

  // Whether the frequencies rise strictly, so the segment can be found by bisection, for the
  // list it was worked out on. A copy starts without it: the list it names is another's.
  struct TSearchCache {
    TSearchCache() = default;
    TSearchCache(const TSearchCache&) noexcept {}
    TSearchCache& operator=(const TSearchCache&) noexcept {
      data = nullptr;
      size = 0;
      return *this;
    }
    const double* data = nullptr;
    size_t size = 0;
    double first = 0.0;
    double last = 0.0;
    bool rising = false;
  };
  bool RisesStrictly() const;
  mutable TSearchCache search_;

  // What a Touchstone file gave, before any move to the program's reference impedance; shared by
  // the copies of the network, never changed once read.
  struct TFileValues {
    std::string Path;
    int Ports = 1;
    int Target = 11;  // where a one-port file's parameter goes
    double Reference[2] = {50.0, 50.0};
    std::vector<double> Frequencies;
    std::vector<TComplex> Values[4];  // S11, S21, S12, S22 (one-port: the one parameter first)
  };
  std::shared_ptr<const TFileValues> fileValues_;
  double valuesReference_[2] = {0.0, 0.0};
};
