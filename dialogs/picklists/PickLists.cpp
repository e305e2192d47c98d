/*
 * Turns each pick-list class into opening functions and registers the self-applying ones with the
 * main window's dialog factory. Every Run... builds its list on the stack through RunList and
 * shows it modally, handing any int& on as an address; the few Show... functions create a heap
 * list on the main window through ShowList. RegisterPickLists joins each runner, and its shower
 * where one exists, through Opener under the class name. Lists that take an int& or the
 * marker-number callbacks are not registered, as the factory's opener passes only an owner, a
 * modal flag and an int.
 */
#include "dialogs/picklists/PickLists.h"

#include <string>
#include <utility>

#include "dialogs/picklists/PickListMembers.h"
#include "shell/MainFrm.h"

namespace {

// Shows the list modally on its owner and deletes it; a run that ended without a result (the
// program quit inside it) counts as Cancel.
template <class TList, class... Args>
int RunList(ui::Form& owner, Args&&... args) {
  // The list is a local, so it is destroyed as this function returns; the result has to be taken
  // from ShowModal before that.
  TList list(&owner, std::forward<Args>(args)...);
  const int result = list.ShowModal();
  // Example: a list closed by the program quitting yields ui::mrNone and the caller sees
  // ui::mrCancel; ui::mrOk and ui::mrCancel pass through unchanged, so callers only need to test
  // for ui::mrOk.
  return result == ui::mrNone ? ui::mrCancel : result;
}

// Shows the list on the main window without a modal loop; it releases itself when it closes.
template <class TList>
TPickListFrm* ShowList() {
  // No list is created once the main window is gone or shutting down; callers get nullptr and must
  // check for it.
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  // The caller does not own the returned pointer: the list releases itself when closed, so the
  // pointer is only good while the list is open.
  auto* list = new TList(MainFrm);
  list->Show();
  return list;
}

// The factory's opener of a self-applying list: modal on the given owner, or, where the list
// has a modeless form, shown on the main window.
TMainFrm::TDialogFactoryOpener Opener(int (*run)(ui::Form&), TPickListFrm* (*show)() = nullptr) {
  // The third int argument is ignored by every opener made here.
  return [run, show](ui::Form& owner, bool modal, int) -> int {
    // A modeless request for a list with no Show function falls through to a modal run, so the
    // factory can ask for either kind without knowing which lists have one.
    if (!modal && show != nullptr) {
      show();
      // ui::mrNone tells the factory there is no result yet, as the list is still open.
      return ui::mrNone;
    }
    return run(owner);
  };
}

}  // namespace

// Run and Show pairs exist only for the points, IFBW, measurement-mode and measure lists; the rest
// open modally only.
int RunPointsList(ui::Form& owner) { return RunList<TPointsListFrm>(owner); }
TPickListFrm* ShowPointsList() { return ShowList<TPointsListFrm>(); }
int RunIFBWList(ui::Form& owner) { return RunList<TIFBWListFrm>(owner); }
TPickListFrm* ShowIFBWList() { return ShowList<TIFBWListFrm>(); }
int RunSweepTypeList(ui::Form& owner) { return RunList<TSweepTypeListFrm>(owner); }
int RunPowerModeList(ui::Form& owner) { return RunList<TPowerModeListFrm>(owner); }
int RunTriggerList(ui::Form& owner) { return RunList<TTriggerListFrm>(owner); }
int RunTriggerSourceList(ui::Form& owner) { return RunList<TTriggerSourceListFrm>(owner); }
int RunClockSourceList(ui::Form& owner) { return RunList<TClockSourceListFrm>(owner); }
int RunMeasModeList(ui::Form& owner) { return RunList<TMeasModeListFrm>(owner); }
TPickListFrm* ShowMeasModeList() { return ShowList<TMeasModeListFrm>(); }
// The int's address is only used while the list exists, and the list dies inside RunList, so a
// local int is enough.
int RunPowerMeterList(ui::Form& owner, int& model) { return RunList<TPowerMeterListFrm>(owner, &model); }
int RunSaveTypeList(ui::Form& owner) { return RunList<TSaveTypeListFrm>(owner); }
int RunPrintColorList(ui::Form& owner) { return RunList<TPrintColorListFrm>(owner); }
int RunTouchStoneList(ui::Form& owner) { return RunList<TTouchStoneListFrm>(owner); }
int RunLoadTouchstoneTo(ui::Form& owner) { return RunList<TLoadTouchstoneToFrm>(owner); }
int RunCalKitList(ui::Form& owner) { return RunList<TCalKitListFrm>(owner); }
int RunStateList(ui::Form& owner, int& state) { return RunList<TStateListFrm>(owner, &state); }
int RunCharTypeList(ui::Form& owner, int& characterization) {
  return RunList<TCharTypeFrm>(owner, &characterization);
}
int RunOrientList(ui::Form& owner, int& orientation) { return RunList<TOrientListFrm>(owner, &orientation); }

int RunMeasureList(ui::Form& owner) { return RunList<TMeasureListFrm>(owner); }
TPickListFrm* ShowMeasureList() { return ShowList<TMeasureListFrm>(); }
int RunDataMathList(ui::Form& owner) { return RunList<TDataMathListFrm>(owner); }
int RunConversionList(ui::Form& owner) { return RunList<TConversionListFrm>(owner); }
// The callbacks are forwarded by move through RunList to the list constructor.
int RunMarkerNumList(ui::Form& owner, std::function<void(double)> setter, std::function<double()> getter) {
  return RunList<TMarkerNumListFrm>(owner, std::move(setter), std::move(getter));
}
int RunPeakPolarityList(ui::Form& owner) { return RunList<TPeakPolarityListFrm>(owner); }
int RunTargetTransitionList(ui::Form& owner) { return RunList<TTargetTransitionFrm>(owner); }
int RunAllignList(ui::Form& owner) { return RunList<TAllignListFrm>(owner); }
int RunLimitList(ui::Form& owner, int& limitType) { return RunList<TLimitListFrm>(owner, &limitType); }
int RunRippleList(ui::Form& owner, int& rippleType) { return RunList<TRippleListFrm>(owner, &rippleType); }
int RunMethodList(ui::Form& owner, int& method) { return RunList<TMethodListFrm>(owner, &method); }
int RunGatingTypeList(ui::Form& owner, int& gatingType) { return RunList<TGatingTypeFrm>(owner, &gatingType); }
int RunGatingShapeList(ui::Form& owner, int& gatingShape) {
  return RunList<TGatingShapeFrm>(owner, &gatingShape);
}
int RunDTFWindowList(ui::Form& owner) { return RunList<TDTFWindowListFrm>(owner); }
int RunMetricList(ui::Form& owner) { return RunList<TMetricListFrm>(owner); }

// Each name must match the class name, since the factory looks lists up by it; a list left out
// here can still be opened through its Run... function.
void RegisterPickLists() {
  TMainFrm::RegisterDialog("TPointsListFrm", Opener(RunPointsList, ShowPointsList));
  TMainFrm::RegisterDialog("TIFBWListFrm", Opener(RunIFBWList, ShowIFBWList));
  TMainFrm::RegisterDialog("TSweepTypeListFrm", Opener(RunSweepTypeList));
  TMainFrm::RegisterDialog("TPowerModeListFrm", Opener(RunPowerModeList));
  TMainFrm::RegisterDialog("TTriggerListFrm", Opener(RunTriggerList));
  TMainFrm::RegisterDialog("TTriggerSourceListFrm", Opener(RunTriggerSourceList));
  TMainFrm::RegisterDialog("TClockSourceListFrm", Opener(RunClockSourceList));
  TMainFrm::RegisterDialog("TMeasModeListFrm", Opener(RunMeasModeList, ShowMeasModeList));
  TMainFrm::RegisterDialog("TSaveTypeListFrm", Opener(RunSaveTypeList));
  TMainFrm::RegisterDialog("TPrintColorListFrm", Opener(RunPrintColorList));
  TMainFrm::RegisterDialog("TTouchStoneListFrm", Opener(RunTouchStoneList));
  TMainFrm::RegisterDialog("TLoadTouchstoneToFrm", Opener(RunLoadTouchstoneTo));
  TMainFrm::RegisterDialog("TCalKitListFrm", Opener(RunCalKitList));
  TMainFrm::RegisterDialog("TMeasureListFrm", Opener(RunMeasureList, ShowMeasureList));
  TMainFrm::RegisterDialog("TDataMathListFrm", Opener(RunDataMathList));
  TMainFrm::RegisterDialog("TConversionListFrm", Opener(RunConversionList));
  TMainFrm::RegisterDialog("TPeakPolarityListFrm", Opener(RunPeakPolarityList));
  TMainFrm::RegisterDialog("TTargetTransitionFrm", Opener(RunTargetTransitionList));
  TMainFrm::RegisterDialog("TAllignListFrm", Opener(RunAllignList));
  TMainFrm::RegisterDialog("TDTFWindowListFrm", Opener(RunDTFWindowList));
  TMainFrm::RegisterDialog("TMetricListFrm", Opener(RunMetricList));
}
