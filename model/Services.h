#pragma once
// The one registry of the program's application-wide services that the engine reaches from
// below their own layer. Program start installs the real objects in its creation order and
// clears them at shut-down; a test installs the ones it needs, real or fake, through
// TScopedServices, which puts the previous values back.
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "base/EAbort.h"

class IDeviceModel;
class ISynthPlan;
class ICalibrationFacade;
class IReferenceImpedance;
class IPowerMeter;
class ITranslation;
class IBusyCursorHook;
namespace platform {
struct FileResult;
class SettingsStore;
}

struct TServices {
  IDeviceModel* Device = nullptr;           // the attached model (instrument layer)
  ISynthPlan* SynthesizerTV = nullptr;      // synthesizer plan of model row 3 (K12)
  ISynthPlan* SynthesizerTV30 = nullptr;    // synthesizer plan of model row 4 (K30)
  ICalibrationFacade* CalibratorModule = nullptr;
  IReferenceImpedance* CalKitsModule = nullptr;
  IPowerMeter* PowerMeter = nullptr;
  ITranslation* LangModule = nullptr;
  IBusyCursorHook* BusyCursor = nullptr;
};

// The registry itself.
TServices& Services();

// The synthesizer plan of a model row: row 3 SynthesizerTV, row 4 SynthesizerTV30, else none.
ISynthPlan* SynthPlanForRow(int row);
// The reference impedance of the installed kit module, or 50 ohm without one.
double ReferenceImpedanceOhm();
// The translation of an English text, or the text itself without a language module.
std::string TranslateText(const std::string& english);
// A message with numbered blanks: "%1" .. "%9" in the text are replaced by the values in
// order; "%%" is one percent sign. A blank without a value stays as it is.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values);
// The translation of a message with blanks, filled in: the translator may move the blanks.
std::string TranslateFormat(const std::string& english, std::initializer_list<std::string_view> values);
// The message of a failure in both forms; a file failure thrown below the language's reach is
// put in the user's language here.
TReason ReasonOf(const std::exception& failure);
// A value that fills a blank of a message: a name or a number, the same in every language, or a
// reason (or a failure's message) that has a text of its own in each.
class TBlank {
 public:
  TBlank(std::string_view same) : english_(same), shown_(same) {}
  TBlank(const std::string& same) : english_(same), shown_(same) {}
  TBlank(const char* same) : english_(same), shown_(same) {}
  TBlank(const TReason& reason) : english_(reason.English), shown_(reason.OnScreen()) {}
  TBlank(const std::exception& failure) : TBlank(ReasonOf(failure)) {}
  const std::string& English() const { return english_; }
  const std::string& Shown() const { return shown_; }

 private:
  std::string english_;
  std::string shown_;
};
// A message with blanks in both forms: the English text filled with the values' English, and
// its translation filled with the values' shown texts.
TReason ReasonWith(const std::string& english, std::initializer_list<TBlank> values);
// Two reasons one after the other, each on lines of its own.
TReason JoinLines(const TReason& first, const TReason& second);
// Whether a text a user or a client sets holds CR, LF or NUL, which no line of a file the
// program writes line by line can keep: every such text is refused where it is set, with
// LineBreakRefusal as the reason (the window's keyboard and file dialogs, every client's text),
// so that no writer has to blank it.
bool HoldsLineBreak(std::string_view text);
TReason LineBreakRefusal();
// Why a text that a file written line by line keeps as the value of a line (a kit's and a
// standard's name, a window's title, a file name a state keeps) cannot be kept as written, or an
// empty reason when it can: a line break as above; a blank or a control byte (<= 0x20) at
// either end, which every reader trims, so the text would read back cut, or name another file;
// and where maxBytes is given (a kit's names, which the kit reader takes up to
// TCalKit::MaxTextBytes), a longer text, which would make the next start refuse the whole file.
// The setters of those texts refuse such a text with this reason; other texts (a file name only
// opened or written, a client's search text) may begin or end as they like.
TReason LineTextRefusal(std::string_view text, size_t maxBytes = 0);
// A failure whose message is English for the automation clients and translated on the screen.
EAbort AbortWith(const std::string& english, std::initializer_list<TBlank> values, int helpContext = 0);
// What went wrong with a file, in the user's language for the usual causes, else the
// system's own text.
std::string FileErrorText(const std::error_code& error);
// A failed file operation's message in both forms.
TReason FileReason(const platform::FileResult& result);
// Why the settings file the store found at its start was not read, and what the program does
// about it, in both forms (the user's language as it is when asked).
TReason SettingsNotReadReason(const platform::SettingsStore& store);

// Remembers the whole registry and restores it on destruction; in between the holder sets
// whatever it needs: `TScopedServices s; s->Device = &fake;`.
class TScopedServices {
 public:
  TScopedServices() : saved_(Services()) {}
  explicit TScopedServices(const TServices& replacement) : saved_(Services()) { Services() = replacement; }
  ~TScopedServices() { Services() = saved_; }
  TScopedServices(const TScopedServices&) = delete;
  TScopedServices& operator=(const TScopedServices&) = delete;

  TServices* operator->() { return &Services(); }
  TServices& operator*() { return Services(); }

 private:
  TServices saved_;
};
