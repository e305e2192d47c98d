#pragma once
// The real-key walk of keypad callers shared by the typed-value tests: where a keypad's row is
// and how a user opens the keypad on it, what the row and the keypad show, and the walks of
// callers (typed values the row then shows) and of refused cases (typed values the keypad
// refuses with a message, nothing set).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/NumberFormat.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "shell/MainFrm.h"
#include "tests/dialogs/RealKeysRig.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "ui/Panel.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/EmiStringGrid.h"

namespace typedwalk {

using namespace realkeysrig;

inline TMeasurement& ActiveTrace() { return *MainFrm->GetView(0)->Measurements->GetActive(); }

// The keypad in front: its value and unit as it opened ("-" when none is up).
inline std::string KeypadShows() {
  auto* pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeModalWidget());
  if (pad == nullptr) pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeWindow());
  if (pad == nullptr || !pad->isVisible()) return "-";
  const std::string unit = pad->UnitEdit->Text();
  return pad->CommonEdit->Text() + (unit.empty() ? "" : " " + unit);
}

inline bool KeypadUp() { return KeypadShows() != "-"; }

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text of a cell of the grid of the window in front.
inline std::string GridCell(int column, int row, const char* name = "sgList") {
  QWidget* modal = QApplication::activeModalWidget();
  auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>(name) : nullptr;
  if (grid == nullptr || grid->RowCount() <= row || grid->ColCount() <= column) return "-";
  std::string text = grid->Cell(column, row);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline TDrawingPlane& Plane() { return *MainFrm->GetView(0)->DrawingPlane; }

// Where a keypad's row is, and so how a user opens the keypad on it.
struct TPlace {
  enum TKind { kPanel, kCell, kLabel, kTitle, kReadout, kHint } Kind;
  const char* Panel = nullptr;  // the value panel of a dialog's row
  int Column = 0;               // a cell of the grid of the window in front
  int Row = 0;
  int Index = 0;                // the chart's label area, the active trace's title box, a marker's tag
  const char* Grid = "sgList";  // the grid of a cell
};
inline TPlace Row(const char* panel) { return {TPlace::kPanel, panel}; }
inline TPlace Cell(int column, int row) { return {TPlace::kCell, nullptr, column, row}; }
// A cell of the grid of that name, in a window of more than one grid.
inline TPlace CellOf(const char* grid, int column, int row) { return {TPlace::kCell, nullptr, column, row, 0, grid}; }
inline TPlace ChartLabel(int area) { return {TPlace::kLabel, nullptr, 0, 0, area}; }
inline TPlace TitleBox(int box) { return {TPlace::kTitle, nullptr, 0, 0, box}; }
inline TPlace Readout(int tag) { return {TPlace::kReadout, nullptr, 0, 0, tag}; }
// The hint box the chart shows over a marker's readout while the pointer rests on it.
inline TPlace ReadoutHint(int tag) { return {TPlace::kHint, nullptr, 0, 0, tag}; }

inline TMarker* MarkerOfActive(int tag) {
  TMarkerList* list = ActiveTrace().Markers;
  if (list == nullptr) return nullptr;
  if (tag == TMarker::ReferenceTag) return list->EnableReference ? list->GetReferenceMarker() : nullptr;
  return list->MarkerExists(tag) ? list->FindMarker(tag) : nullptr;
}

// The hint box over the readout of the marker, when it is up: its text and where it is.
inline std::optional<std::pair<std::string, TScreenRect>> ReadoutHintShown(int tag) {
  TDrawingPlane& plane = Plane();
  plane.PaintNow();
  const TScreenRect r = plane.LabelHotAreas[15].Rect;
  if (plane.HintKind != 27 || plane.HitMarker != tag || r.Right <= r.Left || r.Bottom <= r.Top) return std::nullopt;
  std::string text;
  TScreenRect box;
  if (!plane.HintBox(plane.KeptCanvas(), text, box)) return std::nullopt;
  return std::make_pair(text, r);
}

// The name the marker table gives the marker's row: "R" for the reference, "Δn" for a marker
// read from it, else its number.
inline std::string TableName(const TMarker& m) {
  if (m.IsReference()) return "R";
  return (m.GetList()->EnableReference ? std::string("\xCE\x94") : std::string()) + std::to_string(m.Tag + 1);
}

// What the row shows now (on the window's thread).
inline std::string RowText(const TPlace& place) {
  switch (place.Kind) {
    case TPlace::kPanel: return Shown(place.Panel);
    case TPlace::kCell: return GridCell(place.Column, place.Row, place.Grid);
    case TPlace::kLabel: {
      TDrawingPlane& plane = Plane();
      plane.PaintNow();
      switch (place.Index) {
        case 3: return Trimmed(plane.StimFirstValue);
        case 9: return Trimmed(plane.StimSecondValue);
        case 11: return Trimmed(plane.TimeFirstValue);
        case 14: return Trimmed(plane.TimeSecondValue);
        default: return "-";
      }
    }
    case TPlace::kTitle: {
      const TMeasurement& t = ActiveTrace();
      const double v = place.Index == 3 ? t.GetScaleDiv() : t.GetRefValue();
      return FormatFloat("###0.0###", v) + " " + t.GetResponseUnitText();
    }
    case TPlace::kReadout:
    case TPlace::kHint: {
      const TMarker* m = MarkerOfActive(place.Index);
      if (m == nullptr) return "-";
      // The hint box reads as the table: the row's name, a blank, the position.
      if (place.Kind == TPlace::kHint) {
        if (const auto hint = ReadoutHintShown(place.Index)) {
          const std::string name = m->IsReference() || m->GetList()->EnableReference ? TableName(*m)
                                                                                     : "M" + std::to_string(m->Tag + 1);
          const std::string& text = hint->first;
          if (text.rfind(name + " ", 0) != 0) return "the hint box \"" + text + "\", not named \"" + name + " \"";
          return Trimmed(text.substr(name.size() + 1));
        }
      }
      return Trimmed(m->GetArgumentText());
    }
  }
  return "-";
}

// The widget a click on the row goes to, and the point in it (nullopt while it is not there).
inline std::optional<std::pair<QWidget*, QPoint>> RowPoint(const TPlace& place) {
  const auto middle = [](const auto& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };
  switch (place.Kind) {
    case TPlace::kPanel: {
      QWidget* w = InFront(place.Panel);
      if (w == nullptr) return std::nullopt;
      return std::make_pair(w, QPoint(w->width() / 2, w->height() / 2));
    }
    case TPlace::kCell: {
      QWidget* modal = QApplication::activeModalWidget();
      auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>(place.Grid) : nullptr;
      if (grid == nullptr || grid->RowCount() <= place.Row || grid->ColCount() <= place.Column) return std::nullopt;
      return std::make_pair(static_cast<QWidget*>(grid), middle(grid->CellRect(place.Column, place.Row)));
    }
    case TPlace::kLabel:
    case TPlace::kTitle:
    case TPlace::kReadout:
    case TPlace::kHint: {
      TDrawingPlane& plane = Plane();
      plane.PaintNow();
      TScreenRect r;
      if (place.Kind == TPlace::kLabel) r = plane.LabelHotAreas[static_cast<size_t>(place.Index)].Rect;
      if (place.Kind == TPlace::kTitle) r = ActiveTrace().TitleHotAreas[place.Index].Rect;
      if (place.Kind == TPlace::kReadout) {
        const TMarker* m = MarkerOfActive(place.Index);
        if (m != nullptr) r = m->ReadoutRect;
      }
      if (place.Kind == TPlace::kHint) {
        const auto hint = ReadoutHintShown(place.Index);
        if (hint) r = hint->second;
      }
      if (r.Right <= r.Left || r.Bottom <= r.Top) return std::nullopt;
      return std::make_pair(static_cast<QWidget*>(&plane), middle(r));
    }
  }
  return std::nullopt;
}

// A shown value read as its number and unit: "7000.0 MHz" reads as "7000 MHz"; the "/div" of a
// scale and the "/" of the chart's scale box are no part of the unit.
struct TReading {
  bool Number = false;
  double Value = 0;
  std::string Unit;
};

inline TReading Read(const std::string& text) {
  TReading r;
  const std::string t = Trimmed(text);
  const size_t blank = t.find(' ');
  const std::string number = t.substr(0, blank);
  try {
    size_t used = 0;
    r.Value = std::stod(number, &used);
    r.Number = used == number.size();
  } catch (...) {
    return r;
  }
  r.Unit = blank == std::string::npos ? std::string() : Trimmed(t.substr(blank + 1));
  for (const char* tail : {"/div", "/"}) {
    const std::string s(tail);
    if (r.Unit.size() >= s.size() && r.Unit.compare(r.Unit.size() - s.size(), s.size(), s) == 0) {
      r.Unit.erase(r.Unit.size() - s.size());
      break;
    }
  }
  return r;
}

// The same number to the six decimals a row shows (a keypad may open on more of them), and the
// same unit where `b` names one.
inline bool SameReading(const std::string& a, const std::string& b) {
  const TReading x = Read(a);
  const TReading y = Read(b);
  if (!x.Number || !y.Number) return Trimmed(a) == Trimmed(b);
  const bool same = std::fabs(x.Value - y.Value) <= 5e-7 * (1 + 1e-9);
  return same && (y.Unit.empty() || x.Unit == y.Unit);
}

// One keypad caller, reached as a user reaches it.
struct TCaller {
  std::string What;
  std::function<void()> Fixture;  // the value the row starts from, put into the model
  std::vector<const char*> Way;   // "L<n>"/"R<n>": a soft key; else a button of the window in front
  const char* Window;             // the window of the row ("MainFrm": the chart)
  TPlace Place;
  QStringList Keys;               // typed once the keypad is up
  std::string Then;               // what the row shows after them
  bool NamesTheUnit = false;      // the keypad must show the unit the row shows
};

// Closes the chart's keypad when one stayed up (the chart's keypad is no modal window).
inline void CloseChartKeypad() {
  OnUi([] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* pad = qobject_cast<TDigitalKeyboardFrm*>(w); pad != nullptr && pad->isVisible()) pad->close();
    }
  });
}

// Begins a round: puts the fixture into the model, closes what is open, reaches the row's window
// as a user does (`way`: "L<n>"/"R<n>" a soft key, else a button of the window in front) and
// opens the keypad from the row. What the row showed before the click, or nullopt (after the
// failure) when no keypad came.
inline std::optional<std::string> OpenFromRow(TRealKeysRig& rig, const std::string& what,
                                              const std::function<void()>& fixture,
                                              const std::vector<const char*>& way, const char* window,
                                              const TPlace& place) {
  rig.Step(what);
  rig.CloseDownTo(nullptr);
  CloseChartKeypad();
  OnUi([&] { fixture(); });
  const bool chart = std::string(window) == "MainFrm";
  for (const char* step : way) {
    bool reached = false;
    if (step[0] == 'L' || step[0] == 'R') {
      reached = rig.SoftKey(step[0] == 'L', std::atoi(step + 1));
    } else {
      reached = rig.WaitFor([step] { return InFront(step) != nullptr; }) && rig.ClickOn(step);
      if (!reached) rig.Failed(std::string("no ") + step);
    }
    if (!reached) return std::nullopt;
  }
  if (!chart && !rig.WaitUp(window)) return std::nullopt;
  // The hint box comes up while the pointer rests on the readout.
  if (place.Kind == TPlace::kHint) {
    const TPlace readout = Readout(place.Index);
    if (!rig.WaitFor([&] { return RowPoint(readout).has_value(); })) {
      rig.Failed("no readout of the marker");
      return std::nullopt;
    }
    if (!rig.Aim([] { return static_cast<QWidget*>(&Plane()); }, OnUi([&] { return RowPoint(readout)->second; })))
      return std::nullopt;
  }
  if (!rig.WaitFor([&] { return RowPoint(place).has_value(); })) {
    rig.Failed("the row is not there");
    return std::nullopt;
  }
  // A cell right of the columns the grid shows is reached as a user reaches it: a click on the
  // last column shown in its row, then Right until the grid has scrolled it into view.
  if (place.Kind == TPlace::kCell) {
    const auto lastShown = [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>(place.Grid) : nullptr;
      return grid != nullptr ? grid->LeftCol() + grid->VisibleColCount() - 1 : place.Column;
    };
    if (const int last = OnUi(lastShown); last < place.Column) {
      const TPlace shown{TPlace::kCell, nullptr, last, place.Row, 0, place.Grid};
      QStringList right;
      for (int i = last; i < place.Column; ++i) right << "Right";
      rig.Click([&]() -> QWidget* {
        const auto at = RowPoint(shown);
        return at ? at->first : nullptr;
      }, right, 30, OnUi([&] { return RowPoint(shown)->second; }), 1);
      if (!rig.WaitFor([&] { return lastShown() >= place.Column; })) {
        rig.Failed("the cell stays right of the columns the grid shows");
        return std::nullopt;
      }
    }
  }
  const std::string before = OnUi([&] { return RowText(place); });
  rig.Click([&]() -> QWidget* {
    const auto at = RowPoint(place);
    return at ? at->first : nullptr;
  }, {}, 30, OnUi([&] { return RowPoint(place)->second; }), place.Kind == TPlace::kCell ? 2 : 1);
  if (!rig.WaitFor(KeypadUp)) {
    rig.Failed("no keypad from the row showing \"" + before + "\"");
    return std::nullopt;
  }
  return before;
}

// Walks the callers in one program start: opens each keypad from its row, checks that it shows
// the row's value (in the row's unit where it has units), types the keys and checks what the
// row shows then.
inline void WalkCallers(TRealKeysRig& rig, const std::vector<TCaller>& callers) {
  for (const TCaller& caller : callers) {
    const auto shown = OpenFromRow(rig, caller.What, caller.Fixture, caller.Way, caller.Window, caller.Place);
    if (!shown) continue;
    const std::string& before = *shown;
    const TPlace& place = caller.Place;
    const bool chart = std::string(caller.Window) == "MainFrm";
    const std::string opened = OnUi(KeypadShows);
    if (!SameReading(before, opened) || (caller.NamesTheUnit && Read(opened).Unit != Read(before).Unit))
      rig.Failed("the row shows \"" + before + "\", its keypad opened \"" + opened + "\"");
    rig.Type(caller.Keys);
    const auto done = [&] {
      if (KeypadUp() || (!chart && !Back(caller.Window))) return false;
      return SameReading(RowText(place), caller.Then);
    };
    if (!rig.WaitFor(done, chart ? kWindowWait : kWindowWait)) {
      rig.Failed("the row shows \"" + OnUi([&] { return RowText(place); }) + "\", not \"" + caller.Then +
                 "\" (the keypad opened \"" + opened + "\")");
    }
  }
  CloseChartKeypad();
  rig.CloseDownTo(nullptr);
}

inline QStringList Keys(const char* typed) {
  QStringList keys;
  for (const char* c = typed; *c != '\0'; ++c) {
    keys << (*c == '.' ? QString("period") : *c == '-' ? QString("minus") : QString(QChar(*c)));
  }
  return keys << "Return";
}

inline std::string KeypadCaption() {
  auto* pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeModalWidget());
  if (pad == nullptr) pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeWindow());
  return pad != nullptr && pad->isVisible() ? pad->TopPanel->Caption() : "-";
}

inline QMessageBox* MessageUp() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) return b;
  }
  return nullptr;
}

struct TRefusedCase {
  std::string What;
  std::function<void()> Fixture;
  std::vector<const char*> Way;
  const char* Window;
  TPlace Place;
  QStringList Keys;               // typed once the keypad is up, Return last
  std::string Refusal;            // what the message says
  std::function<std::string()> Kept = {};  // "" while what the fixture set stands, else what moved
  std::function<void()> Change = {};       // done by a client before the last key (Return)
  bool Later = false;             // the Return only once the keypad shows the change
  const char* After = nullptr;    // the window in front after Escape, when not the row's (a pick list's)
};

inline void WalkRefusedCases(TRealKeysRig& rig, const std::vector<TRefusedCase>& cases) {
  for (const TRefusedCase& c : cases) {
    const auto before = OpenFromRow(rig, c.What, c.Fixture, c.Way, c.Window, c.Place);
    if (!before) continue;
    QStringList keys = c.Keys;
    const QString last = keys.takeLast();
    rig.Type(keys);
    if (c.Change) {
      // The digits are in the keypad before the client acts.
      const auto shows = [] { return KeypadCaption() + ": " + KeypadShows(); };
      const std::string typed = OnUi(shows);
      OnUi([&] { c.Change(); });
      if (c.Later && !rig.WaitFor([&] { return shows() != typed; }, 3s))
        rig.Failed("the keypad still shows \"" + typed + "\"");
    }
    rig.Type({last});
    if (!rig.WaitFor([] { return MessageUp() != nullptr; }, 5s)) {
      rig.Failed("no message; the row shows \"" + OnUi([&] { return RowText(c.Place); }) + "\", the keypad " +
                 (OnUi(KeypadUp) ? "is up" : "is gone"));
      continue;
    }
    const std::string said = OnUi([] { return MessageUp()->text().toStdString(); });
    if (said.find(c.Refusal) == std::string::npos)
      rig.Failed("the message says \"" + said + "\", not \"" + c.Refusal + "\"");
    rig.Click([]() -> QWidget* {
      QMessageBox* b = MessageUp();
      return b != nullptr ? b->button(QMessageBox::Ok) : nullptr;
    });
    if (!rig.WaitFor([] { return MessageUp() == nullptr && KeypadUp(); }, 5s)) {
      rig.Failed("after the message the keypad " + std::string(OnUi(KeypadUp) ? "is up" : "is gone"));
    }
    const std::string moved = c.Kept ? OnUi(c.Kept) : std::string();
    if (!moved.empty()) rig.Failed("a value was set: " + moved);
    rig.Type({"Escape"});
    const bool chart = std::string(c.Window) == "MainFrm";
    const char* after = c.After != nullptr ? c.After : c.Window;
    if (!rig.WaitFor([&] { return !KeypadUp() && (chart || Back(after)); }, 5s))
      rig.Failed("the keypad stayed after Escape");
    // The row as it was, where no client changed its unit and no value was set before.
    if (!c.Change && !keys.contains("Return") && !rig.WaitFor([&] { return RowText(c.Place) == *before; }, 3s)) {
      rig.Failed("the row showed \"" + *before + "\", now \"" + OnUi([&] { return RowText(c.Place); }) + "\"");
    }
  }
  CloseChartKeypad();
  rig.CloseDownTo(nullptr);
}

}  // namespace typedwalk
