// Every byte the server sends is UTF-8 text a client can decode, and its lines stay lines: a file
// of bytes that are not text (UTF-16 with its byte-order mark, stray bytes, control characters)
// handed to any member that loads a file, and a long name cut for its message, reach the client
// with those bytes written out as \xHH.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "automation/NodeTable.h"
#include "base/TextCodec.h"
#include "common/FileBytes.h"
#include "instrument/Device.h"
#include "platform/Paths.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
namespace fs = std::filesystem;

namespace {

class ScpiRepliesAreUtf8 : public ProgramRig {};

// A command that sets a member loading a file: its path from the root, the index arguments
// before the name.
struct Loader {
  std::string Header;
  size_t LeadingNumbers = 0;
};

// Every member of the node table that takes a file name to read: a text put or method argument
// of a member named FILename, or of any member below or named LOAD.
void FindLoaders(const automation::NodeRow& row, const std::string& path, bool underLoad,
                 std::set<std::string>& seen, std::vector<Loader>& out) {
  using namespace automation;
  for (const MemberRow& m : row.Members) {
    const std::string name = ShortForm(m.Name);
    const std::string header = path + ":" + name;
    if (m.Kind == MemberKind::Child) {
      const NodeRow* next = m.Child != nullptr ? FindNode(m.Child) : nullptr;
      if (next == nullptr || !seen.insert(m.Child).second) continue;
      FindLoaders(*next, header, underLoad || name == "LOAD", seen, out);
      seen.erase(m.Child);
      continue;
    }
    if (!underLoad && name != "LOAD" && name != "FIL") continue;
    std::vector<ValueType> args = m.Args;
    if (m.Kind == MemberKind::Property) {
      if (m.Put == nullptr) continue;
      args.push_back(m.Type);
    } else if (m.Call == nullptr) {
      continue;
    }
    if (args.empty() || args.back() != ValueType::Text) continue;
    size_t numbers = 0;
    while (numbers + 1 < args.size() && args[numbers] == ValueType::Long) ++numbers;
    if (numbers + 1 != args.size()) continue;
    out.push_back({header, numbers});
  }
}

std::vector<Loader> Loaders() {
  std::set<std::string> seen{"ISCPI"};
  std::vector<Loader> out;
  FindLoaders(*automation::FindNode("ISCPI"), "", false, seen, out);
  return out;
}

// A line is text a client decodes as one line: UTF-8 and no control character (its LF ended
// it): no C0 control, no DEL, no C1 control (U+0080..U+009F, two bytes C2 80..C2 9F) and no
// line or paragraph separator (U+2028, U+2029), where line splitters split too.
bool IsTextLine(const std::string& line) {
  if (!IsValidUtf8(line)) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x20 || b == 0x7F) return false;
    const auto next = [&](size_t k) { return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0; };
    if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return false;
    if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return false;
  }
  return true;
}

TEST_F(ScpiRepliesAreUtf8, EveryLoaderQuotesOnlyText) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::vector<Loader> loaders = Loaders();
    std::set<std::string> headers;
    for (const Loader& l : loaders) headers.insert(l.Header);
    // The walk finds the loaders a client has (were it to find none, it would prove nothing).
    for (const char* known : {":MMEM:LOAD:STAT", ":MMEM:LOAD:LIM", ":MMEM:LOAD:SEGM", ":MMEM:LOAD:CKIT",
                              ":MMEM:LOAD:CAL", ":SYST:CABL:LOAD", ":CALC:FSIM:SEND:DEEM:PORT:USER:FIL"}) {
      EXPECT_TRUE(headers.count(known)) << known;
    }

    // UTF-16 with its byte-order mark (NUL bytes between the letters), then bytes that are no
    // UTF-8 at all, a CR inside a line and other control characters.
    std::string bytes = "\xFF\xFE";
    for (char ch : std::string("# MHz S RI R 50\r\n1 2 3\r\n")) bytes += std::string{ch, '\0'};
    bytes += "\n\xC0\x80 \xE2\x82 \xF5\x80\x80\x80 1\r2\x01\x1B[2J\x7F\xC2\x85\xE2\x80\xA8\n";
    const fs::path root = platform::Paths::dataRoot();
    fs::create_directories(root / "bad");
    for (const char* ext : {"", ".s2p", ".cfg", ".lim", ".rlm", ".seg", ".dat", ".cal", ".cbl"}) {
      testenv::WriteBytes(root / "bad" / (std::string("bad") + ext), bytes);
    }

    const std::string idn = ::Device->GetIdentification();
    std::string quoted;  // what the fixture loads said
    for (const Loader& l : loaders) {
      SCOPED_TRACE(l.Header);
      std::string line = l.Header + " ";
      for (size_t k = 0; k < l.LeadingNumbers; ++k) line += "1,";
      c.Feed(line + "\"bad/bad\"\n");
      // The whole error queue, then a query whose reply shows that no line was split.
      for (int k = 0; k < 40; ++k) {
        const std::string e = c.Query("SYST:ERR?").value_or("(no reply)");
        EXPECT_TRUE(IsTextLine(e)) << e;
        if (l.Header.find(":FIL") != std::string::npos) quoted += e;
        if (e.rfind("0,", 0) == 0) break;
      }
      EXPECT_EQ(c.Query("*IDN?"), idn);
    }
    // The fixture's reader names what the file is, quoting none of its bytes.
    EXPECT_NE(quoted.find("it is UTF-16 text"), std::string::npos) << quoted;
  });
}

// A name or a file's line cut for its message is cut between characters: what is left of it
// reads as it was, with no escape.
TEST_F(ScpiRepliesAreUtf8, LongNamesAndLinesAreCutBetweenCharacters) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    std::string name = "x";
    for (int i = 0; i < 120; ++i) name += "\xD0\xAF";  // Cyrillic capital Ya, two bytes each
    // A fixture file's line before its option line is quoted to 60 bytes.
    testenv::WriteBytes(fs::path(platform::Paths::dataRoot()) / "FixtureSim/cut.s2p", name.substr(0, 101) + "\n");
    const std::pair<std::string, std::string> cases[] = {
        {"MMEM:LOAD:LIM \"" + name + "\"", "The limit line \"\"x\xD0\xAF"},
        {"MMEM:DEL \"" + name + "\"", "File not found: x\xD0\xAF"},
        {"CALC:FSIM:SEND:DEEM:PORT:USER:FIL \"cut\"", "\"x\xD0\xAF"},
    };
    for (const auto& [line, says] : cases) {
      SCOPED_TRACE(line);
      const std::string e = scpisteps::ErrorOf(c, line);
      EXPECT_NE(e.find(says), std::string::npos) << e;
      EXPECT_TRUE(IsTextLine(e)) << e;
      EXPECT_EQ(e.find("\\x"), std::string::npos) << "nothing of the text is lost to escapes: " << e;
    }
  });
}

// Every control a client's line splitter may split at reaches it written out as \xHH, one escape
// per byte: the C0 controls, DEL, the C1 controls (two UTF-8 bytes each) and the line and
// paragraph separators (three); the characters around them, and any other character, go as they
// are. The text travels in a window title, put and read back.
TEST_F(ScpiRepliesAreUtf8, RepliesEscapeEveryControl) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::pair<std::string, std::string> cases[] = {
        {"\x01", "\\x01"},
        {"\x1F", "\\x1F"},
        {"\x7F", "\\x7F"},
        {"\xC2\x80", "\\xC2\\x80"},
        {"\xC2\x85", "\\xC2\\x85"},  // NEL
        {"\xC2\x9F", "\\xC2\\x9F"},
        {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},
        {"\xE2\x80\xA9", "\\xE2\\x80\\xA9"},
        // Neighbours that are text: kept.
        {"~", "~"},
        {"\xC2\xA0", "\xC2\xA0"},          // no-break space
        {"\xE2\x80\xA7", "\xE2\x80\xA7"},  // hyphenation point
        {"\xE2\x80\xAA", "\xE2\x80\xAA"},
        {"\xD0\xAF", "\xD0\xAF"},
    };
    for (const auto& [sent, shown] : cases) {
      SCOPED_TRACE(testing::PrintToString(sent));
      c.Feed("DISP:WIND:TITL:DATA \"a" + sent + "b\"\n");
      const std::string reply = c.Query("DISP:WIND:TITL:DATA?").value_or("(no reply)");
      EXPECT_EQ(reply, "\"a" + shown + "b\"");
      EXPECT_TRUE(IsTextLine(reply)) << reply;
      EXPECT_EQ(c.Query("SYST:ERR?"), "0,\"No error\"");
    }
  });
}

}  // namespace
