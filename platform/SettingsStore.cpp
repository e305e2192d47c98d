#include "platform/SettingsStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/Paths.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// True when anything (file, folder, ...) sits at path, even a link to nothing.
bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Why bytes are no settings text this store reads, or null. Read anyway they would give the
// defaults without a word, and a write would add 8-bit LF lines to a file of another form.
const char* NotSettingsText(std::string_view bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    return "it is UTF-16 text; only ASCII or UTF-8 text can be read";
  }
  // Without its mark UTF-16 shows as a zero byte in every other place of the file's head (at
  // least one character in four ASCII, the other place zero at most once in sixteen).
  const size_t n = std::min<size_t>(bytes.size(), 1024);
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\0') ++zeros[i % 2];
  }
  const size_t pairs = n / 2;
  const auto fits = [pairs](size_t many, size_t few) { return 4 * many >= pairs && 16 * few <= pairs; };
  if (n >= 4 && (fits(zeros[0], zeros[1]) || fits(zeros[1], zeros[0]))) {
    return "it is UTF-16 text without its byte-order mark";
  }
  // A zero byte only makes its line no entry; any other control character but the blanks and
  // the line ends is no text.
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return "it is not a text file";
  }
  if (bytes.find('\r') != std::string_view::npos && bytes.find('\n') == std::string_view::npos) {
    return "its lines end with CR alone; only LF or CR LF can end a line";
  }
  return nullptr;
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(Paths::configFile()) {}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) { reload(); }

bool SettingsStore::isValidKey(std::string_view key) {
  if (key.empty() || IsBlank(key.front()) || IsBlank(key.back())) return false;
  if (key.front() == '#' || key.front() == ';') return false;
  return key.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

std::vector<SettingsStore::Line> SettingsStore::parse(std::string_view bytes) {
  std::vector<Line> lines;
  // Every leading mark goes: a rewrite keeps none, so a second one left here would turn into
  // the first at the next write and change what the first line means.
  while (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    Line line;
    line.text.assign(bytes.substr(pos, end - pos));
    pos = end + 1;

    std::string_view content = line.text;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    if (content.find('\0') == std::string_view::npos) {
      std::string_view lead = Trim(content);
      size_t eq = content.find('=');
      if (!lead.empty() && lead.front() != '#' && lead.front() != ';' && eq != std::string_view::npos) {
        std::string_view key = Trim(content.substr(0, eq));
        if (isValidKey(key)) {
          line.key.assign(key);
          line.valueStart = eq + 1;
          line.valueEnd = content.size();
        }
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string SettingsStore::serialise(const std::vector<Line>& lines) {
  size_t size = 0;
  for (const Line& l : lines) size += l.text.size() + 1;
  std::string out;
  out.reserve(size);
  for (const Line& l : lines) {
    out += l.text;
    out += '\n';
  }
  return out;
}

long SettingsStore::find(const std::vector<Line>& lines, std::string_view key) {
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].key.empty() && EqualsNoCase(lines[i].key, key)) return static_cast<long>(i);
  }
  return -1;
}

// The cause alone of a failed operation on path ("<what> "<path>": <cause>"), so that it can be
// said as part of another text: a refusal of the file, a write it stopped.
FileResult CauseOf(const FileResult& r, const std::string& path) {
  FileResult cause = r;
  const std::string named = "\"" + path + "\": ";
  if (const size_t at = cause.message.find(named); at != std::string::npos) cause.message.erase(0, at + named.size());
  const std::string blank = "\"%1\": ";
  if (const size_t at = cause.pattern.find(blank); at != std::string::npos) cause.pattern.erase(0, at + blank.size());
  return cause;
}

FileResult SettingsStore::readFile(std::string& bytes, FileResult* cause) const {
  FileResult r = AtomicFile::read(path_, bytes, kMaxBytes);
  if (const char* why = r ? NotSettingsText(bytes) : nullptr) {
    bytes.clear();
    r = FileResult{false, "Cannot read file \"" + path_ + "\": " + why, std::string("Cannot read file \"%1\": ") + why, {path_}, 0};
  }
  if (r || !SomethingAt(path_)) return r;
  const FileResult why = CauseOf(r, path_);
  if (cause != nullptr) *cause = why;
  r.message = "The settings file \"" + path_ + "\" is refused: " + why.message +
              "; the program goes on with its default settings and leaves the file as it is";
  r.pattern = "The settings file \"%1\" is refused: " + why.pattern +
              "; the program goes on with its default settings and leaves the file as it is";
  return r;
}

FileResult SettingsStore::reload() {
  lines_.clear();
  std::string bytes;
  notReadCause_ = FileResult{};
  loaded_ = readFile(bytes, &notReadCause_);
  if (!loaded_) return SomethingAt(path_) ? loaded_ : (loaded_ = FileResult{});
  lines_ = parse(bytes);
  return loaded_;
}

bool SettingsStore::contains(std::string_view key) const { return find(lines_, key) >= 0; }

std::string SettingsStore::readString(std::string_view key, std::string_view defaultValue) const {
  long i = find(lines_, key);
  if (i < 0) return std::string(defaultValue);
  const Line& l = lines_[static_cast<size_t>(i)];
  return l.text.substr(l.valueStart, l.valueEnd - l.valueStart);
}

int SettingsStore::readInteger(std::string_view key, int defaultValue) const {
  long i = find(lines_, key);
  if (i < 0) return defaultValue;
  const Line& l = lines_[static_cast<size_t>(i)];
  std::string_view text = Trim(std::string_view(l.text).substr(l.valueStart, l.valueEnd - l.valueStart));
  // from_chars takes a '-' but no '+'; a sign must be followed by a digit.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return defaultValue;
  }
  int value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty()) return defaultValue;
  return value;
}

FileResult SettingsStore::change(std::string_view key, const std::string* value) {
  if (!isValidKey(key)) {
    return FileResult{false, "Cannot write setting \"" + std::string(key) + "\" to \"" + path_ + "\": invalid key", {}, {}, 0};
  }
  std::vector<Line> lines;
  std::string bytes;
  // Taken before the read: a change another program makes after it is seen by the writer,
  // which then leaves the file as it is.
  const FileStamp read = AtomicFile::stamp(path_);
  FileResult cause;
  FileResult r = readFile(bytes, &cause);
  if (r) {
    lines = parse(bytes);
  } else if (SomethingAt(path_)) {
    // There but unreadable: kept rather than lose what it holds, and said as the write it stops.
    return FileResult{false, "Cannot write file \"" + path_ + "\": " + cause.message,
                      "Cannot write file \"%1\": " + cause.pattern, cause.values, cause.error};
  }
  // The file is written back as it was but for the one key: its mark stays, a rewritten line
  // keeps its own line end and a new one takes the file's (that of its first line).
  const bool marked = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const size_t firstEnd = bytes.find('\n');
  const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r';

  if (value) {
    Line line;
    line.key.assign(key);
    line.text = line.key + "=" + *value;
    line.valueStart = line.key.size() + 1;
    line.valueEnd = line.text.size();
    long i = find(lines, key);
    const std::string& old = i >= 0 ? lines[static_cast<size_t>(i)].text : std::string();
    if (i >= 0 ? (!old.empty() && old.back() == '\r') : crlf) line.text += '\r';
    if (i >= 0) {
      lines[static_cast<size_t>(i)] = std::move(line);
    } else {
      lines.push_back(std::move(line));
    }
  } else {
    std::vector<Line> kept;
    kept.reserve(lines.size());
    for (Line& l : lines) {
      if (l.key.empty() || !EqualsNoCase(l.key, key)) kept.push_back(std::move(l));
    }
    if (kept.size() == lines.size()) {
      lines_ = std::move(kept);
      return {};
    }
    lines = std::move(kept);
  }

  const AtomicFile::Unchanged unchanged(path_, read);
  r = AtomicFile::write(path_, (marked ? "\xEF\xBB\xBF" : "") + serialise(lines));
  if (r) lines_ = std::move(lines);
  return r;
}

FileResult SettingsStore::writeString(std::string_view key, std::string_view value) {
  std::string clean(value);
  for (char& c : clean) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return change(key, &clean);
}

FileResult SettingsStore::writeInteger(std::string_view key, int value) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  return change(key, &text);
}

FileResult SettingsStore::remove(std::string_view key) {
  if (!isValidKey(key)) {
    return FileResult{false, "Cannot remove setting \"" + std::string(key) + "\" from \"" + path_ + "\": invalid key", {}, {}, 0};
  }
  return change(key, nullptr);
}

}  // namespace platform
