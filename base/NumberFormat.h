#pragma once
// Number lists read from free text, and numbers written as fixed-width text or by a
// format-float pattern. No locale is consulted.
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Number lists and number text

// Empties numbers, splits text into items and appends the value of each item in order, stopping
// at the first item that is not a number. Separators: blank, tab, CR, LF, '|', ';', '!', ':'.
// A single or double quote opens a quoted stretch up to the same quote character in which
// separators do not split; the quotes stay in the item, which then is not a number.
void ParseNumberList(std::string_view text, std::vector<double>& numbers);

// The value with nine decimals and a blank (or '-') in front, cut (not rounded) after `digits`
// significant places counted from the first integer digit (a value below 1 has no integer digit),
// never inside the integer part; then a blank and the unit when unit is not empty.
// digits = 5: 3.14159 -> " 3.1415", -12.5 -> "-12.500", 123456.7 -> " 123456".
std::string FormatNumberWithUnit(int digits, std::string_view unit, double value);

// The value formatted by a format-float pattern: '0' (digit always shown) and '#' (digit shown
// when significant), '.' the decimal point, ',' anywhere in the integer part for groups of three
// (written ','), an exponent "E+00", "E-0", "e+00" ...; up to three ';'-separated sections for
// positive, negative and zero values; other characters and quoted text are copied; an empty
// pattern gives the shortest text. Halves round
// away from zero on the value's shortest decimal text. Then a blank and the unit when unit is not
// empty. "####0.0#####": 2.5 -> "2.5", 1e-7 -> "0.0".
// A value shown as zero has no minus sign; NaN and infinities give "NAN", "INF" and "-INF". A
// magnitude of 1e15 or more under a section without an exponent is written in the shortest
// exponent form instead of its digits: the shortest digits that read back to the value, the
// point after the first, 'E' and the exponent without sign or leading zeros ("1E15",
// "-2.5E20"); the section's literal text stays around it. No locale is consulted.
std::string FormatFloatWithUnit(std::string_view pattern, std::string_view unit, double value);
// FormatFloatWithUnit without a unit: "###0.######": 2.5 -> "2.5"; "###0.0### ": 2 -> "2.0 ".
std::string FormatFloat(std::string_view pattern, double value);
