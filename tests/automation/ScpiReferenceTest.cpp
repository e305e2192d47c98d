// The command reference against the node table, and every header the automation docs show
// against the running program: a member the reference does not name, or a header the docs show
// that the server does not know (-113), fails here, so neither can drift from the code.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramRig.h"
#include "SourceTree.h"
#include "automation/NodeTable.h"
#include "base/AsciiCase.h"

using automation::FindNode;
using automation::MemberKind;
using automation::MemberRow;
using automation::NodeRow;
using automation::NodeTable;
using automation::ScpiTestClient;
using automation::ShortForm;
using automation::TScpiServer;
using automation::ValueType;

namespace {

constexpr const char* kGuide = "docs/automation.md";
constexpr const char* kReference = "docs/scpi-reference.md";
// The section of the reference whose headers the program must refuse with -113.
constexpr const char* kAbsentSection = "## Headers that do not exist";

std::string ReadDoc(const char* relative) {
  std::ifstream in(std::string(TERVAN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One header as a document shows it: where, the text as written (placeholders and all) and
// the header to resolve (placeholders dropped, one alternative of each "A|B" mnemonic).
struct TShown {
  std::string Where;
  std::string Written;
  std::string Header;
  bool Absent = false;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A mnemonic: a letter, then letters, digits and '_' (SET_, UPDate_).
bool IsMnemonic(std::string_view m) {
  if (m.empty() || !IsLetter(m[0])) return false;
  for (char c : m) {
    if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
  }
  return true;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == separator) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The headers a command of a code span may be: "<header>[ parameters]". A header counts when
// it has a ':' (a leading one too: ":ABOR") or a '?' or is a common command; suffix placeholders (<Ch>) are dropped, the
// optional part of SYSTem:ERRor[:NEXT]? is kept, and "PMC|DEEM" gives one header each.
std::vector<std::string> HeadersOf(std::string command) {
  while (!command.empty() && command.front() == ' ') command.erase(0, 1);
  const std::string written = command.substr(0, command.find(' '));
  std::string h;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '<') {
      const size_t close = written.find('>', i);
      if (close == std::string::npos) return {};
      i = close;
    } else if (written[i] != '[' && written[i] != ']') {
      h += written[i];
    }
  }
  if (h.empty()) return {};
  const bool query = h.back() == '?';
  if (query) h.pop_back();
  if (h.size() > 1 && h[0] == '*') {
    return IsMnemonic(h.substr(1)) ? std::vector<std::string>{h + (query ? "?" : "")} : std::vector<std::string>{};
  }
  const bool absolute = h[0] == ':';
  if (absolute) h.erase(0, 1);
  if (h.find(':') == std::string::npos && !query && !absolute) return {};
  std::vector<std::string> out{absolute ? ":" : ""};
  for (size_t k = 0; const std::string& part : Split(h, ':')) {
    std::vector<std::string> next;
    for (const std::string& alternative : Split(part, '|')) {
      if (!IsMnemonic(alternative)) return {};
      for (const std::string& head : out) next.push_back(head + (k == 0 ? "" : ":") + alternative);
    }
    out = std::move(next);
    ++k;
  }
  for (std::string& header : out) header += query ? "?" : "";
  return out;
}

// Every header the document shows in a code span (`...`, which may run over a line break), a
// span of several commands split at ';' outside quotes. absentFrom: the heading of a section
// whose table lists, in its first column, headers that are to be refused.
std::vector<TShown> ShownHeaders(const char* relative, const char* absentFrom = nullptr) {
  const std::string text = ReadDoc(relative);
  std::vector<TShown> out;
  int number = 1;            // the line at position at
  size_t lineStart = 0;      // where that line begins
  bool absent = false;       // within the section absentFrom names
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') {
      ++number;
      lineStart = at + 1;
      const std::string_view line = std::string_view(text).substr(lineStart, text.find('\n', lineStart) - lineStart);
      if (line.rfind("## ", 0) == 0) absent = absentFrom != nullptr && line.rfind(absentFrom, 0) == 0;
      continue;
    }
    if (text[at] != '`') continue;
    const size_t close = text.find('`', at + 1);
    if (close == std::string::npos) break;
    std::string span;
    for (size_t k = at + 1; k < close; ++k) {
      if (text[k] != '\n') {
        span += text[k];
      } else if (span.empty() || span.back() != ' ') {
        span += ' ';
      }
    }
    while (true) {
      const size_t twice = span.find("  ");
      if (twice == std::string::npos) break;
      span.erase(twice, 1);
    }
    // In the refused section's table, the spans of a row's first cell.
    const bool tableRow = text.compare(lineStart, 2, "| ") == 0;
    const bool refused = absent && tableRow && at < text.find('|', lineStart + 1);
    std::vector<std::string> commands(1);
    bool quoted = false;
    for (char c : span) {
      if (c == '"') quoted = !quoted;
      if (c == ';' && !quoted) {
        commands.emplace_back();
      } else {
        commands.back() += c;
      }
    }
    for (const std::string& command : commands) {
      for (const std::string& header : HeadersOf(command)) {
        out.push_back({std::string(relative) + ":" + std::to_string(number), span, header, refused});
      }
    }
    for (size_t k = at + 1; k < close; ++k) {
      if (text[k] == '\n') {
        ++number;
        lineStart = k + 1;
      }
    }
    at = close;
  }
  return out;
}

std::string LongForm(const char* name) {
  std::string s = UpperAscii(name);
  if (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

// The member of a row a mnemonic names, as the server's binder finds it: the whole mnemonic
// first, then with a trailing number taken as the suffix; a child getter where more follows.
const MemberRow* Match(const NodeRow& row, const std::string& mnemonic, bool more) {
  const auto find = [&](const std::string& upper) -> const MemberRow* {
    const MemberRow* first = nullptr;
    for (const MemberRow& m : row.Members) {
      if (upper != ShortForm(m.Name) && upper != LongForm(m.Name)) continue;
      if ((m.Kind == MemberKind::Child) == more) return &m;
      if (first == nullptr) first = &m;
    }
    return first;
  };
  const std::string upper = UpperAscii(mnemonic);
  if (const MemberRow* m = find(upper)) return m;
  size_t cut = upper.size();
  while (cut > 0 && IsDigit(upper[cut - 1])) --cut;
  return cut == upper.size() || cut == 0 ? nullptr : find(upper.substr(0, cut));
}

// What a header names in the table, walked from a row: the member at its end, or the node
// (a path to a node names no command); nothing when a mnemonic names nothing.
struct TNamed {
  const NodeRow* Row = nullptr;
  const MemberRow* Member = nullptr;
};
std::optional<TNamed> Walk(const NodeRow& from, const std::vector<std::string>& path) {
  const NodeRow* row = &from;
  for (size_t i = 0; i < path.size(); ++i) {
    const bool more = i + 1 < path.size();
    const MemberRow* m = Match(*row, path[i], more);
    if (m == nullptr) return std::nullopt;
    if (m->Kind == MemberKind::Child) {
      row = FindNode(m->Child);
      if (row == nullptr) return std::nullopt;
      if (!more) return TNamed{row, nullptr};
      continue;
    }
    if (more) return std::nullopt;
    return TNamed{row, m};
  }
  return TNamed{row, nullptr};
}

// The header path of a node from the root, suffixes left to their default.
std::string PathOf(const NodeRow& row) {
  if (row.Parent == nullptr || std::string_view(row.Interface) == "ISCPI") return "";
  const NodeRow* parent = FindNode(row.Parent);
  return (parent != nullptr ? PathOf(*parent) : std::string("?")) + ShortForm(row.Getter) + ":";
}

struct TResolved {
  enum Kind { Unknown, Common, SystemError, Member, Node } What = Unknown;
  TNamed Named;
  std::string Send;       // the header as the server is to get it
  bool Relative = false;  // found below a node, not from the root
};

// A header the docs show: from the root when it begins with ':' or its first mnemonic is one of
// the root's (or the application object's), else below whichever node it continues (the docs
// name members of a node by their last mnemonics, "FDAT?" of CALC:SEL:DATA).
TResolved Resolve(const std::string& shown) {
  TResolved r;
  std::string h = shown;
  const bool query = h.back() == '?';
  if (query) h.pop_back();
  if (h[0] == '*') {
    r.What = TResolved::Common;
    r.Send = shown;
    return r;
  }
  const bool absolute = h[0] == ':';
  if (absolute) h.erase(0, 1);
  const std::vector<std::string> path = Split(h, ':');
  const std::string first = UpperAscii(path[0]), second = path.size() > 1 ? UpperAscii(path[1]) : "";
  if ((first == "SYST" || first == "SYSTEM") && (second == "ERR" || second == "ERROR") &&
      (path.size() == 2 || (path.size() == 3 && UpperAscii(path[2]) == "NEXT"))) {
    r.What = TResolved::SystemError;
    r.Send = shown;
    return r;
  }
  const NodeRow* root = FindNode("ISCPI");
  const NodeRow* app = FindNode(automation::kApplicationInterface);
  std::optional<TNamed> named;
  std::string prefix;
  if (Match(*root, path[0], path.size() > 1) != nullptr) {
    named = Walk(*root, path);
  } else if (path.size() == 1 && Match(*app, path[0], false) != nullptr) {
    named = Walk(*app, path);
  } else if (!absolute) {
    for (const NodeRow& row : NodeTable()) {
      if (row.Placeholder || row.Parent == nullptr || &row == root) continue;
      named = Walk(row, path);
      if (named) {
        prefix = ":" + PathOf(row);
        break;
      }
    }
  }
  if (!named) return r;
  r.Named = *named;
  r.Relative = !prefix.empty();
  r.What = named->Member != nullptr ? TResolved::Member : TResolved::Node;
  r.Send = (prefix.empty() ? ":" : prefix) + h + (query ? "?" : "");
  return r;
}

// The errors the running program queues for a header, sent so that it names its member but
// never runs it: parameters in a form no member takes (text where a number goes, more than any
// member takes) fail after the header is found. Common commands and SYST:ERR? go bare. The line
// is followed by a query whose answer no header the docs show gives, so that whatever the line
// answered is read past.
std::vector<std::string> ErrorsOf(ScpiTestClient& c, const TResolved& r) {
  std::string line = r.Send;
  if (r.What == TResolved::Member) {
    line += " ";
    for (size_t i = 0; i < r.Named.Member->Args.size() + 2; ++i) line += i == 0 ? "\"x\"" : ",\"x\"";
  }
  c.Feed(line + "\n:SERV:SWE:POIN?\n");
  const bool ran = ui::EventLoop::WaitUntil([&] { return c.Pending().find("16001\n") != std::string::npos; }, 10000);
  EXPECT_TRUE(ran) << line << " held the connection";
  while (const std::optional<std::string> reply = c.TakeLine()) {
    if (*reply == "16001") break;
  }
  return c.QueuedErrors();
}

bool Undefined(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) {
    if (e.rfind("-113,", 0) == 0) return true;
  }
  return false;
}

class ScpiReference : public ProgramRig {};

TEST_F(ScpiReference, EveryCommandIsInTheReference) {
  const std::vector<TShown> reference = ShownHeaders(kReference, kAbsentSection);
  std::vector<TShown> shown = ShownHeaders(kGuide);
  shown.insert(shown.end(), reference.begin(), reference.end());
  EXPECT_FALSE(reference.empty()) << kReference << " names no header";

  // Every member the server can run is named by the reference as a whole header, from the root.
  std::set<const MemberRow*> named;
  for (const TShown& s : reference) {
    if (s.Absent) continue;
    const TResolved r = Resolve(s.Header);
    if (r.What == TResolved::Member && !r.Relative) named.insert(r.Named.Member);
  }
  int members = 0;
  for (const NodeRow& row : NodeTable()) {
    for (const MemberRow& m : row.Members) {
      // A member that hands out a node is no header (STAT:QUES:LIM), nor is a child getter.
      if (m.Kind == MemberKind::Child || m.Type == ValueType::Node) continue;
      ++members;
      EXPECT_TRUE(named.count(&m) != 0) << PathOf(row) << ShortForm(m.Name) << " (" << row.Interface << "::" << m.Name
                                        << ") is not in " << kReference;
    }
  }
  EXPECT_GE(members, 300);

  // Every header shown names something in the table, and the server knows it; the ones the
  // reference lists as missing it refuses with -113.
  std::vector<std::pair<TShown, TResolved>> toSend;
  for (const TShown& s : shown) {
    const TResolved r = Resolve(s.Header);
    if (s.Absent) {
      toSend.emplace_back(s, r);
      continue;
    }
    EXPECT_NE(r.What, TResolved::Unknown) << s.Where << ": `" << s.Written << "` names nothing in the node table";
    // A path to a node names no command; everything else goes to the server, also what names
    // nothing (as written: the server has the last word).
    if (r.What != TResolved::Node) toSend.emplace_back(s, r);
  }
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    std::set<std::string> sent;
    for (const auto& [s, r] : toSend) {
      std::string line = r.What == TResolved::Unknown ? s.Header : r.Send;
      if (!sent.insert(line + (s.Absent ? "/absent" : "")).second) continue;
      TResolved bare = r;
      if (r.What == TResolved::Unknown) {
        bare.What = TResolved::Common;  // sent as written
        bare.Send = s.Header;
      }
      const std::vector<std::string> errors = ErrorsOf(c, bare);
      if (s.Absent) {
        EXPECT_TRUE(Undefined(errors)) << s.Where << ": `" << s.Written << "` is listed as missing, but "
                                       << bare.Send << " gave " << (errors.empty() ? "no error" : errors.front());
      } else {
        EXPECT_FALSE(Undefined(errors)) << s.Where << ": `" << s.Written << "` gives -113 (sent as " << bare.Send
                                        << ")";
      }
    }
    EXPECT_GT(sent.size(), 300u);
  });
}

}  // namespace
