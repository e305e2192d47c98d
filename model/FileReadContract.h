#pragma once
// The one rule every file the program reads goes through: a file is taken whole or refused,
// never in part. Every kind of file the program reads is listed in Kinds(), with the most bytes
// it may hold (checked before a byte is read, so that a huge file costs nothing) and whether it
// is the program's own text form, which every writer of the program ends with a line break: a
// file of such a kind without one stops inside a line and was cut. What the kinds' own layouts
// ask beyond that (a count matched by the entries present, every section holding the last key
// of its layout) is checked by the reader through the checks here, so that every refusal reads
// alike: it names the file, its kind and what is missing, and says that nothing was changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/EAbort.h"

class TCustomIniFile;
class TMemIniFile;

// Every kind of file the program reads. A new reader takes a kind here, which puts it in the
// list that the readers' tests walk.
enum class TReadKind {
  State,            // instrument state (".cfg")
  LimitLine,        // limit line (".lim")
  RippleLine,       // ripple limit line (".rlm")
  SegmentTable,     // sweep segment table
  CalKit,           // calibration kit (".dat")
  CableList,        // cable list (".cbl")
  CalibrationText,  // calibration exported as text
  Calibration,      // calibration (".cal")
  Network,          // Touchstone network of a fixture or a kit standard
  ReportTemplate,   // report template (".dotx")
};

struct TReadKindRule {
  TReadKind Kind;
  const char* Name;   // what the file is, English, looked up for the screen
  uint64_t MaxBytes;  // a larger file is refused before it is read
  bool OwnText;       // the program's own text: it ends with a line break
};

class TFileReadContract {
 public:
  // Every kind, once each, in the order of TReadKind.
  static const std::vector<TReadKindRule>& Kinds();
  static const TReadKindRule& Rule(TReadKind kind);

  // The whole file. Refused (EAbort naming the file): a missing, unreadable or empty file,
  // anything but a regular file, one above the kind's size (before it is read), and for the
  // program's own text one that does not end with a line break.
  // A reader that first tells another kind of file by its bytes asks for laterEnd and then
  // calls RequireEnd itself.
  static std::string ReadBytes(TReadKind kind, const std::string& path, int helpContext = 0, bool laterEnd = false);
  // Refuses the program's own text that does not end with a line break.
  static void RequireEnd(TReadKind kind, const std::string& path, std::string_view bytes, int helpContext = 0);
  // The same refusals for an ini document of the kind, decoded as it is read (a UTF-16 file
  // with an odd count of bytes is cut too). ini is a fresh document: on a refusal it may hold
  // what was read, and is to be dropped.
  static void LoadIni(TReadKind kind, const std::string& path, TMemIniFile& ini, int helpContext = 0);
  // The bytes end with a line break in the encoding they carry (UTF-16 either order with its
  // mark, else single bytes).
  static bool EndsWithLineBreak(std::string_view bytes);

  // Why a file the system could not look at (stat failed with error) is refused: it does not
  // exist, it is a loop of links, or the system's own reason.
  static TReason LookFailure(int error);
  // The same for the file at path: a link there whose target is gone is said as such, with
  // where it leads (a drive not mounted, a file moved away).
  static TReason LookFailure(int error, const std::string& path);

  // The refusal of a file of the kind: "The <kind> "<path>" is refused: <why>; nothing was
  // changed", in both languages; every reader words its refusals so.
  static EAbort Refusal(TReadKind kind, const std::string& path, const TReason& why, int helpContext = 0);
  // The same text, for a reader that hands its refusal back instead of throwing it.
  static TReason RefusalReason(TReadKind kind, const std::string& path, const TReason& why);
  // The same for a kind named by its English name (a TranslationKey).
  static TReason RefusalReason(const char* kindName, const std::string& path, const TReason& why);
  // A refusal of a file that another file names, told as part of a load that went on without
  // it: the same text without its closing that nothing was changed, which the load around it
  // would belie. Any other text is returned as it is.
  static TReason LeftOut(const TReason& refusal);
  // Why a file that is of a format no text has (BinaryFormatName) is refused as text.
  static TReason BinaryFormatReason(const char* format);
  // Why a file name is refused before anything is read: "its name is not allowed (<why>)",
  // why being the name rule's own English words.
  static TReason NameRefusal(const std::string& why);

  // The checks of a document's layout; each raises Refusal naming what is missing. helpContext:
  // the SCPI error number the refusals carry.
  // The section is there and holds key.
  static void RequireKey(TReadKind kind, const std::string& path, const TCustomIniFile& ini, const std::string& section,
                         const std::string& key, int helpContext = 0);
  // The section's count key is there and a whole number from 0 to maxCount; returns it.
  static int RequireCount(TReadKind kind, const std::string& path, const TCustomIniFile& ini, const std::string& section,
                          const std::string& countKey, int maxCount, int helpContext = 0);
  // The last key the section holds (empty for a missing or empty section).
  static std::string LastKey(const TCustomIniFile& ini, const std::string& section);
};
