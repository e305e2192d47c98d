#pragma once
// One SCPI client's view of the automation tree: its application object, its error queue, and
// the binder that runs a line of SCPI text through the in-process API (createApplication,
// child, invoke) and nothing else.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/ScpiParser.h"

namespace automation {

// A member's result as SCPI reply text: bool 1/0, integers, shortest round-trip doubles, arrays
// comma-separated, keywords bare, free texts quoted with quotes doubled; an empty value replies 0
// for a long or boolean member and nothing otherwise. A number that is not finite is sent as
// SCPI's own: NaN 9.91E37, +inf 9.9E37, -inf -9.9E37 (no client parses "nan").
std::string FormatReply(const Variant& value, ValueType type);

class TScpiSession {
 public:
  static constexpr size_t kErrorQueueSize = 32;

  TScpiSession();

  // Runs one line (its LF removed) whole. The reply line (without LF) when the line held a
  // query; queries of one line answer in one line, separated by ';'.
  std::optional<std::string> Execute(std::string_view line);

  // The same line carried out a slice at a time, so that a long line holds nothing else back:
  // Begin takes it, each Continue runs its next commands (at most maxCommands, and no longer
  // than about a millisecond after the first) and says whether the line has ended; then
  // TakeReply ends it. A line begun runs to its end before the next. A command that waits
  // (*WAI, *OPC?, a trigger's wait) parks the line there: Continue returns at once and does
  // nothing until the wait has ended (WaitEnded), then goes on after it. With Output set, the
  // line's replies go there as they are made (by the end of each Continue at the latest) and
  // TakeReply sends the LF that ends them; without it, TakeReply gives the reply as Execute
  // would. Execute waits for nothing: a wait is taken as it stands.
  void Begin(std::string line);
  bool Continue(size_t maxCommands);
  bool InLine() const { return Current.has_value(); }
  bool Parked() const { return ClientMarks.Parked.has_value(); }
  bool WaitEnded() const;
  // Waits the connection's lines have gone on after, parked or ended at once: a line that has
  // gone on after one keeps the turn to its end.
  size_t WaitsPassed() const { return WaitsPassedCount; }
  // Whether the line in progress started a sweep (an INIT) that has been delivered while its
  // wait for it is still to come: that wait would end at once.
  bool LineSweepDelivered() const;
  std::optional<std::string> TakeReply();
  // Ends the line where it is, unanswered: nothing more of it goes to Output. The wait it is
  // parked on goes too.
  void DropLine() {
    Current.reset();
    ClientMarks.Parked.reset();
  }
  // Ends the line as the program ends. A wait it is parked on ends as the program's end ends
  // every wait: the reason is queued, `*OPC?` answers 1 and the reply gets its LF; the rest of
  // the line goes unrun. When that rest holds a query the reply would be short: nothing more
  // goes, no LF either. A line that is not parked goes as DropLine has it.
  void EndLine();

  // Where the replies of the lines begun go, in pieces, in order. Every reply is one line of
  // UTF-8 text: bytes that are not (a file's content quoted in an error) and control
  // characters are written out as \xHH on the way, for Execute's replies too.
  std::function<void(std::string_view)> Output;

  // Queues an error: the SCPI numbers as they are, 0 as 200 "Execution error;<message>", and a
  // 200 with a message of its own in that same shape. A full queue turns its last entry into
  // -350 "Queue overflow".
  void PushError(int number, const std::string& message);
  // The oldest entry as `<number>,"<message>"`, or `0,"No error"`.
  std::string PopError();
  void ClearErrors() { Errors.clear(); }
  size_t ErrorCount() const { return Errors.size(); }

  const Node& Application() const { return App; }
  TClientMarks& Marks() { return ClientMarks; }

 private:
  // A line under way: its text, where its next command starts, the path its relative
  // commands continue from, and the replies so far.
  struct TLine {
    std::string Text;
    size_t Pos = 0;
    std::vector<std::string> Prefix;  // never deeper than the node tree
    bool PrefixTooDeep = false;      // a path that names nothing, however it goes on
    std::optional<std::string> Reply;  // the replies so far, when they are not streamed
    bool Streamed = false;             // to Output
    bool Answered = false;
    std::string Out;                   // streamed reply bytes not yet handed to Output
    bool AnswerAfterWait = false;      // *OPC? answers once its wait has ended
    uint64_t SweepMarksAtBegin = 0;    // the client's SweepMarks as the line began
  };

  // *OPC? and *WAI: parks the line on the sweep this connection started last, if still under
  // way; *OPC? answers after it.
  void WaitForOwnSweep(TLine& line, bool answers);
  // A line ready to run; one that is not clean text has its error queued and nothing to run.
  TLine Start(std::string text);
  // Runs the line's commands up to the budget; true once it has no more, false also while it is
  // parked. cutWaits takes every wait as it stands at once.
  bool Run(TLine& line, size_t maxCommands, bool cutWaits = false);
  // Runs what an ended wait left to do (all of them with cutWaits, however they stand); false
  // while the line is still parked.
  bool GoOnAfterWait(TLine& line, bool cutWaits);
  void Answer(TLine& line, std::string text);
  // Hands what the line has made to Output.
  void Send(TLine& line);
  void RunCommand(TLine& line, const scpi::Command& cmd);

  TClientMarks ClientMarks;
  size_t WaitsPassedCount = 0;
  Node App;
  std::deque<std::pair<int, std::string>> Errors;
  std::optional<TLine> Current;
};

}  // namespace automation
