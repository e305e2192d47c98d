/*
 * Translates between trace code numbers and their text forms: measurement mode names, and keywords
 * and short labels for conversions and data math. Mode names are read back by exact match, while
 * conversion and data-math text is read by case-ignoring keyword prefix, taking the first table
 * entry that matches. Unknown codes give an empty string and unknown text gives -1.
 */
#include "traces/TraceCodes.h"

#include "base/AsciiCase.h"

namespace tracecodes {

namespace {

struct TCodeKeyword {
  const char* Word;
  int Code;
};

// Search order for the FromText readers: the first keyword the text begins with wins, so
// "IMPEDANCE" reads as Impedance.
constexpr TCodeKeyword kConversionOrder[] = {{"IMP", Impedance}, {"ADM", Admittance}, {"INV", Inverse}, {"CONJ", Conjugate}};
// NORM selects Off, which has a keyword but no label.
constexpr TCodeKeyword kDataMathOrder[] = {{"NORM", Off}, {"DIV", Divide}, {"MULT", Multiply}, {"SUBT", Subtract}, {"ADD", Add}};

}  // namespace

bool BeginsWithKeyword(const std::string& text, const char* keyword) {
  return StartsWithAsciiNoCase(text, keyword);
}

std::string MeasModeName(int code) {
  switch (code) {
    case S11: return "S11";
    case AbsA: return "Abs A";
    case AbsB: return "Abs B";
    case Power: return "Power";
    case AbsR: return "Abs R";
    default: return std::string();
  }
}

// Exact, case-sensitive match against the names MeasModeName gives.
int MeasModeFromName(const std::string& name) {
  if (name == "S11") return S11;
  if (name == "Abs A") return AbsA;
  if (name == "Abs B") return AbsB;
  if (name == "Abs R") return AbsR;
  if (name == "Power") return Power;
  return -1;
}

bool IsMeasModeCode(int code) {
  return code == S11 || code == AbsA || code == AbsB || code == Power || code == AbsR;
}

std::string ConversionKeyword(int code) {
  switch (code) {
    case Impedance: return "IMP";
    case Admittance: return "ADM";
    case Inverse: return "INV";
    case Conjugate: return "CONJ";
    default: return std::string();
  }
}

std::string ConversionLabel(int code) {
  switch (code) {
    case Impedance: return "Zr";
    case Admittance: return "Yr";
    case Inverse: return "1/S";
    case Conjugate: return "Conj";
    default: return std::string();
  }
}

int ConversionFromText(const std::string& text) {
  for (const TCodeKeyword& k : kConversionOrder) {
    if (BeginsWithKeyword(text, k.Word)) return k.Code;
  }
  return -1;
}

std::string DataMathKeyword(int code) {
  switch (code) {
    case Divide: return "DIV";
    case Multiply: return "MULT";
    case Subtract: return "SUBT";
    case Add: return "ADD";
    case Off: return "NORM";
    default: return std::string();
  }
}

// Off and unknown codes have no label and give an empty string.
std::string DataMathLabel(int code) {
  switch (code) {
    case Divide: return "D/M";
    case Multiply: return "D*M";
    case Subtract: return "D-M";
    case Add: return "D+M";
    default: return std::string();
  }
}

int DataMathFromText(const std::string& text) {
  for (const TCodeKeyword& k : kDataMathOrder) {
    if (BeginsWithKeyword(text, k.Word)) return k.Code;
  }
  return -1;
}

}  // namespace tracecodes
