/*
 * Reads two kinds of firmware and sends them to the instrument over EZ-USB control transfers. The
 * DSP image is text with one byte per line: it comes from "blackfin.ldr" in the data root when any
 * entry of that name exists, else from a built-in resource, and goes out in chunks and then, for
 * the resource only, a start request. The 8051 image is a resource of hex records, downloaded at
 * each record's address while the CPU is held in reset and then released. Both share ForEachLine
 * for splitting lines.
 */
#include "instrument/Firmware.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "base/ResourceFile.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/UsbBackend.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The hex number of the digits at line[pos, pos + n); -1 when one is not a hex digit.
long HexField(std::string_view line, size_t pos, size_t n) {
  // Callers check the length first, so line[pos, pos + n) lies inside the line; n is at most 4
  // here, so v cannot overflow. For example, "3F" gives 3 x 16 + 15 = 63.
  long v = 0;
  for (size_t i = 0; i < n; ++i) {
    int d = HexDigit(line[pos + i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// A line as the user may see it in a message: at most 24 characters (ShownText).
std::string ShownLine(std::string_view line) { return "\"" + ShownText(line, 24) + "\""; }

// Calls fn(line number from 1, line) for every line; CR, LF and CR LF each end one line.
// Returns false as soon as fn does.
bool ForEachLine(std::string_view text, const std::function<bool(size_t, std::string_view)>& fn) {
  size_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    if (!fn(number, text.substr(pos, end - pos))) return false;
    // A CR directly followed by LF counts as one break, so "a\r\nb" gives "a" and "b", while
    // "a\r\rb" gives "a", an empty line and "b". A break at the very end adds no empty last line,
    // and empty text calls fn never.
    pos = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
  }
  return true;
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); });
}

std::string DataRootFile(const char* name) { return platform::Paths::dataRoot() + "/" + name; }

}  // namespace

std::optional<uint8_t> ParseFirmwareLine(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  std::string_view t = line.substr(b, e - b);
  // One or two hex digits after 0x or 0X, once blanks at both ends are trimmed: " 0x3F\t" gives 63
  // and "0x5" gives 5. Bare "0x" or three digits are refused.
  if (t.size() < 3 || t.size() > 4 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return std::nullopt;
  long v = HexField(t, 2, t.size() - 2);
  if (v < 0) return std::nullopt;
  return static_cast<uint8_t>(v);
}

TFirmwareImage ParseFirmwareText(std::string_view text, std::string_view source) {
  TFirmwareImage image;
  std::string where(source);
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    if (IsBlankLine(line)) return true;
    // The check comes before the parse, so the image holds at most kFirmwareMaxImageSize bytes,
    // and blank lines never count toward it.
    if (image.Bytes.size() >= kFirmwareMaxImageSize) {
      image.Error = "The firmware " + where + " holds more than " + IntToText(kFirmwareMaxImageSize) +
                    " bytes, more than the instrument's loader takes";
      return false;
    }
    std::optional<uint8_t> byte = ParseFirmwareLine(line);
    if (!byte) {
      image.Error = "The firmware " + where + " has no byte in line " + IntToText(static_cast<long long>(number)) +
                    ": " + ShownLine(line) + " (each line must be 0x and two hex digits)";
      return false;
    }
    image.Bytes.push_back(*byte);
    return true;
  });
  // A text of only blank lines parses without error, so emptiness has to be caught here.
  if (ok && image.Bytes.empty()) image.Error = "The firmware " + where + " is empty";
  // Every failure clears the bytes, so a caller sees either bytes or an error, never both.
  if (!image.Error.empty()) image.Bytes.clear();
  return image;
}

bool IsFirmwareStandIn(const std::vector<uint8_t>& image) {
  // True when the image begins with the bytes of kFirmwareStandInMark. An image shorter than the
  // mark never matches.
  return image.size() >= kFirmwareStandInMark.size() &&
         std::equal(kFirmwareStandInMark.begin(), kFirmwareStandInMark.end(), image.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

std::optional<THexRecord> ParseHexRecord(std::string_view line, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<THexRecord> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty() || line[0] != ':') return fail("a record must begin with ':'");
  // The nine characters are ':' plus two count digits, four address digits and two type digits.
  // For example, ":0300300002337A" gives count 3, address 0x0030, type 0 and data 02 33 7A.
  if (line.size() < 9) return fail("the record is too short");
  long count = HexField(line, 1, 2);
  long address = HexField(line, 3, 4);
  long type = HexField(line, 7, 2);
  if (count < 0 || address < 0 || type < 0) return fail("the record holds a character that is not a hex digit");
  if (static_cast<size_t>(count) > kHexRecordMaxData) {
    return fail("the record carries " + IntToText(count) + " data bytes, more than " + IntToText(kHexRecordMaxData));
  }
  // This check keeps every HexField call in the data loop inside the line. Characters after the
  // counted data bytes are not read.
  if (line.size() < 9 + 2 * static_cast<size_t>(count)) return fail("the record is shorter than its byte count");
  THexRecord r;
  r.Address = static_cast<uint16_t>(address);
  r.Type = static_cast<uint8_t>(type);
  for (long i = 0; i < count; ++i) {
    long b = HexField(line, 9 + 2 * static_cast<size_t>(i), 2);
    if (b < 0) return fail("the record holds a character that is not a hex digit");
    r.Data.push_back(static_cast<uint8_t>(b));
  }
  if (error) error->clear();
  return r;
}

TFirmwareResult LoadDspFirmware(platform::EzusbHandle control, const std::string& resourceName) {
  const std::string filePath = DataRootFile("blackfin.ldr");
  // Whatever sits under that name is meant to replace the built-in image; one that is no
  // regular file or is far larger than any image is refused (and never waited on), not
  // silently swapped for the built-in one.
  struct stat st {};
  // lstat does not follow a link, so any entry under the name switches the source to the file, and
  // the read below then accepts or refuses it.
  const bool fromFile = ::lstat(filePath.c_str(), &st) == 0;
  TFirmwareImage image;
  if (fromFile) {
    std::string text;
    const platform::FileResult read = platform::AtomicFile::read(filePath, text, kFirmwareMaxFileBytes);
    if (!read) return TFirmwareResult::Failure("The firmware file is not used: " + read.message);
    // The path goes into the messages in quotes, so an error names which source failed.
    image = ParseFirmwareText(text, "\"" + filePath + "\"");
  } else {
    TResourceFile resource(resourceName);
    image = ParseFirmwareText(resource.Bytes(), "\"" + resourceName + "\"");
  }
  if (!image.Error.empty()) return TFirmwareResult::Failure(image.Error);

  // An image that begins with the mark is still accepted while the emulator is the back end.
  if (IsFirmwareStandIn(image.Bytes) && !platform::UsbBackend::get().isEmulator()) {
    return TFirmwareResult::Failure(
        "The built-in firmware is only a stand-in for the demonstration and is never sent to an instrument: "
        "put the instrument's \"blackfin.ldr\" into " + platform::Paths::dataRoot());
  }

  const size_t total = image.Bytes.size();
  // Each chunk carries its byte offset as value and its length as index. With a chunk size of 64,
  // a 150-byte image would go out as 64, 64 and 22 bytes at offsets 0, 64 and 128.
  for (size_t offset = 0; offset < total; offset += kFirmwareChunkSize) {
    size_t chunk = std::min(kFirmwareChunkSize, total - offset);
    platform::UsbResult r = platform::EzusbVendorTransfer(
        control, kFirmwareChunkRequest, static_cast<uint16_t>(offset), static_cast<uint16_t>(chunk),
        image.Bytes.data() + offset, platform::kEzusbHostToDevice, static_cast<uint16_t>(chunk));
    if (!r.ok()) {
      return TFirmwareResult::Failure("The instrument refused the firmware at byte " +
                                      IntToText(static_cast<long long>(offset)) +
                                      (r.error.empty() ? std::string() : ": " + r.error));
    }
  }
  // An image from the file gets no start request: the emulator counts such an image as loaded when
  // the handle that took the chunks is closed.
  if (fromFile) return TFirmwareResult::Success();
  platform::UsbResult start =
      platform::EzusbVendorTransfer(control, kFirmwareStartRequest, 0, 0, nullptr, platform::kEzusbHostToDevice, 0);
  if (!start.ok()) {
    return TFirmwareResult::Failure("The instrument did not start its firmware" +
                                    (start.error.empty() ? std::string() : ": " + start.error));
  }
  return TFirmwareResult::Success();
}

TFirmwareResult LoadEzFirmware(platform::EzusbHandle control, const std::string& resourceName) {
  TResourceFile resource(resourceName);
  std::vector<THexRecord> records;
  std::string error;
  ForEachLine(resource.Bytes(), [&](size_t number, std::string_view line) {
    // Empty lines come from double line breaks, for example CR CR, and are skipped.
    if (line.empty()) return true;  // the run of line breaks between lines
    // Parsing stops here without an error, and the records gathered so far are downloaded.
    if (line.size() < 8) return false;  // a short line is the end of the image
    std::string why;
    std::optional<THexRecord> r = ParseHexRecord(line, &why);
    if (!r) {
      error = "The 8051 firmware \"" + resourceName + "\" is damaged in line " +
              IntToText(static_cast<long long>(number)) + ": " + why;
      return false;
    }
    records.push_back(std::move(*r));
    return true;
  });
  if (!error.empty()) return TFirmwareResult::Failure(error);
  size_t bytes = 0;
  for (const THexRecord& r : records) bytes += r.Data.size();
  // Records whose data adds up to nothing leave nothing to download, so this counts as failure.
  if (bytes == 0) return TFirmwareResult::Failure("The 8051 firmware \"" + resourceName + "\" holds no data");

  // Writing 1 to CPUCS holds the 8051 in reset, so that code can be written while it does not run;
  // writing 0 after every record lets it run.
  if (!platform::EzusbWriteCpucs(control, 1)) return TFirmwareResult::Failure("The 8051 could not be held in reset");
  for (const THexRecord& r : records) {
    // Each record goes to its own address whatever its type; a record with no data is downloaded
    // with length 0.
    if (!platform::EzusbAnchorDownload(control, r.Data.data(), r.Data.size(), r.Address)) {
      return TFirmwareResult::Failure("The 8051 refused its firmware at address " + IntToText(r.Address));
    }
  }
  if (!platform::EzusbWriteCpucs(control, 0)) return TFirmwareResult::Failure("The 8051 could not be started");
  return TFirmwareResult::Success();
}
