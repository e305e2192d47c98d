// A client and the instrument's standby: the change comes half a second after it was asked for,
// from a posted step, and a sweep asked for meanwhile waits for it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "shell/MainFrm.h"
#include "ui/EventLoop.h"
#include "widgets/RightPanel.h"

using automation::ScpiTestClient;
using automation::TScpiServer;

namespace {

class ScpiStandby : public ProgramRig {};

// A reset from standby takes the instrument out of it; the INIT after it in the same line finds
// the change on its way, and the client's *OPC? answers once that sweep has been measured, with
// no error.
TEST_F(ScpiStandby, ASweepAskedForWhileStandbyEndsIsMeasuredOnceItHas) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TScanner& scanner = ScannerModule->GetScanner();
    scanner.SetStandby(true);
    ui::EventLoop::WaitUntil([&] { return !scanner.IsWaiting(); }, 5000);
    ASSERT_TRUE(scanner.GetStandby());
    EXPECT_EQ(c.Query("*RST;:INIT;*OPC?"), "1");
    EXPECT_FALSE(scanner.GetStandby());
    EXPECT_EQ(c.Query("SYST:ERR?"), "0,\"No error\"");
  });
}

// The Standby/Run key pressed while a client waits for its sweep: the sweep stops at once and
// the instrument is in standby half a second later. The wait ends saying standby (not that the
// sweep stopped short), and an INIT in that half second is refused for the same reason.
TEST_F(ScpiStandby, AWaitEndedByTheStandbyKeySaysStandby) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TScanner& scanner = ScannerModule->GetScanner();
    // A sweep of some seconds, so that it is under way at the press.
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS:SWE:POIN 1601;:SENS:BAND:RES 1000;*CLS"));
    c.Feed(":INIT;*OPC?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [&] { return server.ParkedCount() == 1 && scanner.GetState() == TScanner::MEAS; }, 10000))
        << "the client waits for its sweep";
    MainFrm->RightPanelClick(TRightPanel::kRunStandby);
    ASSERT_TRUE(scanner.IsWaiting()) << "the change is on its way";
    std::optional<std::string> reply;
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return (reply = c.TakeLine()).has_value(); }, 5000));
    EXPECT_EQ(*reply, "1");
    ASSERT_TRUE(scanner.IsWaiting()) << "the wait ended before the instrument's half second was over";
    const std::vector<std::string> ended = c.QueuedErrors();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find("standby"), std::string::npos) << ended[0];

    EXPECT_EQ(c.Query(":INIT;*OPC?"), "1");
    EXPECT_TRUE(scanner.IsWaiting()) << "the INIT came after the instrument's half second";
    const std::vector<std::string> refused = c.QueuedErrors();
    ASSERT_FALSE(refused.empty());
    for (const std::string& e : refused) EXPECT_NE(e.find("standby"), std::string::npos) << e;

    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !scanner.IsWaiting(); }, 5000));
    EXPECT_TRUE(scanner.GetStandby());
    scanner.SetStandby(false);
    ui::EventLoop::WaitUntil([&] { return !scanner.IsWaiting(); }, 5000);
  });
}

}  // namespace
