/*
 * Checks the calibration-kit nodes under SENS:CORR:COLL:CKIT against the program's own kit model.
 * Kits() and Std() reach that model directly, so each SCPI step can be compared with what was
 * stored. The first case covers kit selection, standard types and suffixes, unit factors, labels
 * with their change reports, RESet, a node following the selection, and non-finite puts. The
 * second stores huge coefficients in the model and reads their text back, restoring the old values
 * on exit.
 */
#include <cmath>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "ScpiTestSteps.h"
#include "automation/AutomationCore.h"
#include "base/NumberText.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"

using automation::CallKind;
using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

class ScpiKitNodes : public ProgramRig {};

// Expected when a STAN suffix falls outside 1 to 4, as the STAN0, STAN5 and 32-bit extreme checks
// show.
const std::string k114 = "114,\"Header suffix out of range\"";

TCalKits& Kits() { return CalKitsModule->GetKits(); }
// Takes a zero-based position: Std(0) is the standard that STAN1 names, and Std(2) is STAN3's.
TCalStd& Std(int position) { return *Kits().GetSelected()->GetStandard(position); }

TEST_F(ScpiKitNodes, EdgeCasesHoldAsTables) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string kCkit = "SENS:CORR:COLL:CKIT:";
    // Read before any step, so SEL count+1 is the first index past the list.
    const int count = Kits().GetCount();
    // Selection is one-based: SEL? shows GetSelectedIndex()+1. An out-of-range SEL keeps kit 1
    // selected with no error. The table ends with kit 3 selected, and the checks below read that
    // kit.
    Steps(c, {
                 {kCkit + "SEL?", std::to_string(Kits().GetSelectedIndex() + 1), kNone},
                 {kCkit + "SEL 1;SEL?", "1", kNone},
                 // Outside the list: nothing happens, no error.
                 {kCkit + "SEL 0;SEL?", "1", kNone},
                 {kCkit + "SEL 99;SEL?", "1", kNone},
                 {kCkit + "SEL -2147483648;SEL?", "1", kNone},
                 {kCkit + "SEL " + std::to_string(count + 1) + ";SEL?", "1", kNone},
                 {kCkit + "SEL " + std::to_string(count) + ";SEL?", std::to_string(count), kNone},
                 // The 75-ohm kit brings its Load's impedance as the reference.
                 {kCkit + "SEL 2;SEL?", "2", kNone},
                 {"SENS:CORR:IMP:INP:MAGN?", "75", kNone},
                 {kCkit + "SEL 3", "", kNone},
                 // The factor table holds: 41.095 is 4.1095e-14 F.
                 {kCkit + "STAN2:C0 41.095", "", kNone},
                 {kCkit + "STAN4:TYPE?", "THRU", kNone},
                 {kCkit + "STAN1:TYPE?;:" + kCkit + "STAN3:TYPE?", "SHORt;LOAD", kNone},
                 {kCkit + "STAN4:TYPE OPEN;TYPE?", "THRU", kNone},
                 {kCkit + "STAN5:C0?", "", k114},
                 {kCkit + "STAN0:C0?", "", k114},
                 {kCkit + "STAN2:ARB?", "0", kNone},
                 {kCkit + "STAN2:ARB 5;ARB?", "0", kNone},
                 {kCkit + "ORD:LOAD? 1", "0", kNone},
                 {kCkit + "ORD:THRU 1,2,3", "", kNone},
                 {kCkit + "LAB?", "\"07RX22B-310 -F-\"", kNone},
             });
    // STAN2 is Std(1): 41.095 times the C0 factor of 1e-15 gives 4.1095e-14.
    EXPECT_NEAR(Std(1).GetC(0), 4.1095e-14, 1e-27);
    EXPECT_NEAR(Number(c, kCkit + "STAN2:C0?"), 41.095, 1e-12);

    // Each factor: the get divides, the put multiplies; offsets go unscaled.
    struct Unit {
      const char* member;
      double factor;
      double (*read)(const TCalStd&);
      double value = 12.5;
    };
    const Unit units[] = {
        {"C0", 1e-15, [](const TCalStd& s) { return s.GetC(0); }},
        {"C1", 1e-27, [](const TCalStd& s) { return s.GetC(1); }},
        {"C2", 1e-36, [](const TCalStd& s) { return s.GetC(2); }},
        {"C3", 1e-45, [](const TCalStd& s) { return s.GetC(3); }},
        {"L0", 1e-12, [](const TCalStd& s) { return s.GetL(0); }},
        {"L1", 1e-24, [](const TCalStd& s) { return s.GetL(1); }},
        {"L2", 1e-33, [](const TCalStd& s) { return s.GetL(2); }},
        {"L3", 1e-42, [](const TCalStd& s) { return s.GetL(3); }},
        {"DEL", 1, [](const TCalStd& s) { return s.GetOffsetDelay(); }, 12.5e-12},
        {"Z0", 1, [](const TCalStd& s) { return s.GetOffsetZ0(); }},
        {"LOSS", 1, [](const TCalStd& s) { return s.GetOffsetLoss(); }},
    };
    // Each put goes through STAN1, so Std(0) must hold value*factor, while the query gives back
    // the value unchanged.
    for (const Unit& u : units) {
      SCOPED_TRACE(u.member);
      Steps(c, {{kCkit + "STAN1:" + u.member + " " + FloatToText(u.value), "", kNone}});
      EXPECT_DOUBLE_EQ(u.read(Std(0)), u.value * u.factor);
      EXPECT_DOUBLE_EQ(Number(c, kCkit + "STAN1:" + u.member + "?"), u.value);
    }

    // The standard's label changes without a report; the kit's with one; RESet brings both back.
    {
      // Counts the OnChange reports of the kits module from here until the end of this block.
      scpisteps::ChangeCount changes(CalKitsModule->OnChange);
      Steps(c, {{kCkit + "STAN3:LAB \"Mine\";LAB?", "\"Mine\"", kNone}});
      EXPECT_EQ(changes.count, 0);
      EXPECT_EQ(Std(2).Name, "Mine");
      Steps(c, {{kCkit + "LAB 'Kit A';LAB?", "\"Kit A\"", kNone}});
      EXPECT_EQ(changes.count, 1);
      // RESet brings back the kit label and standard 3's name. It also clears STAN1's C0, which
      // the loop above had set to 12.5e-15.
      Steps(c, {{kCkit + "RES", "", kNone}, {kCkit + "LAB?", "\"07RX22B-310 -F-\"", kNone}});
      EXPECT_EQ(Std(2).Name, "Load");
      EXPECT_EQ(Std(0).GetC(0), 0.0);
    }

    // A standard node made earlier follows the selection.
    automation::Node scpi = automation::child(automation::createApplication(), "SCPI").Value.asNode();
    automation::Node node = scpi;
    // Only SENSe takes a suffix, 1. The other levels are reached with no arguments.
    for (const char* step : {"SENSe", "CORRection", "COLLect", "CKIT"}) {
      node = automation::child(node, step, std::string(step) == "SENSe" ? std::vector<automation::Variant>{1}
                                                                         : std::vector<automation::Variant>{})
                 .Value.asNode();
    }
    // Made while kit 3 is selected, yet after SEL 4 it reads kit 4's Short delay and label.
    automation::Node shortStd = automation::child(node, "STAN", {1}).Value.asNode();
    Steps(c, {{kCkit + "SEL 4", "", kNone}});
    EXPECT_DOUBLE_EQ(automation::invoke(shortStd, "Delay", CallKind::Get).Value.asDouble(),
                     Std(0).GetOffsetDelay());
    EXPECT_EQ(automation::invoke(shortStd, "LABel", CallKind::Get).Value.asText(), "Short -M-");
    // Kit values at the ends of doubles would make the model non-finite: 222, nothing changes
    // (NotANumberReply); NaN is ignored.
    const double delay = Std(0).GetOffsetDelay();
    // Both extremes are refused with 222, and the stored delay stays exactly as it was.
    for (double v : {1e308, -1e308}) {
      EXPECT_EQ(automation::invoke(shortStd, "Delay", CallKind::Put, {v}).Outcome.ScpiNumber, 222);
      EXPECT_EQ(Std(0).GetOffsetDelay(), delay);
    }
    const double z0 = Std(0).GetOffsetZ0();
    // NaN puts report success but change nothing: delay and Z0 are compared exactly afterwards.
    EXPECT_TRUE(automation::invoke(shortStd, "C1", CallKind::Put, {NAN}).Outcome.Ok());
    EXPECT_TRUE(automation::invoke(shortStd, "Z0", CallKind::Put, {NAN}).Outcome.Ok());
    EXPECT_EQ(Std(0).GetOffsetDelay(), delay);
    EXPECT_EQ(Std(0).GetOffsetZ0(), z0);
    // A suffix of 0, 5 or either 32-bit extreme is refused with 114 when the node is made.
    for (int32_t n : {INT32_MIN, 0, 5, INT32_MAX}) {
      EXPECT_EQ(automation::child(node, "STAN", {n}).Outcome.ScpiNumber, 114) << n;
    }
    // Resets the selected kit and selects kit 1, because the kits outlive this run.
    Steps(c, {{kCkit + "RES;SEL 1", "", kNone}});
  });
}

// Coefficients beyond the range of their automation unit are answered as finite numbers (the
// digits are Python's exact decimal quotients, 15 significant digits).
TEST_F(ScpiKitNodes, HugeValueTextOfCoefficientsStaysFinite) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string kStan = "SENS:CORR:COLL:CKIT:STAN1:";
    // The kit outlives this run (a later run in this process, or the kits file, starts from it):
    // its values come back however the checks end.
    struct TKept {
      // Holds a reference to STAN1 of the selected kit and the three values read before they are
      // overwritten.
      TCalStd& Std;
      double C0, C3, L2;
      // Runs when the lambda leaves by any path, including a failed assertion, so the kit gets its
      // old C0, C3 and L2 back.
      ~TKept() {
        Std.SetC(0, C0);
        Std.SetC(3, C3);
        Std.SetL(2, L2);
      }
    } kept{Std(0), Std(0).GetC(0), Std(0).GetC(3), Std(0).GetL(2)};
    // Set in the model directly, which skips the 222 refusal that SCPI puts of ±1e308 meet.
    Std(0).SetC(0, 1e308);
    Std(0).SetC(3, -1e308);
    Std(0).SetL(2, 1e308);
    // Each reply is the stored value divided by its factor. 1e308 divided by 1e-15 gives 1e+323,
    // -1e308 divided by 1e-45 gives -1e+353, and 1e308 divided by 1e-33 gives 1e+341. These are
    // written as text past the double range instead of as infinity.
    Steps(c, {
                 {kStan + "C0?", "1e+323", kNone},
                 {kStan + "C3?", "-1e+353", kNone},
                 {kStan + "L2?", "1e+341", kNone},
             });
  });
}

}  // namespace
