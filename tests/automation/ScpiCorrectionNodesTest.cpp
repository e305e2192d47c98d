/*
 * Checks the SENSe:CORRection subtree in the running program, both over a client connection and by
 * walking nodes in-process. The single test sets up four channels and sends rows through Steps,
 * then reads the calibration objects and channel ranges directly to confirm where each write
 * landed. It covers the instrument-wide correction switch, TYPE read by trace index, CLEar, the
 * clamped reference impedance, receiver nodes and port extensions. It then builds nodes with
 * selectors at the ends of 32 bits, which the text parser would not pass, and checks the SCPI
 * error number each one gives.
 */
#include <climits>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "automation/AutomationCore.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

// Adds nothing of its own; RunProgram from ProgramRig starts the program and hands the test its
// server.
class ScpiCorrectionNodes : public ProgramRig {};

// Expected for PORT3 both when setting and when querying, since the node rejects the port number
// itself.
const std::string kNoPort3 = "200,\"Execution error;there is no port 3 to extend: the ports are 1 and 2\"";
// Expected for TYPE? when the trace index does not reach a trace: index 1 reads, while 0, 2 and
// INT32_MIN give this.
const std::string k202 = "202,\"Trace index out of range\"";

// Returns a reference so that the test can set Method entries of a channel's calibration in place;
// the index is the zero-based view.
TCalibr& Cal(int i) { return *MainFrm->GetView(i)->UserCalibration; }
// Zero-based view and zero-based measurement index, used to move a trace to another port.
TMeasurement& Trace(int channel, int i) { return *MainFrm->GetView(channel)->GetTraces()->GetMeasurement(i); }

TEST_F(ScpiCorrectionNodes, EdgeCasesHoldAsTables) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    FourChannels();
    MainFrm->SetActiveView(0);
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));

    // The switch is instrument-wide: off through channel 1 reads off through channel 3.
    Steps(c, {{"SENS1:CORR:STAT 0;:SENS3:CORR:STAT?", "0", kNone}});
    // The switch lives once in CalibratorModule, which is why channel 3 reads what channel 1
    // wrote.
    EXPECT_TRUE(CalibratorModule->UserCorrectionOff);
    Steps(c, {{"SENS:CORR:TYPE? 1", "NONE,1,1", kNone}});
    // Switched on without a calibration in force it corrects nothing, and reads so.
    Steps(c, {{"SENS2:CORR:STAT ON;:SENS4:CORR:STAT?", "0", kNone}});

    // TYPE reads the active channel's methods for the port of the node channel's trace.
    Cal(0).Method[0] = cmF1;
    Cal(0).Method[1] = cmRT;
    Steps(c, {
                 {"SENS:CORR:TYPE? 1", "SOLT1,1,1", kNone},
                 {"SENS:CORR:STAT?", "1", kNone},
                 {"SENS:CORR:TYPE? 0", "", k202},
                 {"SENS:CORR:TYPE? 2", "", k202},
                 {"SENS:CORR:TYPE? -2147483648", "", k202},
                 {"SENS:CORR:TYPE?", "", "-109,\"Missing parameter\""},
             });
    // Port index 1 picks Method[1], cmRT, which reads as RESPT with port 2; with Port 0 the reply
    // showed port 1.
    Trace(1, 0).Port = 1;
    Steps(c, {{"SENS2:CORR:TYPE? 1", "RESPT,2,1", kNone}});
    Trace(1, 0).Port = 2;
    Steps(c, {{"SENS2:CORR:TYPE? 1", "NONE,2,1", kNone}});
    Trace(1, 0).Port = 0;
    // A stored cmROS still reads NONE, so not every stored method counts as a correction type.
    Cal(0).Method[0] = cmROS;
    Steps(c, {{"SENS2:CORR:TYPE? 1", "NONE,1,1", kNone}});
    Cal(0).Method[0] = cmF1;
    // With the switch off, TYPE reads NONE even though SOLT1 is stored; the switch is turned back
    // on for the rows that follow.
    Steps(c, {{"SENS:CORR:STAT OFF;TYPE? 1", "NONE,1,1", kNone}, {"SENS:CORR:STAT ON", "", kNone}});

    // CLEar through channel 2 clears every channel's calibration.
    for (int i = 0; i < 4; ++i) Cal(i).Method[0] = cmRO;
    // CLE sent through channel 2 resets Method[0] in all four channels, each of which was set to
    // cmRO just before.
    Steps(c, {{"SENS2:CORR:CLE", "", kNone}});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Cal(i).Method[0], cmNone) << "channel " << i + 1;

    // The impedance is clamped to 5..250 (1000 reads 250, 2 reads 5) and is then set back to 50,
    // which the NaN check at the end relies on. REC7 stays 0 after a set of 1, and REC0 accepts
    // ACQ without an error.
    Steps(c, {
                 {"SENS:CORR:IMP:INP:MAGN 1000;MAGN?", "250", kNone},
                 {"SENS:CORR:IMP:INP:MAGN 2;MAGN?", "5", kNone},
                 {"SENS:CORR:IMP:INP:MAGN 75;MAGN?", "75", kNone},
                 {"SENS:CORR:IMP:INP:MAGN 50", "", kNone},
                 {"SENS:CORR:REC7:STAT?", "0", kNone},
                 {"SENS:CORR:REC7:STAT 1;STAT?", "0", kNone},
                 {"SENS:CORR:REC0:COLL:ACQ 1", "", kNone},
             });

    // The port extension of the active channel, whatever channel the node was made for.
    Steps(c, {{"SENS2:CORR:EXT:PORT1:TIME 1e-9;TIME?", "1e-09", kNone}});
    // The write went to view 0, made active above, and not to channel 2, which the node was made
    // for.
    EXPECT_EQ(Ch(0).GetPortExtension(0), 1e-9);
    EXPECT_EQ(Ch(1).GetPortExtension(0), 0.0);
    // LOSS and FREQ take index 0 or 1 and write ExtLoss1/2 and ExtFreq1/2 of the channel, whatever
    // port node is used (PORT2:FREQ 1 lands in ExtFreq2). INCLude accepts only 1 and 2; any other
    // index gives 222.
    const std::vector<Row> ext = {
        {"SENS:CORR:EXT:PORT2:TIME 2e-9;TIME?", "2e-09", kNone},
        {"SENS:CORR:EXT:PORT3:TIME 1e-9", "", kNoPort3},
        {"SENS:CORR:EXT:PORT3:TIME?", "", kNoPort3},
        {"SENS:CORR:EXT:PORT0:TIME?", "", "200,\"Execution error;there is no port 0 to extend: the ports are 1 and 2\""},
        {"SENS:CORR:EXT:STAT ON;STAT?", "1", kNone},
        {"SENS:CORR:EXT:PORT1:LDC 0.25;LDC?", "0.25", kNone},
        {"SENS:CORR:EXT:PORT1:LOSS 0,1.5;LOSS? 0", "1.5", kNone},
        {"SENS:CORR:EXT:PORT1:LOSS 1,2.5;LOSS? 1", "2.5", kNone},
        {"SENS:CORR:EXT:PORT1:LOSS? 2", "", k222},
        {"SENS:CORR:EXT:PORT1:LOSS -1,3", "", k222},
        {"SENS:CORR:EXT:PORT1:FREQ 0,1500;FREQ? 0", "1500", kNone},
        {"SENS:CORR:EXT:PORT2:FREQ 1,2500;FREQ? 1", "2500", kNone},
        {"SENS:CORR:EXT:PORT1:FREQ? 2", "", k222},
        {"SENS:CORR:EXT:PORT1:INCL1:STAT ON;STAT?", "1", kNone},
        {"SENS:CORR:EXT:PORT1:INCL2:STAT ON;STAT?", "1", kNone},
        {"SENS:CORR:EXT:PORT1:INCL0:STAT?", "", k222},
        {"SENS:CORR:EXT:PORT1:INCL3:STAT 1", "", k222},
    };
    Steps(c, ext);
    const TRange& a = Ch(0);
    EXPECT_TRUE(a.PortExtensionsEnabled);
    EXPECT_EQ(a.GetPortExtension(1), 2e-9);
    EXPECT_EQ(a.ExtLoss1, 1.5);
    EXPECT_EQ(a.ExtLoss2, 2.5);
    EXPECT_EQ(a.ExtFreq1, 1500.0);
    EXPECT_EQ(a.ExtFreq2, 2500.0);
    EXPECT_EQ(a.ExtLossAtDC, 0.25);
    EXPECT_TRUE(a.ExtLoss1Enabled && a.ExtLoss2Enabled);
    EXPECT_FALSE(Ch(1).PortExtensionsEnabled);

    // In-process, selectors and ports at the ends of 32 bits reach nothing.
    using automation::CallKind;
    // Walks application, SCPI, SENSe{2}, CORRection, EXTension by name without parsing text, so
    // int32 extremes reach the nodes themselves.
    automation::Node scpi = automation::child(automation::createApplication(), "SCPI").Value.asNode();
    automation::Node sense = automation::child(scpi, "SENSe", {2}).Value.asNode();
    automation::Node corr = automation::child(sense, "CORRection").Value.asNode();
    automation::Node extension = automation::child(corr, "EXTension").Value.asNode();
    for (int32_t n : {INT32_MIN, -2, 0, 3, INT32_MAX}) {
      SCOPED_TRACE(n);
      // A PORT node is made for any n; the check comes when TIME is read, giving 200.
      automation::CallResult port = automation::child(extension, "PORT", {n});
      ASSERT_TRUE(port.Outcome.Ok());
      EXPECT_EQ(automation::invoke(port.Value.asNode(), "TIME", CallKind::Get).Outcome.ScpiNumber, 200);
      automation::Node one = automation::child(extension, "PORT", {1}).Value.asNode();
      // Index 0 is a valid LOSS slot, so its ScpiNumber reads 0; every other n in the list gives
      // 222.
      EXPECT_EQ(automation::invoke(one, "LOSS", CallKind::Get, {n}).Outcome.ScpiNumber, n == 0 ? 0 : 222);
      automation::Node include = automation::child(one, "INCLude", {n}).Value.asNode();
      EXPECT_EQ(automation::invoke(include, "STATe", CallKind::Get).Outcome.ScpiNumber, 222);
      EXPECT_EQ(automation::invoke(corr, "TYPE", CallKind::Get, {n}).Outcome.ScpiNumber, 202);
      automation::Node receiver = automation::child(corr, "RECeiver", {n}).Value.asNode();
      // RECeiver reads without error for every n, matching REC7 and REC0 over SCPI.
      EXPECT_TRUE(automation::invoke(receiver, "STATe", CallKind::Get).Outcome.Ok());
    }
    // Non-finite impedances are ignored.
    automation::Node input =
        automation::child(automation::child(corr, "IMPedance").Value.asNode(), "INPut").Value.asNode();
    // NaN is accepted as Ok, yet the reference impedance keeps the 50 set earlier.
    EXPECT_TRUE(automation::invoke(input, "MAGNitude", CallKind::Put, {NAN}).Outcome.Ok());
    EXPECT_EQ(CalKitsModule->GetReferenceImpedance(), 50.0);
  });
}

}  // namespace
