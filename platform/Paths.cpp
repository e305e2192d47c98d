#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "SourceTree.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The value of an environment variable, empty when unset.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// XDG variables count only when they hold an absolute path; a relative one is ignored.
std::string XdgEnv(const char* name) {
  std::string v = Env(name);
  return (!v.empty() && v.front() == '/') ? v : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder an environment's name leads to, spelled without "." and "..": the system goes up
// from where a link leads, so the part before a ".." is met by its real path (where it exists),
// while every other part keeps the spelling the user gave, links included. Tidying by the letters
// alone would make "x/link/.." another folder than the one the program's files go to, and the
// file browser, which tidies the names it shows, would open that other folder.
std::string FolderAsTheSystemTakesIt(const std::string& name) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(name, ec);
  if (ec) return name;
  fs::path out = "/";
  for (const fs::path& part : absolute.relative_path()) {
    const std::string p = part.string();
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      fs::path real = fs::canonical(out, ec);
      if (!ec) out = real;
      out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out.string();
}

std::string HomeFolder() {
  std::string home = XdgEnv("HOME");
  if (!home.empty()) return WithoutTrailingSlashes(FolderAsTheSystemTakesIt(home));
  // No usable $HOME: ask the user database.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(found->pw_dir);
  }
  return "/tmp";
}

// Creates the folder and its parents when missing. Failures are left for the first file
// operation in there to report, with the file's name.
void MakeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

std::string UidText() {
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<unsigned long>(::geteuid()));
  return std::string(buf.data(), res.ptr);
}

// mkdir with mode 0700, then checks that the folder is a real folder (not a link) owned by us
// and closes it to others. False when someone else's folder or a link sits there.
bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// A relative path below a root: not empty, not absolute, no "." or ".." parts, no NUL.
bool IsSafeRelative(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view part = rel.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string Join(const std::string& folder, std::string_view name) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

}  // namespace

std::string Paths::dataRoot() {
  std::string root = Env("TERVAN_HOME");
  if (!root.empty()) {
    root = WithoutTrailingSlashes(FolderAsTheSystemTakesIt(root));
  } else if (std::string xdg = XdgEnv("XDG_DATA_HOME"); !xdg.empty()) {
    root = Join(WithoutTrailingSlashes(FolderAsTheSystemTakesIt(xdg)), "tervan");
  } else {
    root = Join(HomeFolder(), ".local/share/tervan");
  }
  MakeFolders(root);
  return root;
}

std::string Paths::folder(std::string_view name) {
  std::string path = WithoutTrailingSlashes(Join(dataRoot(), name));
  MakeFolders(path);
  return path;
}

std::string Paths::configFile() {
  std::string base = XdgEnv("XDG_CONFIG_HOME");
  base = base.empty() ? Join(HomeFolder(), ".config") : WithoutTrailingSlashes(base);
  std::string folder = Join(base, "tervan");
  MakeFolders(folder);
  return folder + "/tervan.ini";
}

std::string Paths::runtimeFolder() {
  std::string xdg = XdgEnv("XDG_RUNTIME_DIR");
  if (!xdg.empty()) {
    std::string path = Join(WithoutTrailingSlashes(xdg), "tervan");
    if (MakePrivateFolder(path)) return path;
  }
  std::string path = "/tmp/tervan-" + UidText();
  if (MakePrivateFolder(path)) return path;
  return {};
}

std::string Paths::shippedFolder() {
  std::string share = Env("TERVAN_SHARE_DIR");
  if (!share.empty()) return WithoutTrailingSlashes(share);
  std::string exeFolder = ExecutableFolder();
  if (!exeFolder.empty()) {
    std::string installed = fs::path(exeFolder + "/../share/tervan").lexically_normal().string();
    installed = WithoutTrailingSlashes(installed);
    if (IsFolder(installed)) return installed;
  }
#ifdef TERVAN_SHIPPED_SOURCE_DIR
  return TERVAN_SHIPPED_SOURCE_DIR;
#else
  return {};
#endif
}

std::string Paths::shippedFile(std::string_view relative) {
  if (!IsSafeRelative(relative)) return {};
  std::string rel(relative);
  std::string target = Join(dataRoot(), rel);
  if (AtomicFile::exists(target)) return target;

  std::string shipped = shippedFolder();
  if (shipped.empty()) return {};
  std::string source = shipped + "/" + rel;
  std::string bytes;
  if (!AtomicFile::read(source, bytes, kMaxShippedBytes)) return {};
  MakeFolders(fs::path(target).parent_path().string());
  if (!AtomicFile::write(target, bytes)) return source;  // still readable where it was shipped
  return target;
}

std::string Paths::storedName(std::string_view name, std::string_view kindFolder) {
  const size_t cut = name.find_last_of("/\\");
  const std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (base.empty() || base == "." || base == ".." || base.size() > NAME_MAX ||
      base.find('\0') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return {};
  return Join(folder(kindFolder), base);
}

namespace {

// Why a part of a client's name, or what a link on its way leads to, is the program's own; null
// when it is the client's.
const char* ReservedPart(std::string_view part) {
  // The program's temporary files, and nothing of a client's, carry this prefix: the start
  // sweeps files of that form, and a writer's file in the making must not be read, copied over
  // or deleted by a name a client gives.
  if (part.substr(0, AtomicFile::kTemporaryPrefix.size()) == AtomicFile::kTemporaryPrefix)
    return "a part of the name begins with .tervan-tmp-, which is kept for the program's temporary files";
  // Deleting or replacing the lock would let a second copy count itself the only one.
  if (part == Paths::kDataFolderLockName) return "the name .tervan-lock is kept for the program's folder lock";
  return nullptr;
}

// The reasons a name is refused for that callers tell apart (leadsOutside).
constexpr const char* kOutsideTheDataRoot = "it lies outside the data folder";
constexpr const char* kLoop = "a link in a loop of links, or more links than the system follows";
constexpr const char* kAbsolute = "the name is an absolute path";
constexpr const char* kDrive = "the name has a drive prefix";
constexpr const char* kUpPart = "the name has a \"..\" part";
constexpr const char* kLeadsOutside = "the path leads outside the data root";
constexpr const char* kEndsInSeparator = "it ends in a folder separator";

}  // namespace

bool Paths::leadsOutside(std::string_view reason) {
  return reason == kAbsolute || reason == kDrive || reason == kUpPart || reason == kLeadsOutside ||
         reason == kOutsideTheDataRoot;
}

std::string Paths::clientPath(std::string_view name, std::string_view kindFolder, std::string* reason,
                              bool linksConfined) {
  auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return std::string();
  };
  if (name.empty()) return refuse("the name is empty");
  if (name.size() > 4096) return refuse("the name is longer than 4096 bytes");
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return refuse("the name holds a control character");
  }
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.front() == '/') return refuse(kAbsolute);
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    return refuse(kDrive);
  // "x/" and "x/." need x to be a folder, so they name no file; the parts below drop the empty
  // part and the ".", which would leave the name of the file "x" (or, with an ending added,
  // "x.cbl") in their place.
  if (text.back() == '/' || (text.size() >= 2 && text.compare(text.size() - 2, 2, "/.") == 0))
    return refuse(kEndsInSeparator);

  std::vector<std::string_view> parts;
  const std::string_view view(text);
  size_t start = 0;
  while (start <= view.size()) {
    size_t end = view.find('/', start);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view part = view.substr(start, end - start);
    if (part == "..") return refuse(kUpPart);
    if (part.size() > NAME_MAX) return refuse("a part of the name is longer than 255 bytes");
    if (const char* why = ReservedPart(part)) return refuse(why);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return refuse("the name names no file");

  const std::string root = dataRoot();
  std::string base = root;
  if (parts.size() == 1 && !kindFolder.empty()) {
    base = WithoutTrailingSlashes(Join(root, kindFolder));
    MakeFolders(base);
  }
  std::string path = base;
  for (const std::string_view part : parts) path = Join(path, part);
  if (!linksConfined) return path;

  // Walks from the canonical root along the parts below it, following each link on the way:
  // every link must resolve (a writer would otherwise create its missing target, out of sight)
  // and stay inside the root. Parts past the first missing one are plain names.
  char* resolvedRoot = ::realpath(root.c_str(), nullptr);
  if (resolvedRoot == nullptr) return refuse("the data root cannot be reached");
  const std::string canonicalRoot(resolvedRoot);
  std::free(resolvedRoot);
  const std::string inside = canonicalRoot == "/" ? "/" : canonicalRoot + "/";
  std::string current = canonicalRoot;
  const std::string_view below = std::string_view(path).substr(root == "/" ? 1 : root.size() + 1);
  bool missing = false;
  size_t from = 0;
  while (!missing && from <= below.size()) {
    size_t to = below.find('/', from);
    if (to == std::string_view::npos) to = below.size();
    const std::string next = Join(current, below.substr(from, to - from));
    from = to + 1;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      missing = true;  // the rest cannot be links
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    char* target = ::realpath(next.c_str(), nullptr);
    if (target == nullptr && errno == ELOOP) {
      // A loop of links leads to no file, inside the root or out, so the name is no fault of
      // its own: whoever opens it meets the loop and says so as every reader does.
      missing = true;
      continue;
    }
    if (target == nullptr) return refuse("a link on the way leads nowhere");
    current = target;
    std::free(target);
    // A link is no way round the program's own names.
    if (const char* why = ReservedPart(std::string_view(current).substr(current.rfind('/') + 1))) return refuse(why);
    if (current != canonicalRoot && current.compare(0, inside.size(), inside) != 0)
      return refuse(kLeadsOutside);
  }
  // A name that ends on the root itself (through a link) names no file below it.
  if (!missing && current == canonicalRoot) return refuse(kLeadsOutside);
  return path;
}

std::string Paths::belowDataRoot(const std::string& path, std::string* why) {
  namespace fs = std::filesystem;
  const fs::path given(path);
  if (!given.is_absolute()) return std::string();
  // The data folder as the system finds it: the walk below takes each link and ".." as the
  // system does, so it meets the folder by its real path however either is spelled.
  const auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return std::string();
  };
  std::error_code ec;
  const fs::path root = fs::canonical(dataRoot(), ec);
  if (ec) return refuse("the data root cannot be reached");
  // The walk stops following links inside the data folder; the system counts them all.
  if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
    std::free(real);
  } else if (errno == ELOOP) {
    return refuse(kLoop);
  }
  const auto inside = [&](const fs::path& at) -> std::optional<fs::path> {
    const fs::path below = at.lexically_relative(root);
    if (!below.empty() && *below.begin() != "..") return below;
    return std::nullopt;
  };
  // The parts still to walk. A ".." goes up from where the links on the way led, as the system
  // takes it, not from the folder the name spells; a ".", an empty part (a trailing slash) and a
  // ".." each need the part before them to be a folder the system can enter. While a ".." is
  // ahead, the walk goes on through links, also inside the data folder; a "." or an empty part
  // only asks that the part before it be a folder, which needs no link taken.
  struct Part {
    fs::path name;
    bool strict = false;
  };
  const auto part = [](const fs::path& name) { return Part{name, name.empty() || name == "." || name == ".."}; };
  std::deque<Part> ahead;
  for (const fs::path& name : given.relative_path()) ahead.push_back(part(name));
  const auto upAhead = [&] {
    return std::any_of(ahead.begin(), ahead.end(), [](const Part& p) { return p.name == ".."; });
  };
  constexpr const char* kNoFolder = "a part of the name taken as a folder is no folder";
  // Holds no link: each part was looked at before it was taken.
  fs::path at = given.root_path();
  // Links followed on the way (a loop of links never reaches the data folder).
  int hops = 0;
  for (;;) {
    if (!upAhead()) {
      if (const std::optional<fs::path> below = inside(at)) {
        // The rest keeps its spelling, the user's links in it too; each "." or empty part is
        // looked at where the system meets it, through the links before it.
        fs::path spelled = at;
        fs::path rest = *below;
        for (const Part& p : ahead) {
          if (p.strict && !fs::is_directory(spelled, ec)) return refuse(kNoFolder);
          if (!p.strict) spelled /= p.name;
          rest /= p.name;
        }
        rest = rest.lexically_normal();
        return rest == "." || rest.empty() ? refuse("the name names the data folder itself") : rest.string();
      }
    }
    if (ahead.empty()) return refuse(kOutsideTheDataRoot);
    const Part taken = ahead.front();
    ahead.pop_front();
    if (taken.name.empty() || taken.name == ".") continue;
    if (taken.name == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / taken.name;
    if (!fs::is_symlink(next, ec)) {
      // The system enters, or goes up out of, only a folder: a ".", "" or ".." after a part
      // that is missing or a file leads to no file at all.
      // Outside the data folder, a folder this computer lacks is one of the computer the name
      // was written on: the name lies outside, as it did there.
      if (!ahead.empty() && ahead.front().strict && !fs::is_directory(next, ec)) {
        return refuse(inside(at) ? kNoFolder : kOutsideTheDataRoot);
      }
      at = next;
      continue;
    }
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) return refuse("a link on the way cannot be read");
    if (++hops > 40) return refuse(kLoop);
    // The target in the link's place: from the top for an absolute one, else from the link's folder.
    if (target.is_absolute()) at = target.root_path();
    const fs::path onward = target.relative_path();
    std::vector<Part> parts;
    for (const fs::path& name : onward) parts.push_back(part(name));
    ahead.insert(ahead.begin(), parts.begin(), parts.end());
  }
}

std::vector<std::string> Paths::shippedNames(std::string_view relativeFolder) {
  std::vector<std::string> names;
  std::string shipped = shippedFolder();
  if (shipped.empty()) return names;
  std::string folder = shipped;
  if (!relativeFolder.empty()) {
    if (!IsSafeRelative(relativeFolder)) return names;
    folder += "/" + std::string(relativeFolder);
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
