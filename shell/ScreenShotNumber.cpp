/*
 * Picks the next free screen-shot number from the names already in the picture folder and builds
 * that shot's file name. TakenNames lists the folder, ChooseScreenShotNumber reads the numbers out
 * of those names, and ScreenShotName turns the chosen number back into a name, so a caller runs
 * them in that order.
 */
#include "shell/ScreenShotNumber.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/AsciiCase.h"
#include "base/EAbort.h"
#include "base/TranslationKey.h"
#include "model/Services.h"

namespace {

// This is the highest number handed out. NumberOf can still read 99999 from an existing name, and
// that marks the slot as taken.
constexpr int kLastNumber = 99998;

// The number in a name "scr?????.png" whose five characters are digits; -1 otherwise.
int NumberOf(const std::string& name) {
  // Twelve characters is exactly "scr", five digits and ".png". For example, "SCR00042.PNG" gives
  // 42.
  if (name.size() != 12 || !StartsWithAsciiNoCase(name, "scr") || !EndsWithAsciiNoCase(name, ".png"))
    return -1;
  int n = 0;
  for (int i = 3; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9')
      return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

std::optional<int> ChooseScreenShotNumber(const std::vector<std::string>& names) {
  // The table covers 0..99999, one past kLastNumber, so a name carrying 99999 also has a slot.
  std::vector<bool> used(kLastNumber + 2, false);
  int largest = -1;
  for (const std::string& name : names) {
    const int n = NumberOf(name);
    if (n < 0)
      continue;
    if (n <= kLastNumber + 1)
      used[n] = true;
    largest = std::max(largest, n);
  }
  // Names up to 00041 give 42. Once the largest number reaches 99998 or 99999, the lowest free
  // number in the table is taken instead.
  if (largest + 1 <= kLastNumber)
    return largest + 1;
  for (int n = 0; n <= kLastNumber; ++n)
    if (!used[n])
      return n;
  return std::nullopt;
}

std::string ScreenShotName(int number) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "scr%05d.png", number);
  return buffer;
}

std::vector<std::string> TakenNames(const std::string& folder) {
  static const char* const kUnlisted = TranslationKey(
      "The picture folder %1 cannot be listed (%2), so the next screen-shot name is not known; no screen shot was saved");
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a failing listing or step from throwing. The loop stops at the first
  // error, and the check below turns it into EAbort.
  std::filesystem::directory_iterator it(folder, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec)
    throw EAbort(FillIn(kUnlisted, {folder, ec.message()}), TranslateFormat(kUnlisted, {folder, FileErrorText(ec)}),
                 0);
  return names;
}
