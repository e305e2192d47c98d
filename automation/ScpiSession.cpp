#include "automation/ScpiSession.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "automation/NodeTable.h"
#include "automation/ScpiParser.h"
#include "base/AsciiCase.h"
#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "instrument/SweepWaits.h"
#include "platform/Paths.h"

namespace automation {

namespace {

using scpi::Command;
using scpi::Parameter;

std::string LongForm(const char* name) {
  std::string s = UpperAscii(name);
  if (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

bool Matches(const MemberRow& m, const std::string& upper) {
  return upper == ShortForm(m.Name) || upper == LongForm(m.Name);
}

// An error that ends the command: its number and message.
struct TFailure {
  int Number;
  std::string Message;
};

[[noreturn]] void Fail(int number) {
  throw TFailure{number, number < 0 ? scpi::TransportErrorText(number) : ErrorText(number)};
}

// The member a mnemonic names: a name holding digits matches literally first, then a trailing
// number is split off as the suffix. Where a child getter and another member share a short form
// (SWEep:POINt and SWEep:POINts), a mnemonic with more path after it names the child, the last
// one the other member.
const MemberRow* Resolve(const NodeRow& row, std::string_view mnemonic, std::optional<int32_t>& suffix,
                         bool more = false) {
  const std::string upper = UpperAscii(mnemonic);
  const MemberRow* first = nullptr;
  for (const MemberRow& m : row.Members) {
    if (!Matches(m, upper)) continue;
    if ((m.Kind == MemberKind::Child) == more) return &m;
    if (first == nullptr) first = &m;
  }
  if (first != nullptr) return first;
  size_t cut = upper.size();
  while (cut > 0 && upper[cut - 1] >= '0' && upper[cut - 1] <= '9') --cut;
  if (cut == upper.size() || cut == 0) return nullptr;
  const std::string base = upper.substr(0, cut);
  for (const MemberRow& m : row.Members) {
    if (!Matches(m, base)) continue;
    const std::optional<long long> n = TryTextToInt(std::string_view(upper).substr(cut));
    if (!n || *n > INT32_MAX) Fail(114);
    suffix = static_cast<int32_t>(*n);
    return &m;
  }
  return nullptr;
}

void Check(const CallResult& r) {
  if (r.Outcome.Ok()) return;
  if (r.Outcome.Code == kDispMemberNotFound) Fail(scpi::kUndefinedHeader);
  throw TFailure{r.Outcome.ScpiNumber, r.Outcome.Description};
}

Variant NumberOf(const Parameter& p) {
  if (p.Type != Parameter::Kind::Data) Fail(scpi::kDataTypeError);
  const std::optional<double> v = scpi::NumberValue(p.Text);
  // Hexadecimal and the other non-decimal forms are refused by the number reader too.
  if (!v) Fail(scpi::kDataTypeError);
  return *v;
}

Variant Bind(const Parameter& p, ValueType type) {
  switch (type) {
    case ValueType::Bool: {
      if (p.Type == Parameter::Kind::Data) {
        const std::string u = UpperAscii(p.Text);
        if (u == "ON") return true;
        if (u == "OFF") return false;
      }
      return NumberOf(p).asDouble() != 0;
    }
    case ValueType::Long: return RoundedInt32(NumberOf(p).asDouble());
    case ValueType::Double: return NumberOf(p);
    case ValueType::Text:
    case ValueType::Keyword: return p.Text;
    default: Fail(scpi::kDataTypeError);
  }
}

// The arguments of a call from the command's parameters, in member order; an array takes all
// remaining numbers.
std::vector<Variant> BindAll(const std::vector<Parameter>& params, const std::vector<ValueType>& types) {
  std::vector<Variant> out;
  size_t k = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    if (types[t] == ValueType::Array) {
      std::vector<double> values;
      for (; k < params.size(); ++k) values.push_back(NumberOf(params[k]).asDouble());
      out.emplace_back(std::move(values));
      continue;
    }
    if (k >= params.size()) Fail(scpi::kMissingParameter);
    out.push_back(Bind(params[k++], types[t]));
  }
  if (k < params.size()) Fail(scpi::kParameterNotAllowed);
  return out;
}

// Whether a keyword put's value is one its member takes (MemberRow::Keywords); a member without
// keywords takes any.
bool KeywordTaken(const MemberRow& m, const std::string& value) {
  if (m.Keywords.empty()) return true;
  return std::any_of(m.Keywords.begin(), m.Keywords.end(), [&](const char* keyword) {
    switch (m.Match) {
      case KeywordMatch::Prefix: return StartsWithAsciiNoCase(value, keyword);
      case KeywordMatch::Whole: return EqualsAsciiNoCase(value, keyword);
      case KeywordMatch::Exact: return value == keyword;
    }
    return false;
  });
}

// A value no keyword of the member matches: -224, naming the keywords; nothing is set.
[[noreturn]] void FailKeyword(const MemberRow& m, const std::string& value) {
  std::string message = std::string(scpi::TransportErrorText(scpi::kIllegalParameterValue)) + ";'" +
                        ShownText(value, 200) + "' is none of ";
  for (size_t i = 0; i < m.Keywords.size(); ++i) {
    if (i != 0) message += ", ";
    message += m.Keywords[i];
  }
  throw TFailure{scpi::kIllegalParameterValue, message};
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

namespace {

// The longest reply of one number with its separator: the shortest round-trip text of a
// double is at most 24 characters ("-2.2250738585072014e-308").
constexpr size_t kMaxNumberReply = 25;

// The reply of one number written at out (room for kMaxNumberReply characters); the end.
char* PutNumberReply(char* out, double d) {
  std::string_view special;
  if (std::isnan(d)) {
    special = "9.91E37";
  } else if (std::isinf(d)) {
    special = d > 0 ? "9.9E37" : "-9.9E37";
  } else {
    return std::to_chars(out, out + kMaxNumberReply, d).ptr;
  }
  return std::copy(special.begin(), special.end(), out);
}

std::string NumberReply(double d) {
  char text[kMaxNumberReply];
  return std::string(text, PutNumberReply(text, d));
}

// A single value as it was put: a unit conversion on the way in and out (s to ms and back)
// leaves it one binary digit off ("6.000000000000001e-09" for 6e-9).
std::string ValueReply(double d) { return NumberReply(AsPut(d)); }

}  // namespace

std::string FormatReply(const Variant& v, ValueType type) {
  if (v.isEmpty()) return type == ValueType::Long || type == ValueType::Bool ? "0" : "";
  switch (v.kind()) {
    case Variant::Kind::Bool: return v.asBool() ? "1" : "0";
    case Variant::Kind::Int: return IntToText(v.asInt());
    case Variant::Kind::Double: return ValueReply(v.asDouble());
    case Variant::Kind::Text: return type == ValueType::Text ? Quoted(v.asText()) : v.asText();
    case Variant::Kind::Doubles: {
      // Each value's digits go straight into the reply: an array of 16001 points is 32002
      // values, and a text made for each of them costs more than the digits themselves.
      const std::vector<double>& d = v.asDoubles();
      std::string out(d.size() * kMaxNumberReply, '\0');
      char* p = out.data();
      for (size_t i = 0; i < d.size(); ++i) {
        if (i != 0) *p++ = ',';
        p = PutNumberReply(p, d[i]);
      }
      out.resize(static_cast<size_t>(p - out.data()));
      return out;
    }
    case Variant::Kind::Array: {
      std::string out;
      for (const Variant& e : v.asArray()) {
        if (!out.empty()) out += ',';
        out += FormatReply(e, ValueType::Double);
      }
      return out;
    }
    default: return "";
  }
}

namespace {

// The most mnemonics a header can hold: the deepest chain of child getters from the root and the
// member at its end.
size_t DeepestPath() {
  static const size_t deepest = [] {
    struct Walk {
      static size_t Depth(const NodeRow& row, int guard) {
        size_t most = 1;
        if (guard == 0) return most;
        for (const MemberRow& m : row.Members) {
          if (m.Kind != MemberKind::Child || m.Child == nullptr) continue;
          if (const NodeRow* c = FindNode(m.Child)) most = std::max(most, 1 + Depth(*c, guard - 1));
        }
        return most;
      }
    };
    const NodeRow* root = FindNode("ISCPI");
    return root == nullptr ? size_t{1} : Walk::Depth(*root, 32);
  }();
  return deepest;
}

bool IsSystemError(const std::vector<std::string>& path) {
  if (path.size() != 2 && path.size() != 3) return false;
  const std::string a = UpperAscii(path[0]), b = UpperAscii(path[1]);
  if (a != "SYST" && a != "SYSTEM") return false;
  if (b != "ERR" && b != "ERROR") return false;
  if (path.size() == 3) {
    const std::string c = UpperAscii(path[2]);
    return c == "NEXT";
  }
  return true;
}

// Runs the member a resolved node's last mnemonic names; the reply when it is a query.
std::optional<std::string> RunMember(const Node& node, const MemberRow& m, const Command& cmd) {
  // A member that hands out a node is no header of its own: only child getters lead on.
  if (m.Type == ValueType::Node && m.Kind != MemberKind::Child) Fail(scpi::kUndefinedHeader);
  if (m.Kind == MemberKind::Property) {
    if (cmd.Query) {
      if (m.Get == nullptr) Fail(scpi::kUndefinedHeader);
      CallResult r = invoke(node, m.Name, CallKind::Get, BindAll(cmd.Params, m.Args));
      Check(r);
      return FormatReply(r.Value, m.Type);
    }
    if (m.Put == nullptr) Fail(scpi::kUndefinedHeader);
    std::vector<ValueType> types = m.Args;
    types.push_back(m.Type);
    std::vector<Variant> args = BindAll(cmd.Params, types);
    if (!m.Keywords.empty() && !KeywordTaken(m, args.back().asText())) FailKeyword(m, args.back().asText());
    Check(invoke(node, m.Name, CallKind::Put, args));
    return std::nullopt;
  }
  if (m.Kind == MemberKind::Method) {
    // A method with a result answers as a query; one without is a command.
    if (cmd.Query != (m.Type != ValueType::None)) Fail(scpi::kUndefinedHeader);
    CallResult r = invoke(node, m.Name, CallKind::Call, BindAll(cmd.Params, m.Args));
    Check(r);
    if (cmd.Query) return FormatReply(r.Value, m.Type);
    return std::nullopt;
  }
  Fail(scpi::kUndefinedHeader);
}

}  // namespace

TScpiSession::TScpiSession() : App(createApplication()) {}

void TScpiSession::WaitForOwnSweep(TLine& line, bool answers) {
  if (!ClientMarks.SweepMark) {
    if (answers) Answer(line, "1");
    return;
  }
  const auto wait = std::make_shared<TSweepWait>(*ClientMarks.SweepMark, ClientMarks.SweepMarkLosses,
                                                 ClientMarks.SweepMarkInterrupts);
  line.AnswerAfterWait = answers;
  ClientMarks.Parked = TParkedWait{[wait] { return wait->End().has_value(); },
                                   [this, wait] {
                                     ClientMarks.SweepMark.reset();
                                     std::string text;
                                     // A wait cut short (Execute) ends as a sweep that stopped.
                                     const SweepWaitEnd end = wait->End().value_or(SweepWaitEnd::Stopped);
                                     if (const int number = SweepWaitError(end, text); number != 0) {
                                       PushError(number, text);
                                     }
                                   }};
}

void TScpiSession::PushError(int number, const std::string& text) {
  static const std::string kExecution = "Execution error";
  if (Errors.size() >= kErrorQueueSize) {
    Errors.back() = {scpi::kQueueOverflow, scpi::TransportErrorText(scpi::kQueueOverflow)};
    return;
  }
  // A client knows its files by their names in the data root: the root itself is not shown.
  std::string message = text;
  if (const std::string root = platform::Paths::dataRoot(); !root.empty()) {
    const std::string prefix = root.back() == '/' ? root : root + "/";
    for (size_t at = message.find(prefix); at != std::string::npos; at = message.find(prefix, at)) {
      message.erase(at, prefix.size());
    }
  }
  std::pair<int, std::string> entry = std::make_pair(number, message);
  if (number == 0 || (number == 200 && message != kExecution && message.rfind(kExecution + ";", 0) != 0)) {
    entry = std::make_pair(200, kExecution + ";" + message);
  }
  Errors.push_back(std::move(entry));
}

std::string TScpiSession::PopError() {
  if (Errors.empty()) return "0,\"No error\"";
  auto [number, message] = std::move(Errors.front());
  Errors.pop_front();
  return IntToText(number) + "," + Quoted(message);
}

TScpiSession::TLine TScpiSession::Start(std::string text) {
  TLine line;
  line.Text = std::move(text);
  if (!scpi::IsCleanText(line.Text)) {
    PushError(scpi::kInvalidCharacter, scpi::TransportErrorText(scpi::kInvalidCharacter));
    line.Pos = line.Text.size();
  }
  return line;
}

std::optional<std::string> TScpiSession::Execute(std::string_view text) {
  TLine line = Start(std::string(text));
  // Nothing here can wait: a wait is taken as it stands now. A line of the connection parked
  // meanwhile (an ABOR run ahead of it) keeps its own wait.
  std::optional<TParkedWait> parked = std::move(ClientMarks.Parked);
  ClientMarks.Parked.reset();
  while (!Run(line, SIZE_MAX, true)) {
  }
  ClientMarks.Parked = std::move(parked);
  return std::move(line.Reply);
}

void TScpiSession::Answer(TLine& line, std::string text) {
  // Every reply of the server passes here, so this is where it is made text.
  EscapeToUtf8Line(text);
  if (!line.Streamed) {
    if (line.Reply) {
      *line.Reply += ';';
      *line.Reply += text;
    } else {
      line.Reply = std::move(text);  // an array reply is megabytes: not copied
    }
    return;
  }
  // Small replies are gathered into pieces worth a send; a large one goes as it was made, kept
  // back until the ';' or LF after it has joined it (its formatter left room for that).
  constexpr size_t kPiece = 16 * 1024;
  if (line.Answered) line.Out += ';';
  line.Answered = true;
  if (text.size() >= kPiece) {
    Send(line);
    line.Out = std::move(text);
    return;
  }
  line.Out += text;
  if (line.Out.size() >= kPiece) Send(line);
}

void TScpiSession::Send(TLine& line) {
  if (line.Out.empty()) return;
  if (Output) Output(line.Out);
  line.Out.clear();
}

void TScpiSession::Begin(std::string text) {
  Current = Start(std::move(text));
  Current->Streamed = Output != nullptr;
  Current->SweepMarksAtBegin = ClientMarks.SweepMarks;
}

bool TScpiSession::Continue(size_t maxCommands) {
  if (!Current) return true;
  const bool ended = Run(*Current, maxCommands);
  // The rest waits for the LF when the line has ended; else the client has it now.
  if (!ended) Send(*Current);
  return ended;
}

bool TScpiSession::WaitEnded() const { return ClientMarks.Parked && ClientMarks.Parked->Ended(); }

bool TScpiSession::LineSweepDelivered() const {
  return Current && ClientMarks.SweepMarks != Current->SweepMarksAtBegin && ClientMarks.SweepMark &&
         TSweepWaits::Delivered() > *ClientMarks.SweepMark;
}

std::optional<std::string> TScpiSession::TakeReply() {
  if (!Current) return std::nullopt;
  if (Current->Answered && Current->Streamed) {
    Current->Out += '\n';
    Send(*Current);
  }
  std::optional<std::string> reply = std::move(Current->Reply);
  Current.reset();
  return reply;
}

void TScpiSession::EndLine() {
  if (!Current || !ClientMarks.Parked) {
    DropLine();
    return;
  }
  // What the wait had left to do is not done: a trigger or a calibration sweep would only start
  // what the end stops, and a copy is cut short, its destination left as it was.
  ClientMarks.Parked.reset();
  ClientMarks.SweepMark.reset();
  std::string text;
  if (const int number = SweepWaitError(SweepWaitEnd::Lost, text); number != 0) PushError(number, text);
  // A query in the rest of the line would have answered in this reply line: cut short, it gets
  // no LF, so the client's read ends with the connection instead of taking a short reply for a
  // whole one.
  Command rest;
  for (size_t pos = Current->Pos; scpi::NextCommand(Current->Text, pos, rest);) {
    if (rest.Query) {
      DropLine();
      return;
    }
  }
  if (Current->AnswerAfterWait) {
    Current->AnswerAfterWait = false;
    Answer(*Current, "1");
  }
  (void)TakeReply();
}

bool TScpiSession::GoOnAfterWait(TLine& line, bool cutWaits) {
  while (ClientMarks.Parked) {
    if (!cutWaits && !ClientMarks.Parked->Ended()) return false;
    // First what the wait left to do; it may leave another wait.
    const std::function<void()> resume = std::move(ClientMarks.Parked->Resume);
    ClientMarks.Parked.reset();
    ++WaitsPassedCount;
    try {
      resume();
    } catch (const EAbort& e) {
      PushError(e.HelpContext, e.what());
    } catch (const std::exception& e) {
      PushError(0, e.what());
    }
    if (!ClientMarks.Parked && line.AnswerAfterWait) {
      line.AnswerAfterWait = false;
      Answer(line, "1");
    }
  }
  return true;
}

bool TScpiSession::Run(TLine& line, size_t maxCommands, bool cutWaits) {
  // The nodes see whose command runs; an ABOR run while another connection is parked restores it.
  TClientMarks* const outer = TAutomationServer::Caller;
  TAutomationServer::Caller = &ClientMarks;
  struct Restore {
    TClientMarks* Outer;
    ~Restore() { TAutomationServer::Caller = Outer; }
  } restore{outer};
  if (!GoOnAfterWait(line, cutWaits)) return false;
  // One clock reading a command: the end of one is the start of the next.
  auto now = std::chrono::steady_clock::now();
  const auto until = now + std::chrono::milliseconds(1);
  Command cmd;
  for (size_t k = 0; k < maxCommands; ++k) {
    if (!scpi::NextCommand(line.Text, line.Pos, cmd)) return true;
    RunCommand(line, cmd);
    // The line stops at a wait; the server runs it on once the wait has ended.
    if (!GoOnAfterWait(line, cutWaits)) return false;
    now = std::chrono::steady_clock::now();
    if (now >= until) break;
  }
  return line.Pos >= line.Text.size();
}

void TScpiSession::RunCommand(TLine& line, const Command& cmd) {
  // What continues a path that names nothing fails at once (the commonest slip: every command
  // of a joined line without its leading ':').
  if (cmd.Error == 0 && !cmd.Common && !cmd.Absolute && line.PrefixTooDeep) {
    PushError(scpi::kUndefinedHeader, scpi::TransportErrorText(scpi::kUndefinedHeader));
    return;
  }
  try {
    if (cmd.Error != 0) Fail(cmd.Error);
    if (cmd.Common) {
      const std::string name = UpperAscii(cmd.Mnemonics[0]);
      // A command that does not exist is named so before its parameters are looked at (*ESE 1).
      const bool query = name == "IDN" || name == "OPC";
      const bool known = name == "IDN" || name == "OPC" || name == "RST" || name == "TRG" || name == "WAI" ||
                         name == "CLS";
      if (!known || query != cmd.Query) Fail(scpi::kUndefinedHeader);
      if (!cmd.Params.empty()) Fail(scpi::kParameterNotAllowed);
      if (name == "OPC") {
        WaitForOwnSweep(line, true);
        return;
      }
      if (name == "WAI") {
        WaitForOwnSweep(line, false);
        return;
      }
      if (name == "CLS") ClearErrors();
      CallResult root = child(App, "SCPI");
      Check(root);
      CallResult ieee = child(root.Value.asNode(), "IEEE4882");
      Check(ieee);
      CallResult r = invoke(ieee.Value.asNode(), name, query ? CallKind::Get : CallKind::Call);
      Check(r);
      if (query) Answer(line, FormatReply(r.Value, ValueType::Keyword));
      return;
    }
    // A relative command continues the previous one's path; a path deeper than the node tree
    // names nothing, and neither does anything that continues it, so it is not built at all.
    const size_t depth = (cmd.Absolute ? 0 : line.Prefix.size()) + cmd.Mnemonics.size();
    if (depth > DeepestPath()) {
      line.Prefix.clear();
      line.PrefixTooDeep = true;
      Fail(scpi::kUndefinedHeader);
    }
    std::vector<std::string> path = cmd.Absolute ? std::vector<std::string>() : line.Prefix;
    path.insert(path.end(), cmd.Mnemonics.begin(), cmd.Mnemonics.end());
    line.Prefix.assign(path.begin(), path.end() - 1);
    line.PrefixTooDeep = false;
    if (IsSystemError(path)) {
      if (!cmd.Query) Fail(scpi::kUndefinedHeader);
      if (!cmd.Params.empty()) Fail(scpi::kParameterNotAllowed);
      Answer(line, PopError());
      return;
    }
    CallResult root = child(App, "SCPI");
    Check(root);
    Node node = root.Value.asNode();
    // NAME and READy belong to the application object.
    if (path.size() == 1) {
      std::optional<int32_t> none;
      if (Resolve(node->Row, path[0], none) == nullptr) {
        std::optional<int32_t> suffix;
        if (const MemberRow* m = Resolve(App->Row, path[0], suffix); m != nullptr && !suffix &&
                                                                     m->Kind == MemberKind::Property) {
          if (auto text = RunMember(App, *m, cmd)) Answer(line, std::move(*text));
          return;
        }
      }
    }
    for (size_t i = 0; i < path.size(); ++i) {
      std::optional<int32_t> suffix;
      const MemberRow* m = Resolve(node->Row, path[i], suffix, i + 1 < path.size());
      if (m == nullptr) Fail(scpi::kUndefinedHeader);
      const bool last = i + 1 == path.size();
      if (m->Kind != MemberKind::Child) {
        if (!last || suffix) Fail(scpi::kUndefinedHeader);
        if (auto text = RunMember(node, *m, cmd)) Answer(line, std::move(*text));
        break;
      }
      const NodeRow* childRow = FindNode(m->Child);
      if (childRow == nullptr) Fail(scpi::kUndefinedHeader);
      std::vector<Variant> args;
      if (childRow->Index != IndexKind::None) {
        args.emplace_back(suffix.value_or(1));
      } else if (suffix && *suffix != 1) {
        Fail(scpi::kUndefinedHeader);
      }
      CallResult made = child(node, m->Name, args);
      Check(made);
      node = made.Value.asNode();
      if (last) {
        // INIT alone means INIT:IMM; every other header must name a member.
        const MemberRow* imm = std::string_view(node->Row.Interface) == "ISCPI_INITiate"
                                   ? FindMember(node->Row, "IMMediate")
                                   : nullptr;
        if (imm == nullptr) Fail(scpi::kUndefinedHeader);
        if (auto text = RunMember(node, *imm, cmd)) Answer(line, std::move(*text));
      }
    }
  } catch (const TFailure& f) {
    PushError(f.Number, f.Message);
  } catch (const EAbort& e) {
    PushError(e.HelpContext, e.what());
  } catch (const std::exception& e) {
    PushError(0, e.what());
  }
  for (const auto& [number, message] : ClientMarks.ErrorsBesideReply) PushError(number, message);
  ClientMarks.ErrorsBesideReply.clear();
}

}  // namespace automation
