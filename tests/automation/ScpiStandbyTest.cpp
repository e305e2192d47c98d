// A client and the instrument's standby: the change comes half a second after it was asked for,
// from a posted step, and a sweep asked for meanwhile waits for it.
#include <gtest/gtest.h>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "ui/EventLoop.h"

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

}  // namespace
