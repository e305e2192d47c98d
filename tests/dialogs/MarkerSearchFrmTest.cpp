// The search dialogs on the synthetic trace: each button's stored search and where it moves
// the marker, the texts of the values, and the deletions that automation may make while one of
// their keypads or sub-dialogs is open.
#include "dialogs/markers/MarkerSearchFrm.h"

#include <functional>
#include <string>

#include "MarkerDialogRig.h"
#include "base/NumberFormat.h"
#include "dialogs/markers/MarkerMathFrm.h"
#include "dialogs/markers/SearchPeakFrm.h"
#include "dialogs/markers/SearchTargetFrm.h"
#include "ui/Panel.h"

namespace {

// Empty subclasses of the rig that only give the test groups their names; each test gets the rig's
// frame, driver and views.
class MarkerSearchDialog : public MarkerDialogRig {};
class SearchPeakDialog : public MarkerDialogRig {};
class MarkerDialogRemote : public MarkerDialogRig {};

// The one marker is reused by every case, so each case sets its argument and peak polarity again;
// the argument is put 100 above `from`, while the checks compare PointOf with `from` itself.
TEST_F(MarkerSearchDialog, EachButtonStoresItsSearchAndMovesTheMarker) {
  LoadPeaks();
  Markers().AddMarker();
  TMarker& m = *Markers().FindMarker(0);
  // With target -20 and transition 2, the two target cases expect the marker to stop on a point
  // whose value lies within 1 of -20.
  m.SetTargetValue(-20);
  m.SetTargetTransition(2);
  struct Case {
    std::string dialog, button;
    int from, polarity;
    int code;
    double at;  // expected point; -1: left of `from`, -2: right of it
  };
  // The code column is the MarkerSearch value each button stores, e.g. 5 for btPeakRight; a Peak
  // Right started on kPeak3 expects the marker to stay on kPeak3, and polarity 1 turns Max Peak
  // onto kDip1.
  const Case cases[] = {
      {"search", "btSearchMax", 10, 0, 0, kPeak2},   {"search", "btSearchMin", 10, 0, 1, kDip1},
      {"peak", "btSearchPeak", 60, 0, 2, kPeak1},    {"peak", "btMaxPeak", 10, 0, 3, kPeak2},
      {"peak", "btPeakLeft", 120, 0, 4, kPeak2},     {"peak", "btPeakRight", 120, 0, 5, kPeak3},
      {"peak", "btPeakRight", kPeak3, 0, 5, kPeak3}, {"peak", "btMaxPeak", 10, 1, 3, kDip1},
      {"target", "btTargetLeft", 100, 0, 7, -1},     {"target", "btTargetRight", 100, 0, 8, -2},
  };
  for (const Case& c : cases) {
    m.SetArgument(100 + c.from);
    m.SetPeakPolarity(c.polarity);
    // A fresh dialog per case, held through the base type and destroyed at the end of the
    // iteration.
    std::unique_ptr<TTouchDialogFrm> dialog;
    if (c.dialog == "search") dialog = std::make_unique<TMarkerSearchFrm>(frm.get());
    if (c.dialog == "peak") dialog = std::make_unique<TSearchPeakFrm>(frm.get());
    if (c.dialog == "target") dialog = std::make_unique<TSearchTargetFrm>(frm.get());
    ShowDialog(*dialog);
    Press(*dialog, c.button);
    EXPECT_EQ(c.code, m.MarkerSearch) << c.button << " from " << c.from;
    // The sentinels check only which side of `from` the marker ended on and its value, not a
    // point.
    if (c.at == -1) {
      EXPECT_LT(PointOf(m), c.from) << c.button;
      EXPECT_NEAR(-20, m.Value, 1.0) << c.button;
    } else if (c.at == -2) {
      EXPECT_GT(PointOf(m), c.from) << c.button;
      EXPECT_NEAR(-20, m.Value, 1.0) << c.button;
    } else {
      EXPECT_NEAR(c.at, PointOf(m), 0.5) << c.button << " from " << c.from;
    }
  }
}

TEST_F(MarkerSearchDialog, TheValuesReadTheActiveMarkerIncludingTheReference) {
  LoadPeaks();
  Markers().AddMarker();
  // With the reference on, the buttons below act on the reference, not on marker 0.
  Markers().SetReferenceEnabled(true);
  TMarker& ref = *Markers().GetReferenceMarker();
  TMarkerSearchFrm dialog(frm.get());
  EXPECT_EQ(222, dialog.Width());
  EXPECT_EQ(294, dialog.Height());
  ShowDialog(dialog);
  Press(dialog, "btSearchMin");
  EXPECT_EQ(" Minimum", dialog.pnSearchTypeValue->Caption());
  EXPECT_EQ(1, ref.MarkerSearch) << "the reference is the active marker";
  EXPECT_EQ(0, Markers().FindMarker(0)->MarkerSearch);
  Press(dialog, "btSearchMax");
  EXPECT_EQ(" Maximum", dialog.pnSearchTypeValue->Caption());
  Press(dialog, "pnTrackingValue");
  EXPECT_TRUE(ref.Tracking);
  EXPECT_EQ(" ON", dialog.pnTrackingValue->Caption());
  // A start typed below the sweep is stored as its first stimulus.
  driver.OnNextModal([&](ui::Form& k) { TypeIntoKeypad(k, "5"); });
  Press(dialog, "pnSearchStartValue");
  // A typed 5 lies below the first stimulus, so 100 is stored.
  EXPECT_DOUBLE_EQ(100, ref.SearchStart);
  // A code without a name shows nothing.
  ref.MarkerSearch = 9;
  dialog.RefreshValues();
  EXPECT_EQ("", dialog.pnSearchTypeValue->Caption());
  // Each of the three keys must close the dialog with mrOk; a handler is armed before each
  // ShowModal since one serves a single modal.
  for (int key : {ui::vk::Return, ui::vk::Escape, ui::vk::Cancel}) {
    driver.OnNextModal([&](ui::Form& f) { driver.Key(f, key); });
    EXPECT_EQ(ui::mrOk, dialog.ShowModal()) << key;
  }
}

// Return Loss gives the excursion in dB; after the switch to group delay the same row reads in ns,
// and polarity 5, having no name, reads as a lone space.
TEST_F(SearchPeakDialog, TheExcursionReadsInTheFormatsUnit) {
  LoadPeaks(fmtReturnLoss);
  Markers().AddMarker();
  TSearchPeakFrm dialog(frm.get());
  EXPECT_EQ(262, dialog.Height());
  EXPECT_EQ("  1.0000 dB", dialog.pnPeakExcursionValue->Caption());
  EXPECT_EQ(" Positive", dialog.pnPeakPolarityValue->Caption());
  Markers().FindMarker(0)->PeakPolarity = 5;
  Trace().SetFormat(fmtGroupDelay);
  dialog.RefreshValues();
  EXPECT_EQ(" ", dialog.pnPeakPolarityValue->Caption());
  const std::string text = dialog.pnPeakExcursionValue->Caption();
  EXPECT_EQ("ns", text.substr(text.size() - 2));
}

// Modals nest: the outer handler runs inside search.ShowModal and arms handlers for the keypad and
// sub-dialogs it opens, so every removal happens while a child form is up.
TEST_F(MarkerDialogRemote, DeletionsDuringAKeypadOrASubDialogAreNeverRead) {
  LoadPeaks();
  struct Case {
    std::string what;
    std::function<void()> remove;
  };
  const Case removals[] = {
      {"all markers", [&] { Markers().DeleteAllMarkers(); }},
      {"the reference", [&] { Markers().SetReferenceEnabled(false); }},
  };
  for (const Case& r : removals) {
    // Each case starts with no markers but the reference, so the reference is the marker there is
    // to remove.
    Markers().DeleteAllMarkers();
    Markers().SetReferenceEnabled(true);
    // Marker Search runs modally, as the Marker List runs it.
    TMarkerSearchFrm search(frm.get());
    driver.OnNextModal([&](ui::Form&) {
      // The start keypad: removed while it is open, then confirmed.
      driver.OnNextModal([&](ui::Form& k) {
        r.remove();
        TypeIntoKeypad(k, "150");
      });
      Press(search, "pnSearchStartValue");
      EXPECT_EQ(" ", search.pnSearchStartValue->Caption()) << r.what;
      EXPECT_EQ(" ", search.pnSearchTypeValue->Caption()) << r.what;
      // Nothing acts without a marker.
      for (const char* b : {"btSearchMax", "pnTrackingValue", "btSearchReak", "btSearchTarget"}) Press(search, b);
      EXPECT_EQ(0, Markers().GetCount());

      // Inside the peak and target dialogs.
      Markers().SetReferenceEnabled(true);
      // The reference is removed again inside each sub-dialog, after it opened with one.
      for (const char* button : {"btSearchReak", "btSearchTarget"}) {
        driver.OnNextModal([&](ui::Form& sub) {
          r.remove();
          for (const char* name : {"pnPeakExcursionValue", "btSearchPeak", "btMaxPeak", "pnTargetValueValue",
                                   "btSearchTarget", "btTargetLeft"}) {
            // Find may return null: the list mixes controls of the peak and target dialogs, and
            // those absent from the open one are skipped.
            if (auto* c = driver.Find(name, &sub)) driver.Press(*c);
          }
          Press(sub, "btOk");
        });
        Press(search, button);
        // Re-enabled so the next sub-dialog opens with a marker to lose.
        Markers().SetReferenceEnabled(true);
      }
      Press(search, "btOk");
    });
    // The outer handler ends by pressing btOk, which ShowModal returns as mrOk.
    EXPECT_EQ(ui::mrOk, search.ShowModal());
    Markers().DeleteAllMarkers();
  }
}

TEST_F(MarkerDialogRemote, AStaleRowFollowedByDeleteChangesNothingElse) {
  LoadPeaks();
  for (int i = 0; i < 3; ++i) Markers().AddMarker();
  Markers().FindMarker(2)->SetArgument(130);
  driver.OnNextModal([&](ui::Form& form) {
    auto& list = dynamic_cast<TTouchDialogFrm&>(form);
    auto& grid = driver.Get("sgList", &list);
    // Automation deletes two markers behind the list's back; row 2 is now stale.
    Markers().SetActiveMarker(0);
    Markers().DeleteActiveMarker();
    Markers().DeleteActiveMarker();
    ASSERT_EQ(1, Markers().GetMarkerCount());
    // The click height aims at the third row, now without a marker; the active marker must stay 0,
    // and the Delete then removes the one left.
    driver.Click(grid, 5, 2 * 27 + 10);
    EXPECT_EQ(0, Markers().ActiveMarker);
    Press(list, "btDeleteMarker");
    EXPECT_EQ(0, Markers().GetMarkerCount());
    // A second Delete with no markers must change nothing before Ok closes the list.
    Press(list, "btDeleteMarker");
    Press(list, "btOk");
  });
  // true opens the list modally, so the handler above runs while it is up.
  frm->OpenDialog("TMarkerListFrm", true);
}

}  // namespace

namespace {

class MarkerDialogRemoteLists : public MarkerDialogRig {};

// Inside the polarity, transition and marker-number lists automation removes every marker or
// the active trace; the choice is then applied and the dialog reads no marker.
TEST_F(MarkerDialogRemoteLists, DeletionsWhileAListIsOpenAreNeverRead) {
  LoadPeaks();
  Traces().AddMeasurement(0, fmtLogMag);  // a second trace, so that the active one can go
  ASSERT_EQ(2, Traces().GetCount());
  struct Case {
    std::string what;
    std::function<void()> remove;
  };
  const Case removals[] = {
      {"all markers", [&] { Markers().DeleteAllMarkers(); }},
      {"the active trace", [&] { Traces().DeleteActiveMeasurement(); }},
  };
  for (const Case& r : removals) {
    Markers().DeleteAllMarkers();
    Markers().AddMarker();
    // Shared by the three lists below: the removal runs while a list is open, then Apply confirms
    // the choice on what is left.
    const auto applyAfterRemoval = [&](ui::Form& list) {
      r.remove();
      Press(list, "btApply");
    };
    {
      TSearchPeakFrm peak(frm.get());
      ShowDialog(peak);
      driver.OnNextModal(applyAfterRemoval);
      Press(peak, "pnPeakPolarityValue");
      // The blank captions are checked only when the marker list read now is empty; after the
      // trace removal Markers() may read another trace's markers.
      if (Markers().GetCount() == 0) {
        EXPECT_EQ(" ", peak.pnPeakPolarityValue->Caption()) << r.what;
        EXPECT_EQ(" ", peak.pnPeakExcursionValue->Caption()) << r.what;
      }
    }
    // A second trace is added back whenever one went, so the next removal of the active trace
    // still leaves a trace.
    if (Traces().GetCount() < 2) Traces().AddMeasurement(0, fmtLogMag);
    Markers().DeleteAllMarkers();
    Markers().AddMarker();
    {
      TSearchTargetFrm target(frm.get());
      ShowDialog(target);
      driver.OnNextModal(applyAfterRemoval);
      Press(target, "pnTargetTransValue");
      if (Markers().GetCount() == 0) {
        EXPECT_EQ(" ", target.pnTargetTransValue->Caption()) << r.what;
      }
    }
    if (Traces().GetCount() < 2) Traces().AddMeasurement(0, fmtLogMag);
    // This adds a second marker to the one added above.
    Markers().AddMarker();
    {
      TMarkerMathFrm math(frm.get());
      ShowDialog(math);
      Press(math, "bt1Flatness");
      driver.OnNextModal(applyAfterRemoval);
      Press(math, "pnFlatnessStartValue");
      // Flatness must stay off whatever the removal left.
      EXPECT_FALSE(Markers().Flatness) << r.what;
    }
    if (Traces().GetCount() < 2) Traces().AddMeasurement(0, fmtLogMag);
  }
}

}  // namespace

namespace {

class SearchTargetDialog : public MarkerDialogRig {};

TEST_F(SearchTargetDialog, TheTargetIsRefusedOutsideTheScaleAndTargetLeftReadsBackInMarkerSearch) {
  LoadPeaks(fmtSwr);
  Markers().AddMarker();
  TMarker& m = *Markers().FindMarker(0);
  // Starts at 2, so a refused entry is seen to leave it there.
  m.SetTargetValue(2);
  TSearchTargetFrm target(frm.get());
  EXPECT_EQ(230, target.Height());
  EXPECT_EQ(" Both", target.pnTargetTransValue->Caption());
  ShowDialog(target);
  // SWR cannot be below 1: a typed 0 is refused and the target stays; 1 is set.
  driver.OnNextModal([&](ui::Form& k) { TypeIntoKeypad(k, "0"); });
  Press(target, "pnTargetValueValue");
  EXPECT_EQ(2.0, m.TargetValue);
  driver.OnNextModal([&](ui::Form& k) { TypeIntoKeypad(k, "1"); });
  Press(target, "pnTargetValueValue");
  EXPECT_EQ(1.0, m.TargetValue);
  // The caption is a space followed by the value formatted with the view's value digits and the
  // trace's response unit.
  EXPECT_EQ(FormatNumberWithUnit(ViewProperties->ValueDigits, Trace().GetResponseUnitText(), m.TargetValue),
            target.pnTargetValueValue->Caption().substr(1));
  // A transition code of -1 has no name, so the caption is a lone space.
  m.TargetTrans = -1;
  target.RefreshValues();
  EXPECT_EQ(" ", target.pnTargetTransValue->Caption());

  // Hidden before the search runs modally; the same dialog is shown modally again at the end.
  target.Hide();
  // Marker Search runs modally, as the Marker List runs it.
  TMarkerSearchFrm search(frm.get());
  driver.OnNextModal([&](ui::Form&) {
    driver.OnNextModal([&](ui::Form& sub) {
      Press(sub, "btTargetLeft");
      driver.Key(sub, ui::vk::Escape);
    });
    Press(search, "btSearchTarget");
    // Target Left, pressed in the sub-dialog before Escape closes it, stores 7, which Marker
    // Search then names in its type row.
    EXPECT_EQ(7, m.MarkerSearch);
    EXPECT_EQ(" Target Left", search.pnSearchTypeValue->Caption());
    Press(search, "btOk");
  });
  EXPECT_EQ(ui::mrOk, search.ShowModal());
  for (int key : {ui::vk::Return, ui::vk::Escape, ui::vk::Cancel}) {
    driver.OnNextModal([&](ui::Form& f) { driver.Key(f, key); });
    EXPECT_EQ(ui::mrOk, target.ShowModal()) << key;
  }
}

}  // namespace
