#include "model/FixtParam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include "base/AsciiCase.h"
#include "base/NumberFormat.h"
#include "base/TextCodec.h"
#include "base/TranslationKey.h"
#include "base/Numbers.h"
#include "base/ProgramPaths.h"

#include "base/NumberText.h"
#include "model/ClientLoad.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "platform/AtomicFile.h"

void TFixtParam::Clear() {
  ClearValues();
  fileValues_.reset();
  valuesReference_[0] = valuesReference_[1] = 0;
}

void TFixtParam::ClearValues() {
  Frequencies.clear();
  S11.clear();
  S21.clear();
  S12.clear();
  S22.clear();
  // The cleared vector keeps its storage, so a refill with the same count and ends would look
  // like the list the flag was worked out on.
  FrequenciesChanged();
}

void TFixtParam::SetGrid(size_t n, double lastFrequency, double firstFrequency) {
  Frequencies.resize(n);
  const double step = (lastFrequency - firstFrequency) / static_cast<double>(n - 1);
  for (size_t i = 0; i < n; ++i) Frequencies[i] = firstFrequency + step * static_cast<double>(i);
  FrequenciesChanged();
}

void TFixtParam::SetOnePortData(const std::vector<TComplex>& s11, double lastFrequency, double firstFrequency) {
  Clear();
  if (s11.size() < 2) return;
  SetGrid(s11.size(), lastFrequency, firstFrequency);
  S11 = s11;
  S21.assign(s11.size(), TComplex{});
  S12.assign(s11.size(), TComplex{});
  S22.assign(s11.size(), TComplex{});
}

void TFixtParam::SetTwoPortData(const std::vector<TComplex>& s11, const std::vector<TComplex>& s21,
                                const std::vector<TComplex>& s22, const std::vector<TComplex>& s12,
                                double lastFrequency, double firstFrequency) {
  Clear();
  const size_t n = s11.size();
  if (n < 2 || s21.size() != n || s22.size() != n || s12.size() != n) return;
  SetGrid(n, lastFrequency, firstFrequency);
  S11 = s11;
  S21 = s21;
  S12 = s12;
  S22 = s22;
}

// ---------------------------------------------------------------------------------------------
// Touchstone reader

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The items of a line, split at runs of blanks and tabs, one at a time: a reader stops at the
// first item too many, and a line of millions of items costs no list of them.
class TItems {
 public:
  explicit TItems(std::string_view line) : rest_(line) {}
  bool Next(std::string_view& item) {
    size_t i = 0;
    while (i < rest_.size() && IsBlank(rest_[i])) ++i;
    if (i == rest_.size()) {
      rest_ = {};
      return false;
    }
    const size_t start = i;
    while (i < rest_.size() && !IsBlank(rest_[i])) ++i;
    item = rest_.substr(start, i - start);
    rest_.remove_prefix(i);
    return true;
  }

 private:
  std::string_view rest_;
};

// A keyword as a message names it: in the format's own spelling when it is one of the format's,
// else as the file spells it.
std::string Spelling(std::string_view capitals, std::string_view spelled) {
  static constexpr std::string_view kKeywords[] = {
      "Version", "Number of Ports", "Two-Port Data Order", "Number of Frequencies", "Number of Noise Frequencies",
      "Reference", "Matrix Format", "Mixed-Mode Order", "Begin Information", "End Information", "Network Data",
      "Noise Data", "End"};
  for (std::string_view keyword : kKeywords) {
    if (UpperAscii(keyword) == capitals) return std::string(keyword);
  }
  return std::string(spelled);
}

// A line as a message may quote it: at most 60 characters (ShownText).
std::string Quoted(std::string_view line) { return "\"" + ShownText(line, 60) + "\""; }

enum class TNumberFormat { RI, MA, DB };

// The file's frequency in MHz, in one correctly rounded step.
double ToMHz(double value, int unitPower) {
  switch (unitPower) {
    case -6: return value / 1e6;
    case -3: return value / 1e3;
    case 3: return value * 1e3;
    default: return value;
  }
}

TComplex ToComplex(double a, double b, TNumberFormat format) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  switch (format) {
    case TNumberFormat::RI: return {a, b};
    case TNumberFormat::MA: return Polar(a, b * kDegree);
    case TNumberFormat::DB: return Polar(std::pow(10.0, a / 20.0), b * kDegree);
  }
  return {};
}

bool IsFinite(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

// Calls fn(line) for every line of the file, read in chunks so that memory follows the longest
// line, not the file. A line ends at LF; a CR right before the LF is dropped. A line that spans
// chunks grows at most to what the rest of the file could add, so even a file that is one line
// holds no more than about twice its size. False when the file could not be read to its end.
template <typename Fn>
bool ForEachFileLine(int fd, Fn&& fn) {
  constexpr size_t kChunk = 64 * 1024;
  struct stat st {};
  uint64_t left = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  // A vector, not a string: its reserve gives exactly what is asked.
  std::vector<char> line;
  const auto append = [&](std::string_view part) {
    const size_t needed = line.size() + part.size();
    if (needed > line.capacity()) {
      const uint64_t most = needed + left;
      line.reserve(static_cast<size_t>(std::max<uint64_t>(needed, std::min<uint64_t>(2 * line.capacity(), most))));
    }
    line.insert(line.end(), part.begin(), part.end());
  };
  bool first = true;
  bool bad = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) bad = true;
    if (n <= 0) break;
    const size_t got = static_cast<size_t>(n);
    left -= std::min<uint64_t>(left, got);
    std::string_view piece(chunk.get(), got);
    if (first) {
      first = false;
      if (piece.substr(0, 3) == "\xEF\xBB\xBF") piece.remove_prefix(3);
    }
    size_t start = 0;
    for (;;) {
      const size_t lf = piece.find('\n', start);
      if (lf == std::string_view::npos) {
        append(piece.substr(start));
        break;
      }
      append(piece.substr(start, lf - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      fn(std::string_view(line.data(), line.size()));
      line.clear();
      start = lf + 1;
    }
  }
  if (!line.empty()) fn(std::string_view(line.data(), line.size()));
  return !bad;
}

// Whether a keyword (in capitals, its words joined by one blank) is one of the format's.
bool IsTouchstoneKeyword(std::string_view name) {
  static constexpr std::string_view kKeywords[] = {
      "VERSION",           "NUMBER OF PORTS", "TWO-PORT DATA ORDER", "NUMBER OF FREQUENCIES", "NUMBER OF NOISE FREQUENCIES",
      "REFERENCE",         "MATRIX FORMAT",   "MIXED-MODE ORDER",    "BEGIN INFORMATION",     "END INFORMATION",
      "NETWORK DATA",      "NOISE DATA",      "END"};
  for (std::string_view keyword : kKeywords) {
    if (name == keyword) return true;
  }
  return false;
}

// Reads a Touchstone file line by line: version 1 (an option line, then the data, for a
// two-port perhaps followed by noise parameters) or version 2.0/2.1 (keywords in brackets).
// Values come out in the file's own reference impedance; Reference() tells it per port.
class TTouchstoneReader {
 public:
  // ports: 1 or 2 for a file that must describe so many ports, 0 when a version 1 file has
  // the given fallback and a version 2 file says it itself.
  TTouchstoneReader(std::string path, int ports, int fallbackPorts)
      : path_(std::move(path)), ports_(ports != 0 ? ports : fallbackPorts), fixedPorts_(ports != 0) {}

  void Line(std::string_view raw);
  void Finish();

  const TReason& Error() const { return error_; }
  int Ports() const { return ports_; }
  double Reference(int port) const { return reference_[port]; }

  std::vector<double> frequencies;
  std::vector<TComplex> values[4];  // one-port: [0]; two-port: S11, S21, S12, S22

 private:
  enum class TPart { Head, Network, Noise, Information, End };

  // The refusal of the line being read, and of the file as a whole.
  void Fail(const TReason& why) {
    if (error_.empty()) FailWhole(ReasonWith("line %1: %2", {IntToText(lineNo_), why}));
  }
  void FailWhole(const TReason& why) {
    if (error_.empty()) error_ = TFileReadContract::RefusalReason(TReadKind::Network, path_, why);
  }
  // A file another tool wrote in UTF-16 or with CR alone at its line ends, or that is no text at
  // all, reads as lines of stray bytes; it is refused for what it is, wherever in the file that
  // shows, not for what its first faulty line seems to hold. Each line is looked at as it is
  // read; Finish says what the file is before any line's fault.
  void NoteText(std::string_view raw);
  bool RefuseForeignText();
  // name: the keyword in capitals; shown: as messages name it.
  void Keyword(std::string_view name, std::string_view shown, std::string_view argument);
  void OptionLine(std::string_view line);
  void ReferenceNumbers(std::string_view text);
  void DataLine(std::string_view line);
  void StorePoint();
  bool NetworkDataMayStart();

  std::string path_;
  int ports_;
  bool fixedPorts_;
  TReason error_;
  long long lineNo_ = 0;

  bool version2_ = false;
  bool sawLine_ = false;     // any line that is not a comment
  bool haveOption_ = false;
  bool haveNetworkData_ = false;
  TPart part_ = TPart::Head;
  int unitPower_ = 3;        // GHz
  TNumberFormat format_ = TNumberFormat::MA;
  double reference_[2] = {50.0, 50.0};
  bool portsGiven_ = false;
  bool order12_21_ = false;  // version 2: pairs S11, S12, S21, S22
  bool orderGiven_ = false;
  long long frequencyCount_ = -1;
  int pendingReferences_ = 0;  // [Reference] values still to come on the next lines
  bool referenceGiven_ = false;
  bool noiseOnly_ = false;     // version 1: noise parameters follow the network data

  std::vector<double> record_;  // the numbers of the point being read
  long long recordLine_ = 0;
  // The file's first bytes, its lines joined by LF, to tell UTF-16 by; whether any line held
  // bytes no text holds, or a CR alone.
  static constexpr size_t kHead = 1024;
  std::string head_;
  bool notText_ = false;
  bool loneCr_ = false;
  long long loneCrLine_ = 0;  // the first line holding a CR alone
  size_t loneCrs_ = 0;        // how many CRs alone the lines hold
  long long records_ = 0;
  double lastFrequency_ = 0.0;  // the last stored point's frequency as the file wrote it
};

void TTouchstoneReader::NoteText(std::string_view raw) {
  if (head_.size() < kHead) {
    head_.append(raw.substr(0, kHead - head_.size()));
    head_.push_back('\n');
  }
  // Bytes no text holds outside a comment are no line of a network; a stray one in a comment
  // leaves the file text, as it always has. ForEachFileLine drops the CR of a CR LF: a CR left in
  // a line ends no line of its own.
  if (HoldsNonTextBytes(raw.substr(0, raw.find('!')))) {
    notText_ = true;
  } else if (const size_t crs = static_cast<size_t>(std::count(raw.begin(), raw.end(), '\r')); crs > 0) {
    if (!loneCr_) loneCrLine_ = lineNo_;
    loneCr_ = true;
    loneCrs_ += crs;
  }
}

bool TTouchstoneReader::RefuseForeignText() {
  const bool mark = head_.size() >= 2 && ((head_[0] == '\xFF' && head_[1] == '\xFE') || (head_[0] == '\xFE' && head_[1] == '\xFF'));
  // UTF-16 is told first: its zero bytes would make it no text; its CR units, CR alone.
  if (mark || LooksLikeUtf16WithoutMark(head_)) {
    error_ = TFileReadContract::RefusalReason(TReadKind::Network, path_,
                                              ReasonWith("it is UTF-16 text; only ASCII or UTF-8 text can be read", {}));
  } else if (notText_ || LooksLikeNonText(head_)) {
    error_ = TFileReadContract::RefusalReason(TReadKind::Network, path_, ReasonWith("it is not a text file", {}));
  } else if (loneCr_) {
    // CR after CR ends the lines of a file written so; one stray CR is said where it is.
    error_ = TFileReadContract::RefusalReason(
        TReadKind::Network, path_,
        loneCrs_ > 1 ? ReasonWith("its lines end with CR alone; only LF or CR LF can end a line", {})
                     : ReasonWith("line %1 holds a CR alone; only LF or CR LF can end a line", {IntToText(loneCrLine_)}));
  } else {
    return false;
  }
  return true;
}

void TTouchstoneReader::Line(std::string_view raw) {
  ++lineNo_;
  NoteText(raw);
  if (!error_.empty() || part_ == TPart::End) return;
  // A comment runs from '!' to the line's end, wherever it starts.
  const size_t bang = raw.find('!');
  const std::string_view line = TrimBlanks(bang == std::string_view::npos ? raw : raw.substr(0, bang));
  if (line.empty()) return;
  const bool first = !sawLine_;
  sawLine_ = true;

  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return Fail(ReasonWith("%1 is not a keyword: its ']' is missing", {Quoted(line)}));
    // Keywords may be spelled in any case, with any run of blanks between their words.
    std::string name;
    std::string spelled;  // as the file spells it, for a message about a keyword not known here
    // No keyword is long: a name beyond that is cut, so a huge one costs no copy of itself.
    constexpr size_t kLongest = 64;
    TItems words(line.substr(1, close - 1));
    for (std::string_view word; words.Next(word);) {
      if (!name.empty()) name += ' ';
      if (!spelled.empty()) spelled += ' ';
      name += UpperAscii(word.substr(0, kLongest + 1));
      spelled += word.substr(0, kLongest + 1);
      if (name.size() > kLongest) {
        name = name.substr(0, kLongest) + "...";
        spelled = spelled.substr(0, kLongest) + "...";
        break;
      }
    }
    if (first && name == "VERSION") {
      version2_ = true;
      const std::string version = UpperAscii(TrimBlanks(line.substr(close + 1)));
      if (version != "2.0" && version != "2.1")
        Fail(ReasonWith("[Version] %1 is not a version this program reads (2.0 and 2.1)", {Quoted(version)}));
      return;
    }
    // A document of another kind (an ini file: a state, a kit) begins with a section of its own
    // that no Touchstone file holds: it holds no network, whatever a version 2 file would ask.
    if (first && !IsTouchstoneKeyword(name)) return FailWhole(ReasonWith("it holds no network", {}));
    if (!version2_) return Fail(ReasonWith("[%1] needs a file of version 2, which starts with [Version]", {Spelling(name, spelled)}));
    if (pendingReferences_ > 0) return Fail(ReasonWith("[Reference] gives fewer impedances than the file has ports", {}));
    return Keyword(name, Spelling(name, spelled), TrimBlanks(line.substr(close + 1)));
  }

  if (part_ == TPart::Information) return;
  if (line.front() == '#') {
    // Only the first option line counts (later ones are ignored by the format's rule).
    if (!haveOption_) OptionLine(line.substr(1));
    haveOption_ = true;
    return;
  }
  if (pendingReferences_ > 0) return ReferenceNumbers(line);
  if (part_ == TPart::Noise) return;
  if (!haveOption_) return Fail(ReasonWith("%1 comes before the option line (\"#\")", {Quoted(line)}));
  if (version2_ && part_ != TPart::Network)
    return Fail(ReasonWith("%1 is neither a keyword nor in the [Network Data]", {Quoted(line)}));
  if (noiseOnly_) return;
  DataLine(line);
}

void TTouchstoneReader::Keyword(std::string_view name, std::string_view shown, std::string_view argument) {
  const auto count = [&]() -> std::optional<long long> {
    const std::optional<long long> n = TryTextToInt(argument);
    if (n && *n >= 1) return n;
    Fail(ReasonWith("[%1] needs a whole number above zero, not %2", {shown, Quoted(argument)}));
    return std::nullopt;
  };
  if (part_ == TPart::Information) {
    if (name == "END INFORMATION") part_ = TPart::Head;
    return;
  }
  if (name == "END") {
    if (!record_.empty()) return Fail(ReasonWith("[End] comes inside a point's data", {}));
    part_ = TPart::End;
    return;
  }
  if (name == "NOISE DATA") {
    if (!record_.empty()) return Fail(ReasonWith("[Noise Data] comes inside a point's data", {}));
    part_ = TPart::Noise;
    return;
  }
  if (part_ != TPart::Head) return Fail(ReasonWith("[%1] comes after the data", {shown}));
  if (name == "NUMBER OF PORTS") {
    const std::optional<long long> n = count();
    if (!n) return;
    if (*n > 2) return Fail(ReasonWith("the file describes %1 ports; only one- and two-port files can be read", {IntToText(*n)}));
    if (fixedPorts_ && *n != ports_)
      return Fail(*n == 1 ? ReasonWith("the file describes 1 port; a two-port file is needed here", {})
                          : ReasonWith("the file describes %1 ports; a one-port file is needed here", {IntToText(*n)}));
    ports_ = static_cast<int>(*n);
    portsGiven_ = true;
  } else if (name == "TWO-PORT DATA ORDER") {
    const std::string order = UpperAscii(argument);
    if (order != "12_21" && order != "21_12") return Fail(ReasonWith("[Two-Port Data Order] must be 12_21 or 21_12", {}));
    order12_21_ = order == "12_21";
    orderGiven_ = true;
  } else if (name == "NUMBER OF FREQUENCIES") {
    if (const std::optional<long long> n = count()) frequencyCount_ = *n;
  } else if (name == "NUMBER OF NOISE FREQUENCIES") {
    count();
  } else if (name == "REFERENCE") {
    if (!portsGiven_) return Fail(ReasonWith("[Reference] comes before [Number of Ports]", {}));
    referenceGiven_ = true;
    pendingReferences_ = ports_;
    if (!argument.empty()) ReferenceNumbers(argument);
  } else if (name == "MATRIX FORMAT") {
    const std::string format = UpperAscii(argument);
    if (format != "FULL" && !(ports_ == 1 && (format == "LOWER" || format == "UPPER")))
      return Fail(ReasonWith("[Matrix Format] %1 cannot be read; only Full", {Quoted(argument)}));
  } else if (name == "MIXED-MODE ORDER") {
    return Fail(ReasonWith("mixed-mode parameters cannot be read", {}));
  } else if (name == "BEGIN INFORMATION") {
    part_ = TPart::Information;
  } else if (name == "NETWORK DATA") {
    if (NetworkDataMayStart()) {
      part_ = TPart::Network;
      haveNetworkData_ = true;
    }
  } else {
    Fail(ReasonWith("[%1] is not a keyword this program reads", {shown}));
  }
}

bool TTouchstoneReader::NetworkDataMayStart() {
  if (!haveOption_) Fail(ReasonWith("[Network Data] comes before the option line (\"#\")", {}));
  else if (!portsGiven_) Fail(ReasonWith("[Network Data] comes before [Number of Ports]", {}));
  else if (ports_ == 2 && !orderGiven_) Fail(ReasonWith("a two-port file needs [Two-Port Data Order]", {}));
  else if (frequencyCount_ < 0) Fail(ReasonWith("[Network Data] comes before [Number of Frequencies]", {}));
  return error_.empty();
}

void TTouchstoneReader::OptionLine(std::string_view line) {
  // Every item is optional and they come in any order and any case: frequency unit (GHz),
  // parameter (S), format (MA) and "R" with the reference impedance (50 ohm).
  TItems items(line);
  for (std::string_view text; items.Next(text);) {
    // Four characters tell every item apart (none is longer than three), however long it is.
    const std::string item = UpperAscii(text.substr(0, 4));
    if (item == "HZ") {
      unitPower_ = -6;
    } else if (item == "KHZ") {
      unitPower_ = -3;
    } else if (item == "MHZ") {
      unitPower_ = 0;
    } else if (item == "GHZ") {
      unitPower_ = 3;
    } else if (item == "S") {
    } else if (item == "Y" || item == "Z" || item == "H" || item == "G") {
      return Fail(ReasonWith("%1-parameters cannot be read; only S-parameters", {item}));
    } else if (item == "RI") {
      format_ = TNumberFormat::RI;
    } else if (item == "MA") {
      format_ = TNumberFormat::MA;
    } else if (item == "DB") {
      format_ = TNumberFormat::DB;
    } else if (item == "R") {
      std::string_view value;
      const std::optional<double> r = items.Next(value) ? TryTextToFloat(value) : std::nullopt;
      if (!r || !(*r > 0)) return Fail(ReasonWith("the option line's \"R\" needs a reference impedance above zero", {}));
      reference_[0] = reference_[1] = *r;
    } else {
      return Fail(ReasonWith("%1 in the option line is not understood", {Quoted(text)}));
    }
  }
}

void TTouchstoneReader::ReferenceNumbers(std::string_view text) {
  TItems items(text);
  for (std::string_view item; items.Next(item);) {
    const std::optional<double> r = TryTextToFloat(item);
    if (pendingReferences_ == 0) return Fail(ReasonWith("[Reference] gives more impedances than the file has ports", {}));
    if (!r || !(*r > 0)) return Fail(ReasonWith("[Reference] needs impedances above zero, not %1", {Quoted(item)}));
    reference_[ports_ - pendingReferences_] = *r;
    --pendingReferences_;
  }
}

void TTouchstoneReader::DataLine(std::string_view line) {
  const size_t wanted = ports_ == 1 ? 3 : 9;
  TItems items(line);
  std::vector<double> numbers;
  numbers.reserve(wanted + 1);
  for (std::string_view item; items.Next(item);) {
    const std::optional<double> v = TryTextToFloat(item);
    if (!v) return Fail(ReasonWith("%1 cannot be read: %2 is not a number", {Quoted(line), Quoted(item)}));
    numbers.push_back(*v);
    if (record_.size() + numbers.size() > wanted) break;
  }
  if (record_.empty()) {
    // A version 1 two-port file may end with noise parameters, five numbers a line, whose
    // first frequency is not above the last of the network data.
    if (!version2_ && ports_ == 2 && numbers.size() == 5 && !frequencies.empty() &&
        ToMHz(numbers[0], unitPower_) <= frequencies.back()) {
      noiseOnly_ = true;
      return;
    }
    recordLine_ = lineNo_;
  }
  record_.insert(record_.end(), numbers.begin(), numbers.end());
  // Version 1 keeps a one- or two-port point on one line; version 2 may go on on the next.
  if (record_.size() > wanted || (!version2_ && record_.size() != wanted)) {
    const std::string count = IntToText(static_cast<long long>(wanted));
    return Fail(ports_ == 1 ? ReasonWith("%1 does not hold a point: a point of a one-port file has %2 numbers",
                                         {Quoted(line), count})
                            : ReasonWith("%1 does not hold a point: a point of a two-port file has %2 numbers",
                                         {Quoted(line), count}));
  }
  if (record_.size() == wanted) StorePoint();
}

void TTouchstoneReader::StorePoint() {
  ++records_;
  const std::vector<double> n = std::move(record_);
  record_.clear();
  const double f = ToMHz(n[0], unitPower_);
  if (!std::isfinite(f)) return Fail(ReasonWith("the frequency %1 is out of range", {Quoted(FloatToText(n[0]))}));
  TComplex v[4];
  for (size_t k = 0; k + 1 < n.size(); k += 2) {
    v[k / 2] = ToComplex(n[k + 1], n[k + 2], format_);
    if (!IsFinite(v[k / 2])) return Fail(ReasonWith("a value of the point at %1 is out of range", {FloatToText(n[0])}));
  }
  // A point repeating the frequency just stored adds nothing that interpolation could use; one
  // below it would be looked up in the wrong segment, so the file is refused where it falls.
  if (!frequencies.empty() && NearlyEqual(f, frequencies.back())) return;
  if (!frequencies.empty() && !(f > frequencies.back())) {
    lineNo_ = recordLine_;
    return Fail(ReasonWith("the frequency falls: %1 comes after %2; frequencies must rise",
                           {FloatToText(n[0]), FloatToText(lastFrequency_)}));
  }
  lastFrequency_ = n[0];
  frequencies.push_back(f);
  if (ports_ == 1) {
    values[0].push_back(v[0]);
    return;
  }
  values[0].push_back(v[0]);
  values[1].push_back(order12_21_ ? v[2] : v[1]);
  values[2].push_back(order12_21_ ? v[1] : v[2]);
  values[3].push_back(v[3]);
}

void TTouchstoneReader::Finish() {
  if (RefuseForeignText() || !error_.empty()) return;
  if (!record_.empty()) {
    lineNo_ = recordLine_;
    return Fail(ReasonWith("the file ends inside the point that starts here", {}));
  }
  if (pendingReferences_ > 0) return Fail(ReasonWith("[Reference] gives fewer impedances than the file has ports", {}));
  if (version2_ && !haveNetworkData_) return FailWhole(ReasonWith("it has no [Network Data]", {}));
  if (version2_ && records_ != frequencyCount_) {
    return FailWhole(ReasonWith("[Number of Frequencies] says %1, the [Network Data] hold %2",
                                {IntToText(frequencyCount_), IntToText(records_)}));
  }
  if (frequencies.empty()) FailWhole(ReasonWith("it holds no usable data", {}));
}

// Moves a port from reference impedance z to zr: for real impedances the reflection of the
// new reference in the old, g = (zr - z) / (zr + z), and the wave scale a = sqrt(1 - g^2) give
// S' = A^-1 (S - G) (I - G S)^-1 A with G = diag(g), A = diag(a). I - G S cannot be singular
// for a passive S since |g| < 1; a value that still makes it so is left alone.
TComplex RenormaliseOnePort(const TComplex& s, double z, double zr) {
  const double g = (zr - z) / (zr + z);
  const TComplex d = TComplex{1.0, 0.0} - s * g;
  if (d.Re == 0.0 && d.Im == 0.0) return s;
  return (s - TComplex{g, 0.0}) / d;
}

void RenormaliseTwoPort(TComplex& s11, TComplex& s21, TComplex& s12, TComplex& s22, const double z[2],
                        const double zr[2]) {
  const double g1 = (zr[0] - z[0]) / (zr[0] + z[0]);
  const double g2 = (zr[1] - z[1]) / (zr[1] + z[1]);
  const double a1 = std::sqrt(1.0 - g1 * g1);
  const double a2 = std::sqrt(1.0 - g2 * g2);
  // D = I - G S and its inverse.
  const TComplex d11 = TComplex{1.0, 0.0} - s11 * g1;
  const TComplex d12 = -(s12 * g1);
  const TComplex d21 = -(s21 * g2);
  const TComplex d22 = TComplex{1.0, 0.0} - s22 * g2;
  const TComplex det = d11 * d22 - d12 * d21;
  if (det.Re == 0.0 && det.Im == 0.0) return;
  const TComplex i11 = d22 / det;
  const TComplex i12 = -d12 / det;
  const TComplex i21 = -d21 / det;
  const TComplex i22 = d11 / det;
  // N = S - G; M = N D^-1; S'ij = Mij aj / ai.
  const TComplex n11 = s11 - TComplex{g1, 0.0};
  const TComplex n22 = s22 - TComplex{g2, 0.0};
  const TComplex m11 = n11 * i11 + s12 * i21;
  const TComplex m12 = n11 * i12 + s12 * i22;
  const TComplex m21 = s21 * i11 + n22 * i21;
  const TComplex m22 = s21 * i12 + n22 * i22;
  s11 = m11;
  s12 = m12 * (a2 / a1);
  s21 = m21 * (a1 / a2);
  s22 = m22;
}

// Whether a file's reference impedance is the program's: the writer keeps six significant
// digits, so a file of the program's own reads back without any arithmetic.
bool SameReference(double z, double zr) { return std::fabs(z - zr) <= 1e-5 * zr; }

}  // namespace

// The target ReadTouchstone gets from LoadByExtension: the kind named holds for a version 1
// file, a version 2 file's [Number of Ports] decides, and a one-port value goes to S11.
constexpr int kFileDecides = -1;

void TFixtParam::ReadTouchstone(const std::string& fileName, TFileKind kind, int target, const double* reference) {
  Clear();
  LoadError = {};
  RefusedForClient = false;
  if (fileName.empty()) return;
  if (fileName.find('\0') != std::string::npos) {
    LoadError = TFileReadContract::RefusalReason(TReadKind::Network, ShownText(fileName, 200),
                                                 TFileReadContract::NameRefusal(TranslationKey("the name holds a NUL character")));
    return;
  }
  const std::string path = TClientLoad::Confine(GetFixtureFilePath(fileName), TReadKind::Network, &LoadError);
  if (path.empty()) {
    RefusedForClient = true;
    return;
  }
  // A missing file reads as no network without an error: a state or a kit may name a file
  // that has gone, and the loads the user starts ask NetworkLoadRefusal.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) LoadError = TFileReadContract::RefusalReason(TReadKind::Network, path, TFileReadContract::LookFailure(errno));
    return;
  }
  // A FIFO, a folder or a device in the file's place is refused, never waited on, and so is a
  // file far larger than any network.
  const uint64_t maxBytes = TFileReadContract::Rule(TReadKind::Network).MaxBytes;
  if (!S_ISREG(st.st_mode)) {
    LoadError = TFileReadContract::RefusalReason(TReadKind::Network, path, ReasonWith("it is not a regular file", {}));
    return;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    LoadError = TFileReadContract::RefusalReason(
        TReadKind::Network, path, ReasonWith("it is larger than %1 MB", {IntToText(static_cast<long long>(maxBytes >> 20))}));
    return;
  }
  platform::FileResult opened;
  const int fd = platform::AtomicFile::openForReading(path, maxBytes, opened);
  if (fd < 0) {
    LoadError = TFileReadContract::RefusalReason(TReadKind::Network, path, FileReason(opened));
    return;
  }

  // A picture or an archive is told by its signature, which the lines would break apart.
  char signature[16];
  const ssize_t got = ::pread(fd, signature, sizeof signature, 0);
  if (const char* format = BinaryFormatName(std::string_view(signature, got > 0 ? static_cast<size_t>(got) : 0))) {
    ::close(fd);
    LoadError = TFileReadContract::RefusalReason(TReadKind::Network, path, TFileReadContract::BinaryFormatReason(format));
    return;
  }

  const int named = kind == TFileKind::OnePort ? 1 : 2;
  TTouchstoneReader reader(path, target == kFileDecides ? 0 : named, named);
  const bool readWhole = ForEachFileLine(fd, [&](std::string_view line) { reader.Line(line); });
  ::close(fd);
  reader.Finish();
  // A file that could not be read to its end keeps nothing, so a half-read network is never
  // taken for the file; nor does a file with a line that cannot be read.
  if (!readWhole) {
    LoadError = TFileReadContract::RefusalReason(TReadKind::Network, path, ReasonWith("it cannot be read to its end", {}));
    return;
  }
  if (!reader.Error().empty()) {
    LoadError = reader.Error();
    return;
  }

  // The file's own values stay with the network, so a later reference impedance moves them as
  // a load under it would.
  auto file = std::make_shared<TFileValues>();
  file->Path = path;
  file->Ports = reader.Ports();
  file->Target = target;
  file->Reference[0] = reader.Reference(0);
  file->Reference[1] = reader.Ports() == 2 ? reader.Reference(1) : reader.Reference(0);
  file->Frequencies = std::move(reader.frequencies);
  for (int k = 0; k < (reader.Ports() == 1 ? 1 : 4); ++k) file->Values[k] = std::move(reader.values[k]);
  fileValues_ = std::move(file);
  const double program = ReferenceImpedanceOhm();
  const double zr[2] = {reference ? reference[0] : program, reference ? reference[1] : program};
  if (!FillFromFile(zr)) Clear();
}

bool TFixtParam::FillFromFile(const double zr[2]) {
  const TFileValues& file = *fileValues_;
  const size_t n = file.Frequencies.size();
  const bool renormalise = !SameReference(file.Reference[0], zr[0]) ||
                           (file.Ports == 2 && !SameReference(file.Reference[1], zr[1]));
  Frequencies = file.Frequencies;
  if (file.Ports == 1) {
    std::vector<TComplex> s = file.Values[0];
    if (renormalise) {
      for (TComplex& v : s) v = RenormaliseOnePort(v, file.Reference[0], zr[0]);
    }
    S11.assign(n, TComplex{});
    S21.assign(n, TComplex{});
    S12.assign(n, TComplex{});
    S22.assign(n, TComplex{});
    const int target = file.Target;
    (target == 21 ? S21 : target == 12 ? S12 : target == 22 ? S22 : S11) = std::move(s);
  } else {
    S11 = file.Values[0];
    S21 = file.Values[1];
    S12 = file.Values[2];
    S22 = file.Values[3];
    if (renormalise) {
      for (size_t i = 0; i < n; ++i) RenormaliseTwoPort(S11[i], S21[i], S12[i], S22[i], file.Reference, zr);
    }
  }
  FrequenciesChanged();
  valuesReference_[0] = zr[0];
  valuesReference_[1] = zr[1];
  if (renormalise) {
    // Values far beyond any network can overflow on the way to the new reference.
    for (size_t i = 0; i < n; ++i) {
      if (!IsFinite(S11[i]) || !IsFinite(S21[i]) || !IsFinite(S12[i]) || !IsFinite(S22[i])) {
        LoadError = TFileReadContract::RefusalReason(
            TReadKind::Network, file.Path,
            ReasonWith("the values at %1 MHz cannot be moved to the reference impedance of %2 ohm",
                       {FloatToText(Frequencies[i]), FloatToText(zr[0])}));
        ClearValues();
        return false;
      }
    }
  }
  return true;
}

bool TFixtParam::MoveToReference(double zr) {
  if (!fileValues_ || (valuesReference_[0] == zr && valuesReference_[1] == zr)) return false;
  // A network whose values could not be moved before is moved again from the file's values.
  LoadError = {};
  const double both[2] = {zr, zr};
  FillFromFile(both);
  return true;
}

void TFixtParam::LoadOnePort(const std::string& fileName, int target) {
  if (target != 12 && target != 21 && target != 22) target = 11;
  ReadTouchstone(fileName, TFileKind::OnePort, target);
}

void TFixtParam::LoadTwoPort(const std::string& fileName) { ReadTouchstone(fileName, TFileKind::TwoPort, 0); }

void TFixtParam::LoadByExtension(const std::string& fileName) { LoadByExtension(fileName, 0.0, 0.0); }

void TFixtParam::LoadByExtension(const std::string& fileName, double reference0, double reference1) {
  // No impedance given (the plain call): the program's reference.
  const double reference[2] = {reference0, reference1};
  const bool given = reference0 > 0 && reference1 > 0;
  // The name ends in ".s1p" exactly when the extension of its last part is ".s1p".
  const bool onePort = EndsWithAsciiNoCase(fileName, ".s1p");
  // A version 2 file says how many ports it has; the name only decides for version 1.
  ReadTouchstone(fileName, onePort ? TFileKind::OnePort : TFileKind::TwoPort, kFileDecides, given ? reference : nullptr);
}

TReason NetworkLoadRefusal(const TFixtParam& network, const std::string& fileName) {
  if (!network.LoadError.empty()) return network.LoadError;
  if (fileName.empty() || network.GetCount() >= 2) return {};
  const std::string path = GetFixtureFilePath(fileName);
  if (network.GetCount() == 1) {
    return TFileReadContract::RefusalReason(TReadKind::Network, path,
                                            ReasonWith("it holds one frequency; a network needs at least two", {}));
  }
  return TFileReadContract::RefusalReason(TReadKind::Network, path, ReasonWith("it does not exist", {}));
}

// ---------------------------------------------------------------------------------------------
// Interpolation

bool TFixtParam::RisesStrictly() const {
  const size_t n = Frequencies.size();
  TSearchCache& c = search_;
  if (n > 0 && c.data == Frequencies.data() && c.size == n && c.first == Frequencies.front() &&
      c.last == Frequencies.back())
    return c.rising;
  bool rising = true;
  for (size_t i = 1; i < n && rising; ++i) rising = Frequencies[i - 1] < Frequencies[i];
  c.data = Frequencies.data();
  c.size = n;
  c.first = n > 0 ? Frequencies.front() : 0.0;
  c.last = n > 0 ? Frequencies.back() : 0.0;
  c.rising = rising;
  return rising;
}

int TFixtParam::FindSegment(double f) const {
  const size_t n = Frequencies.size();
  if (n < 2) return 0;
  // The walk: from the first segment on, step while the segment's upper end lies at or below
  // f and a later segment exists. On a strictly rising list that is the first upper end above
  // f among points 1 ... n - 2, which bisection finds; a NaN frequency stops the walk at once.
  size_t j;
  if (std::isnan(f)) {
    j = 1;
  } else if (RisesStrictly()) {
    const auto begin = Frequencies.begin() + 1;
    const auto end = Frequencies.begin() + static_cast<std::ptrdiff_t>(n - 1);
    j = static_cast<size_t>(std::upper_bound(begin, end, f) - Frequencies.begin());
  } else {
    j = 1;
    while (j < n - 1 && Frequencies[j] <= f) ++j;
  }
  return static_cast<int>(j - 1);
}

TSParams TFixtParam::InterpolateAt(double f) const {
  const size_t n = Frequencies.size();
  if (n < 2 || S11.size() != n || S21.size() != n || S12.size() != n || S22.size() != n) return {};
  const size_t k = static_cast<size_t>(FindSegment(f));
  const size_t j = k + 1;
  const double width = Frequencies[j] - Frequencies[k];
  // Two points at one frequency (a grid of zero span) have no slope to follow.
  const double t = width == 0.0 ? 0.0 : (f - Frequencies[k]) / width;
  TSParams out;
  out.S11 = InterpolatePolar(S11[k], S11[j], t);
  out.S21 = InterpolatePolar(S21[k], S21[j], t);
  out.S12 = InterpolatePolar(S12[k], S12[j], t);
  out.S22 = InterpolatePolar(S22[k], S22[j], t);
  return out;
}

void TFixtParam::InterpolateS11(const std::vector<double>& frequencies, std::vector<TComplex>& out) const {
  out.assign(frequencies.size(), TComplex{});
  const size_t n = Frequencies.size();
  if (n < 2 || S11.size() != n || S21.size() != n || S12.size() != n || S22.size() != n) return;
  TPolarStep step;
  size_t stepAt = n;  // no segment yet
  for (size_t i = 0; i < frequencies.size(); ++i) {
    const double f = frequencies[i];
    const size_t k = static_cast<size_t>(FindSegment(f));
    const size_t j = k + 1;
    if (k != stepAt) {
      step = TPolarStep(S11[k], S11[j]);
      stepAt = k;
    }
    const double width = Frequencies[j] - Frequencies[k];
    const double t = width == 0.0 ? 0.0 : (f - Frequencies[k]) / width;
    out[i] = step.At(t);
  }
}

void TFixtParam::Interpolate(TComplex& s11, TComplex& s21, TComplex& s22, TComplex& s12, double frequency) const {
  const TSParams s = InterpolateAt(frequency);
  s11 = s.S11;
  s21 = s.S21;
  s22 = s.S22;
  s12 = s.S12;
}
