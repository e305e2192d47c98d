/*
 * Builds and runs the analysis dialog: five group buttons each show one panel of caption and value
 * rows, for port 1's fixture simulator, conversion of the active trace, its limit and ripple
 * tests, and the time gate of the active channel window. A click on a row toggles a setting or
 * opens a keypad, a pick list, a file browser or a factory editor, then calls RefreshValues, which
 * rereads the active channel, trace and window and rewrites the value texts. Results that arrive
 * later are applied only while the same channel, trace or window is still active, and a QPointer
 * guards the refresh once the dialog may be gone. Gate ends are kept in seconds and shown and
 * typed in the selected distance unit.
 */
#include "dialogs/traces/AnalysisDialog.h"

#include <QPointer>
#include <cmath>
#include <charconv>
#include <filesystem>
#include <memory>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/Numbers.h"
#include "base/ProgramPaths.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/TimeDomainSettings.h"
#include "widgets/DialogSkin.h"
#include "widgets/DriveListFrm.h"
#include "widgets/LbButton.h"

namespace {

namespace fs = std::filesystem;

// Indexed by the trace's ConversionType and the window's GatingType and GatingShape through
// WordOf, so the word order must follow those values; in RefreshValues an empty word blanks the
// function row but leaves the type and shape rows as they were.
constexpr const char* kFunctionWords[] = {"Impedance Z", "Admittance Y", "Inverse 1/S", "Conjugation"};
constexpr const char* kGateTypeWords[] = {"BandPass", "Notch"};
constexpr const char* kGateShapeWords[] = {"Minimum", "Normal", "Wide", "Maximum"};

// The browser's kind for two-port Touchstone files.
constexpr int kTwoPortKind = 4;

// A range check: any value from UnitSeconds to UnitFeet counts as known; for anything else the
// gate conversions below pass seconds through unchanged.
bool KnownDistanceUnit(int unit) { return unit >= TScannerModule::UnitSeconds && unit <= TScannerModule::UnitFeet; }

// The fixture file as the row shows it: without its folder (a name written on Windows too).
std::string FileLabel(const std::string& file) {
  // Example: C:\fix\a.s2p and fix/a.s2p both give a.s2p; an empty file name gives "-" for the row.
  if (file.empty()) return "-";
  const size_t cut = file.find_last_of("/\\");
  return cut == std::string::npos ? file : file.substr(cut + 1);
}

// Strips trailing zeros of a fraction, and the point when nothing follows it.
std::string WithoutTrailingZeros(std::string text) {
  // Text without a point is kept whole, so "1200" keeps its zeros; "12.500" becomes "12.5" and
  // "3.000" becomes "3".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Gives six significant digits. Non-finite values become words, and zero becomes "0" before log10
// is taken of it.
std::string TAnalysisFrm::ImpedanceText(double ohm) {
  if (!std::isfinite(ohm)) return std::isnan(ohm) ? "NAN" : (ohm > 0 ? "INF" : "-INF");
  if (ohm == 0) return "0";
  // to_chars: the decimal point whatever the process's locale says.
  char buffer[400];
  // The rounded value, not the raw one, chooses the format: 999999.7 rounds to 1e6, so it goes to
  // the scientific branch as "1E+06" and is never shown as a seven-digit fixed number.
  const double rounded = RoundToSignificantDigits(6, ohm);
  if (std::fabs(rounded) >= 1e6 || std::fabs(ohm) < 1e-5) {
    // One leading digit and five fraction digits make six significant digits. Example: 1234567
    // gives "1.23457e+06", split below into mantissa "1.23457", sign '+' and exponent "06", so
    // "1.23457E+06"; 2e-6 gives "2E-06".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, ohm, std::chars_format::scientific, 5).ptr;
    std::string text(buffer, end);
    const size_t e = text.find('e');
    // At least two exponent digits, as "E+06".
    std::string exponent = text.substr(e + 2);
    if (exponent.size() < 2) exponent.insert(0, "0");
    return WithoutTrailingZeros(text.substr(0, e)) + "E" + text[e + 1] + exponent;
  }
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  // Enough decimals for six significant digits, and none from 100000 up. Example: 50 has magnitude
  // 1, so four decimals, "50.0000", trimmed to "50"; 0.0001234 has magnitude -4, so nine decimals,
  // "0.000123400", trimmed to "0.0001234".
  const int decimals = std::max(0, 5 - magnitude);
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals).ptr;
  return WithoutTrailingZeros(std::string(buffer, end));
}

// Converts seconds to what the rows and keypads show; UnitToGate is its inverse and is applied
// when a typed value is stored. Both read the unit selected at the moment of the call.
double TAnalysisFrm::GateToUnit(double seconds) {
  return KnownDistanceUnit(SelectedDistanceUnit()) ? TTimeDomainSettings::TimeToUnit(seconds) : seconds;
}

double TAnalysisFrm::UnitToGate(double value) {
  return KnownDistanceUnit(SelectedDistanceUnit()) ? TTimeDomainSettings::UnitToTime(value) : value;
}

// Each Active... accessor checks every link for null, so with no main window, window, channel or
// trace list the handlers do nothing but refresh.
TRangeView* TAnalysisFrm::ActiveView() {
  TMainFrm* main = LiveMainFrm();
  return main != nullptr ? main->GetActiveView() : nullptr;
}

TRange* TAnalysisFrm::ActiveChannel() {
  TRangeView* view = ActiveView();
  return view != nullptr ? view->GetRange() : nullptr;
}

TMeasurement* TAnalysisFrm::ActiveTrace() {
  TRangeView* view = ActiveView();
  if (view == nullptr || view->GetTraces() == nullptr) return nullptr;
  return view->GetTraces()->GetActive();
}

// 0 when no trace is active; the keypad setters compare the value taken at opening with the one
// taken on Ok.
uint64_t TAnalysisFrm::ActiveTraceSerial() {
  const TMeasurement* trace = ActiveTrace();
  return trace != nullptr ? trace->GetSerial() : 0;
}

// The serial is captured once, when the keypad opens; the check lambda later passes it to
// TraceLostText together with the trace that is active then.
TKeypadBasisReader TAnalysisFrm::TraceRecord(TKeypadBasisReader basis) {
  return ForRecord([opened = ActiveTraceSerial()] { return TraceLostText(opened, ActiveTrace()); }, std::move(basis));
}

// Same as TraceRecord for the channel, with 0 standing for no channel at opening.
TKeypadBasisReader TAnalysisFrm::ChannelRecord(TKeypadBasisReader basis) {
  const TRange* ch = ActiveChannel();
  return ForRecord([opened = ch != nullptr ? ch->GetSerial() : 0] { return ChannelLostText(opened, ActiveChannel()); },
                   std::move(basis));
}

// nullptr when there is no trace or the trace has no limit line; the offset rows' setters then
// store nothing and their getters read 0.
TLimitLine* TAnalysisFrm::ActiveLimitLine() {
  TMeasurement* trace = ActiveTrace();
  return trace != nullptr ? trace->LimitLine : nullptr;
}

// The value panel takes the name with "Value" appended, so "pnPortZ0" gives "pnPortZ0Value";
// parenting both panels to the group makes them show and hide with it.
void TAnalysisFrm::MakeRow(ui::Panel* group, ui::Panel*& caption, ui::Panel*& value, const std::string& name,
                           const char* english) {
  caption = MakeCaptionPanel(name, english);
  value = MakeValuePanel(name + "Value");
  caption->setParent(group);
  value->setParent(group);
}

TAnalysisFrm::TAnalysisFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Analysis")) {
  SetName("AnalysisFrm");
  SetKeyHandler(true);
  bt1Fixture = MakeButton(this, "bt1Fixture", TranslateText(TranslationKey("Fixture Simulator")));
  bt2Conversion = MakeButton(this, "bt2Conversion", TranslateText(TranslationKey("Conversion")));
  bt3LimitTest = MakeButton(this, "bt3LimitTest", TranslateText(TranslationKey("Limit Test")));
  bt4RippleTest = MakeButton(this, "bt4RippleTest", TranslateText(TranslationKey("Ripple Test")));
  btGating = MakeButton(this, "btGating", TranslateText(TranslationKey("Gating")));
  // One group panel per group button; Groups pairs them and chooses which one shows at the end of
  // the constructor.
  pn1 = TTouchForm::MakeGroupPanel(this, "pn1");
  pn2 = TTouchForm::MakeGroupPanel(this, "pn2");
  pn3 = TTouchForm::MakeGroupPanel(this, "pn3");
  pn4 = TTouchForm::MakeGroupPanel(this, "pn4");
  pn5 = TTouchForm::MakeGroupPanel(this, "pn5");

  // Fixture simulator of port 1.
  MakeRow(pn1, pnPortZConversion, pnPortZConversionValue, "pnPortZConversion", TranslationKey("Port ZConversion"));
  MakeRow(pn1, pnPortZ0, pnPortZ0Value, "pnPortZ0", TranslationKey("Port Z0"));
  MakeRow(pn1, pnDeEmbedding, pnDeEmbeddingValue, "pnDeEmbedding", TranslationKey("De-Embedding"));
  MakeRow(pn1, pnDESparam, pnDESparamValue, "pnDESparam", TranslationKey("S-parameters File"));
  MakeRow(pn1, pnEmbedding, pnEmbeddingValue, "pnEmbedding", TranslationKey("Embedding"));
  MakeRow(pn1, pnESparam, pnESparamValue, "pnESparam", TranslationKey("S-parameters File"));
  // Toggles the active channel's Z conversion; with no channel active, only the texts are
  // refreshed.
  BindRow(*pnPortZConversion, *pnPortZConversionValue, [this] {
    if (TRange* ch = ActiveChannel()) ch->SetZConversionEnabled(!ch->ZConvEnabled);
    RefreshValues();
  });
  QPointer<TAnalysisFrm> self(this);
  // A keypad writes only into the target it was opened for: when automation deleted or
  // replaced that one meanwhile, the value typed is dropped rather than given to another.
  BindRow(*pnPortZ0, *pnPortZ0Value, [this, self] {
    OpenKeypad(
        TranslateText(TranslationKey("Port Z0")), 0, ukOhm,
        [self, opened = ActiveChannel()](double x) {
          if (TRange* ch = ActiveChannel(); ch != nullptr && ch == opened) ch->SetZConversionValue(0, x);
          if (self) self->RefreshValues();
        },
        [] {
          const TRange* ch = ActiveChannel();
          return ch != nullptr ? ch->GetZConversionValue(0) : 0.0;
        },
        0, TShownUnit::Scaled, ChannelRecord(WithinRange(TRange::MinZConversion, TRange::MaxZConversion)));
    RefreshValues();
  });
  BindRow(*pnDeEmbedding, *pnDeEmbeddingValue, [this] {
    if (TRange* ch = ActiveChannel()) ch->SetDeembeddingEnabled(0, !ch->GetDeembeddingEnabled(0));
    RefreshValues();
  });
  // false loads the de-embedding file and true (below) the embedding file, both at index 0.
  BindRow(*pnDESparam, *pnDESparamValue, [this] { LoadFixture(false); });
  BindRow(*pnEmbedding, *pnEmbeddingValue, [this] {
    if (TRange* ch = ActiveChannel()) ch->SetEmbeddingEnabled(0, !ch->GetEmbeddingEnabled(0));
    RefreshValues();
  });
  BindRow(*pnESparam, *pnESparamValue, [this] { LoadFixture(true); });

  // Conversion of the active trace.
  MakeRow(pn2, pnConversionState, pnConversionValue, "pnConversionState", TranslationKey("Conversion"));
  MakeRow(pn2, pnFunction, pnFunctionValue, "pnFunction", TranslationKey("Function"));
  BindTraceSwitch(
      *pnConversionState, *pnConversionValue, [](const TMeasurement& t) { return t.ConversionOn; },
      [](TMeasurement& t, bool on) { t.SetConversionOn(on); });
  BindRow(*pnFunction, *pnFunctionValue, [this] {
    if (TMainFrm* main = LiveMainFrm()) {
      ui::Form& owner = *main;
      // The conversion list applies the chosen function itself on Ok, so only the texts need
      // refreshing here; its owner is the main window, not this dialog.
      RunSubDialog([&owner] { return RunConversionList(owner); });
    }
    RefreshValues();
  });

  // Limit test.
  MakeRow(pn3, pnLimitTestState, pnLimitTestValue, "pnLimitTestState", TranslationKey("Limit Test"));
  MakeRow(pn3, pnLimitLine, pnLimitLineValue, "pnLimitLine", TranslationKey("Limit Line"));
  MakeRow(pn3, pnFailSign, pnFailSignValue, "pnFailSign", TranslationKey("Fail Sign"));
  MakeRow(pn3, pnStimulusOffset, pnStimulusOffsetValue, "pnStimulusOffset", TranslationKey("Stimulus Offset"));
  MakeRow(pn3, pnResponseOffset, pnResponseOffsetValue, "pnResponseOffset", TranslationKey("Response Offset"));
  btEditLimitLine = MakeButton(pn3, "btEditLimitLine", TranslateText(TranslationKey("Edit Limit Line")));
  BindTraceSwitch(
      *pnLimitTestState, *pnLimitTestValue, [](const TMeasurement& t) { return t.LimitTest; },
      [](TMeasurement& t, bool on) { t.SetLimitTest(on); });
  BindTraceSwitch(
      *pnLimitLine, *pnLimitLineValue, [](const TMeasurement& t) { return t.ShowLimit; },
      [](TMeasurement& t, bool on) { t.SetShowLimit(on); });
  BindTraceSwitch(
      *pnFailSign, *pnFailSignValue, [](const TMeasurement& t) { return t.ShowFailSign; },
      [](TMeasurement& t, bool on) { t.SetShowFailSign(on); });
  BindRow(*pnStimulusOffset, *pnStimulusOffsetValue, [this, self] {
    // In the unit the row shows the offset in: the trace's stimulus unit, followed while the
    // keypad is up.
    const auto basis = [] {
      // Frequency units by default; when the trace has a transform active, its stimulus is a
      // distance, so the drawing plane's distance unit fills the basis instead.
      TKeypadBasis b;
      b.UnitKind = ukFrequency, b.UnitIndex = 1;
      if (const TMeasurement* t = ActiveTrace(); t != nullptr && t->IsTransformActive())
        TDrawingPlane::DistanceUnit(b.UnitKind, b.UnitIndex);
      return b;
    };
    // The basis computed now picks the keypad's first unit; the lambda itself is also handed to
    // TraceRecord to be evaluated again later.
    const TKeypadBasis opened = basis();
    OpenKeypad(
        TranslateText(TranslationKey("Stimulus Offset")), opened.UnitIndex, opened.UnitKind,
        [self, opened = ActiveTraceSerial()](double x) {
          TLimitLine* line = ActiveLimitLine();
          // Stored only when the trace active on Ok has the serial taken at opening and still has
          // a limit line.
          if (line != nullptr && ActiveTraceSerial() == opened) line->SetRelativeArgument(x);
          if (self) self->RefreshValues();
        },
        [] {
          const TLimitLine* line = ActiveLimitLine();
          return line != nullptr ? line->GetRelativeArgument() : 0.0;
        },
        0, TShownUnit::Fixed, TraceRecord(basis));
    RefreshValues();
  });
  BindRow(*pnResponseOffset, *pnResponseOffsetValue, [this, self] {
    // A keypad with no unit (ukNone); the value is stored under the same trace check as the
    // stimulus offset.
    OpenKeypad(
        TranslateText(TranslationKey("Response Offset")), 0, ukNone,
        [self, opened = ActiveTraceSerial()](double x) {
          TLimitLine* line = ActiveLimitLine();
          if (line != nullptr && ActiveTraceSerial() == opened) line->SetRelativeValue(x);
          if (self) self->RefreshValues();
        },
        [] {
          const TLimitLine* line = ActiveLimitLine();
          return line != nullptr ? line->GetRelativeValue() : 0.0;
        },
        0, TShownUnit::Scaled, TraceRecord());
    RefreshValues();
  });
  // The editors open through the main window's factory by class name; RunEditor explains why the
  // values are held while they run.
  BindButton(*btEditLimitLine, [this] { RunEditor("TLimitEditFrm"); });

  // Ripple test.
  MakeRow(pn4, pnRippleTestState, pnRippleTestValue, "pnRippleTestState", TranslationKey("Ripple Test"));
  MakeRow(pn4, pnRippleLine, pnRippleLineValue, "pnRippleLine", TranslationKey("Limit Line"));
  MakeRow(pn4, pnRippleFailSign, pnRippleFailSignValue, "pnRippleFailSign", TranslationKey("Fail Sign"));
  btEditRippleLimit = MakeButton(pn4, "btEditRippleLimit", TranslateText(TranslationKey("Edit Ripple Limit")));
  BindTraceSwitch(
      *pnRippleTestState, *pnRippleTestValue, [](const TMeasurement& t) { return t.RippleTest; },
      [](TMeasurement& t, bool on) { t.SetRippleTest(on); });
  BindTraceSwitch(
      *pnRippleLine, *pnRippleLineValue, [](const TMeasurement& t) { return t.ShowRippleLimit; },
      [](TMeasurement& t, bool on) { t.SetShowRippleLimit(on); });
  BindTraceSwitch(
      *pnRippleFailSign, *pnRippleFailSignValue, [](const TMeasurement& t) { return t.ShowRippleFailSign; },
      [](TMeasurement& t, bool on) { t.SetShowRippleFailSign(on); });
  BindButton(*btEditRippleLimit, [this] { RunEditor("TRippleEditFrm"); });

  // Time gate of the channel window.
  MakeRow(pn5, pnGating, pnGatingValue, "pnGating", TranslationKey("Gating"));
  MakeRow(pn5, pnStart, pnStartValue, "pnStart", TranslationKey("Start"));
  MakeRow(pn5, pnStop, pnStopValue, "pnStop", TranslationKey("Stop"));
  MakeRow(pn5, pnType, pnTypeValue, "pnType", TranslationKey("Type"));
  MakeRow(pn5, pnShape, pnShapeValue, "pnShape", TranslationKey("Shape"));
  BindRow(*pnGating, *pnGatingValue, [this] {
    // Toggles gating on the active channel window, reading the current flag from its time-domain
    // settings.
    if (TRangeView* view = ActiveView()) view->SetGatingEnabled(!view->TimeDomain.EnableGating);
    RefreshValues();
  });
  BindRow(*pnStart, *pnStartValue, [this] { GateKeypad(TranslationKey("Start"), false); });
  BindRow(*pnStop, *pnStopValue, [this] { GateKeypad(TranslationKey("Stop"), true); });
  BindRow(*pnType, *pnTypeValue, [this] {
    TMainFrm* main = LiveMainFrm();
    TRangeView* view = ActiveView();
    if (main != nullptr && view != nullptr) {
      // Seeded with the current type so the list opens on it; choice changes only on Ok, and it is
      // applied only if the same window is still active then.
      int choice = view->TimeDomain.GatingType;
      ui::Form& owner = *main;
      if (RunSubDialog([&owner, &choice] { return RunGatingTypeList(owner, choice); }) == ui::mrOk) {
        if (TRangeView* now = ActiveView(); now == view) now->SetGatingType(choice);
      }
    }
    RefreshValues();
  });
  BindRow(*pnShape, *pnShapeValue, [this] {
    TMainFrm* main = LiveMainFrm();
    TRangeView* view = ActiveView();
    if (main != nullptr && view != nullptr) {
      int choice = view->TimeDomain.GatingShape;
      ui::Form& owner = *main;
      if (RunSubDialog([&owner, &choice] { return RunGatingShapeList(owner, choice); }) == ui::mrOk) {
        if (TRangeView* now = ActiveView(); now == view) now->SetGatingShape(choice);
      }
    }
    RefreshValues();
  });

  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));
  BindButton(*btOk, [this] { OkAction(); });

  // The adding order gives the group indices, so Select(0) opens on the fixture simulator.
  Groups.Add(*bt1Fixture, *pn1);
  Groups.Add(*bt2Conversion, *pn2);
  Groups.Add(*bt3LimitTest, *pn3);
  Groups.Add(*bt4RippleTest, *pn4);
  Groups.Add(*btGating, *pn5);
  Groups.Select(0);

  RefreshValues();
  ArrangeControls();
}

void TAnalysisFrm::BindTraceSwitch(ui::Panel& caption, ui::Panel& value, bool (*get)(const TMeasurement&),
                                   void (*set)(TMeasurement&, bool)) {
  // get and set are captureless lambdas turned into function pointers; each click flips one flag
  // of the trace that is active at the time of the click.
  BindRow(caption, value, [this, get, set] {
    if (TMeasurement* t = ActiveTrace()) set(*t, !get(*t));
    RefreshValues();
  });
}

void TAnalysisFrm::LoadFixture(bool embedding) {
  TRange* ch = ActiveChannel();
  // Without a channel, no browser is shown.
  if (ch == nullptr) {
    RefreshValues();
    return;
  }
  const std::string current = embedding ? ch->GetEmbeddingFile(0) : ch->GetDeembeddingFile(0);
  // The browser starts from the current file's name without its folder, or from nothing; an empty
  // file gives an empty name, not the "-" the row shows.
  std::string name = current.empty() ? std::string() : FileLabel(current);
  // name is captured by reference and handed to the browser; after ui::mrOk it is taken as the
  // picked file.
  const int result = RunSubDialog([this, &name]() -> int {
    TDriveListFrm browser(MainOwner(), TranslateText(TranslationKey("Load Touchstone File")), name, kTwoPortKind);
    return browser.ShowModal();
  });
  if (result == ui::mrOk && !name.empty()) {
    // The name loaded is the name checked: a bare "fix" means "fix.s2p", and only a file that
    // is there may replace the fixture the port has.
    const std::string path = SetDefaultExtension(name, ".s2p");
    std::error_code ec;
    // A state keeps the file's name as a line of its file.
    if (!RefusedPickedName(kTwoPortKind, path, KeptAsTouchstoneFile) && fs::is_regular_file(fs::path(path), ec)) {
      // The file goes to whichever channel is active once the browser has closed.
      if (TRange* now = ActiveChannel()) {
        if (embedding) {
          now->LoadEmbeddingFile(0, path);
        } else {
          now->LoadDeembeddingFile(0, path);
        }
      }
    }
  }
  RefreshValues();
}

void TAnalysisFrm::GateKeypad(const char* english, bool stop) {
  // The keypad follows the distance unit; Ok reads the number in the unit it shows then.
  const TKeypadBasis opened = TDrawingPlane::DistanceKeypadBasis();
  OpenKeypad(TranslateText(english), opened.UnitIndex, opened.UnitKind, GateSetter(stop), [stop] {
    const TRangeView* view = ActiveView();
    if (view == nullptr) return 0.0;
    // The getter converts the stored seconds to the unit selected at each call.
    return GateToUnit(stop ? view->TimeDomain.GatingStop : view->TimeDomain.GatingStart);
  }, 0, TShownUnit::Scaled, ChannelRecord(WithinRange([] {
    // The gate's ends take the channel's alias-free time range, shown as the row shows them.
    const TRangeView* view = ActiveView();
    const TRange* range = view != nullptr ? view->GetRange() : nullptr;
    // The limits are converted the same way as the ends; min and max put the lower end first,
    // whichever way the conversion orders them.
    const double a = GateToUnit(TTimeDomainSettings::TimeMin(range));
    const double b = GateToUnit(TTimeDomainSettings::TimeMax(range));
    return std::make_pair(std::min(a, b), std::max(a, b));
  }, TDrawingPlane::DistanceKeypadBasis)));
  RefreshValues();
}

TTouchDialogFrm::TSetter TAnalysisFrm::GateSetter(bool stop) {
  QPointer<TAnalysisFrm> self(this);
  // The window is captured when the keypad opens; on Ok, x is converted back to seconds with the
  // unit selected then, and stored only in that same window.
  return [self, stop, opened = ActiveView()](double x) {
    if (TRangeView* view = ActiveView(); view != nullptr && view == opened) {
      const double t = UnitToGate(x);
      if (stop) {
        view->SetGatingStop(t);
      } else {
        view->SetGatingStart(t);
      }
    }
    if (self) self->RefreshValues();
  };
}

void TAnalysisFrm::RunEditor(const char* dialogClass) {
  TMainFrm* main = LiveMainFrm();
  if (main == nullptr) return;
  // The editor's changes show with the next refreshing click, not on the way back.
  struct THold {
    // THold sets holdValues_ for the editor's whole run, so RefreshValues calls made meanwhile
    // return at once; its destructor clears the flag even if the run throws, and only while the
    // dialog still exists.
    QPointer<TAnalysisFrm> self;
    explicit THold(TAnalysisFrm* dialog) : self(dialog) { self->holdValues_ = true; }
    ~THold() {
      if (self) self->holdValues_ = false;
    }
  } hold(this);
  RunFactoryDialog(*this, *main, dialogClass);
}

void TAnalysisFrm::ArrangeControls() {
  // The frame is laid out for 11 rows, the same count RowRect(11, w) uses for the Ok row.
  ArrangeFrame(11);
  const int w = Width();
  const int m = Margin();
  const int f = FieldHeight();
  // Splits a row into two halves with a margin between them. Example: w 400 and m 10 give a left
  // half from 10 to 195 and a right half from 205 to 390.
  const auto half = [&](int row, bool right) {
    const ui::Rect r = RowRect(row, w);
    return right ? ui::Rect((w + m) / 2, r.Top, w - m, r.Bottom) : ui::Rect(m, r.Top, (w - m) / 2, r.Bottom);
  };
  bt1Fixture->SetBoundsRect(half(2, false));
  bt3LimitTest->SetBoundsRect(half(2, true));
  bt2Conversion->SetBoundsRect(half(3, false));
  bt4RippleTest->SetBoundsRect(half(3, true));
  btGating->SetBoundsRect(RowRect(4, w));
  // The groups share the place from under the group buttons to the top of the Ok row; inside,
  // the rows keep the dialog's pitch.
  const ui::Rect area(1, RowRect(4, w).Bottom, w - 1, RowRect(11, w).Top);
  const auto inGroup = [&](int k) {
    // Rows are numbered from 1 in the group's own coordinates. Example: m 10 and f 40 put row 1 at
    // 10 to 50, row 2 at 60 to 100 and row 3 at 110 to 150.
    const int top = m + (k - 1) * (f + m);
    return ui::Rect(m - 1, top, w - m - 1, top + f);
  };
  struct TPair {
    ui::Panel* Caption;
    ui::Panel* Value;
  };
  const auto place = [&](ui::Panel* group, std::initializer_list<TPair> rows, TLbButton* button) {
    group->SetBoundsRect(area);
    int k = 1;
    for (const TPair& row : rows) PlaceCaptionPanels(*row.Caption, *row.Value, inGroup(k++));
    // An edit button takes the slot after the last row: the sixth in the limit-test group and the
    // fourth in the ripple-test group.
    if (button != nullptr) button->SetBoundsRect(inGroup(k));
  };
  place(pn1,
        {{pnPortZConversion, pnPortZConversionValue},
         {pnPortZ0, pnPortZ0Value},
         {pnDeEmbedding, pnDeEmbeddingValue},
         {pnDESparam, pnDESparamValue},
         {pnEmbedding, pnEmbeddingValue},
         {pnESparam, pnESparamValue}},
        nullptr);
  place(pn2, {{pnConversionState, pnConversionValue}, {pnFunction, pnFunctionValue}}, nullptr);
  place(pn3,
        {{pnLimitTestState, pnLimitTestValue},
         {pnLimitLine, pnLimitLineValue},
         {pnFailSign, pnFailSignValue},
         {pnStimulusOffset, pnStimulusOffsetValue},
         {pnResponseOffset, pnResponseOffsetValue}},
        btEditLimitLine);
  place(pn4,
        {{pnRippleTestState, pnRippleTestValue}, {pnRippleLine, pnRippleLineValue},
         {pnRippleFailSign, pnRippleFailSignValue}},
        btEditRippleLimit);
  place(pn5,
        {{pnGating, pnGatingValue},
         {pnStart, pnStartValue},
         {pnStop, pnStopValue},
         {pnType, pnTypeValue},
         {pnShape, pnShapeValue}},
        nullptr);
  btOk->SetBoundsRect(RowRect(11, w));
}

void TAnalysisFrm::RefreshValues() {
  // Returns at once while an editor runs; see RunEditor.
  if (holdValues_) return;
  // Each section is rewritten only while its object exists; without one, its rows keep their last
  // texts.
  if (const TRange* ch = ActiveChannel()) {
    SetValueText(*pnPortZConversionValue, OnOffWord(ch->ZConvEnabled));
    SetValueText(*pnPortZ0Value,
                 ImpedanceText(ch->GetZConversionValue(0)) + " " + TranslateText(TranslationKey("Ohm")));
    SetValueText(*pnDeEmbeddingValue, OnOffWord(ch->GetDeembeddingEnabled(0)));
    SetValueText(*pnDESparamValue, FileLabel(ch->GetDeembeddingFile(0)));
    SetValueText(*pnEmbeddingValue, OnOffWord(ch->GetEmbeddingEnabled(0)));
    SetValueText(*pnESparamValue, FileLabel(ch->GetEmbeddingFile(0)));
  }
  if (const TMeasurement* t = ActiveTrace()) {
    SetValueText(*pnConversionValue, OnOffWord(t->ConversionOn));
    const char* function = WordOf(kFunctionWords, t->ConversionType);
    // A conversion type with no word blanks the row.
    SetValueText(*pnFunctionValue, *function != '\0' ? TranslateText(function) : std::string());
    SetValueText(*pnLimitTestValue, OnOffWord(t->LimitTest));
    SetValueText(*pnLimitLineValue, OnOffWord(t->ShowLimit));
    SetValueText(*pnFailSignValue, OnOffWord(t->ShowFailSign));
    // The offset rows need both a limit line and ViewProperties, which gives the number of digits
    // shown.
    if (const TLimitLine* line = t->LimitLine; line != nullptr && ViewProperties != nullptr) {
      SetValueText(*pnStimulusOffsetValue, FormatNumberWithUnit(ViewProperties->ArgumentDigits,
                                                                t->GetStimulusUnitText(), line->GetRelativeArgument()));
      SetValueText(*pnResponseOffsetValue, FormatNumberWithUnit(ViewProperties->ValueDigits,
                                                                t->GetResponseUnitText(), line->GetRelativeValue()));
    }
    SetValueText(*pnRippleTestValue, OnOffWord(t->RippleTest));
    SetValueText(*pnRippleLineValue, OnOffWord(t->ShowRippleLimit));
    SetValueText(*pnRippleFailSignValue, OnOffWord(t->ShowRippleFailSign));
  }
  if (const TRangeView* view = ActiveView()) {
    const TTimeDomainSettings& gate = view->TimeDomain;
    SetValueText(*pnGatingValue, OnOffWord(gate.EnableGating));
    if (const char* word = WordOf(kGateTypeWords, gate.GatingType); *word != '\0') {
      SetValueText(*pnTypeValue, TranslateText(word));
    }
    if (const char* word = WordOf(kGateShapeWords, gate.GatingShape); *word != '\0') {
      SetValueText(*pnShapeValue, TranslateText(word));
    }
    // The unit kind passed to FormatKindValue; -1 marks a unit with no kind, and the start and
    // stop rows then keep their last texts.
    int kind = -1;
    switch (SelectedDistanceUnit()) {
      case TScannerModule::UnitSeconds: kind = ukTime; break;
      case TScannerModule::UnitMetres: kind = ukMetricLength; break;
      case TScannerModule::UnitFeet: kind = ukImperialLength; break;
      default: break;
    }
    if (kind >= 0) {
      // Seconds in the time table; the one-way length in metres or feet otherwise.
      const auto shown = [kind](double t) { return kind == ukTime ? t : TTimeDomainSettings::TimeToUnit(t); };
      SetValueText(*pnStartValue, FormatKindValue(shown(gate.GatingStart), kind));
      SetValueText(*pnStopValue, FormatKindValue(shown(gate.GatingStop), kind));
    }
  }
}
