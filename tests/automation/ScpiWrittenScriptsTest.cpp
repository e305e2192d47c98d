// What a script writer meets who reads only the automation guide and the command reference: a
// put the reference says is refused must be refused over the socket, naming why.
#include <string>
#include <vector>

#include "ScpiSenseRig.h"

namespace scriptwriter {
namespace {

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

class ScpiScriptWriter : public ProgramRig {};

// The reference: "COLL:CLE forgets which standards were measured, to start again", and "a
// standard of the method not measured refuses the save". A script that starts again and
// forgets one standard must not get a calibration solved from the one measured before.
TEST_F(ScpiScriptWriter, SaveAfterCollectClearNeedsEveryStandardMeasuredAgain) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 51;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    Steps(c, {
                 {"SENS1:CORR:CLE;:SENS1:CORR:COLL:CLE", "", kNone},
                 {"SENS1:CORR:COLL:METH:SOLT1 1", "", kNone},
             });
    for (const char* standard : {"OPEN", "SHOR", "LOAD"}) {
      driver.OnNextModal([](ui::Form&) {});
      Steps(c, {{std::string("SENS1:CORR:COLL:ACQ:") + standard + " 1", "", kNone}});
    }
    Steps(c, {{"SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1;:SENS1:CORR:STAT?", "SOLT1,1,1;1", kNone}});

    // Start again: the selection forgotten, only the open and the short measured.
    Steps(c, {{"SENS1:CORR:COLL:CLE", "", kNone}});
    for (const char* standard : {"OPEN", "SHOR"}) {
      driver.OnNextModal([](ui::Form&) {});
      Steps(c, {{std::string("SENS1:CORR:COLL:ACQ:") + standard + " 1", "", kNone}});
    }
    Steps(c, {
                 {"SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1", "SOLT1,1,1",
                  "-221,\"Settings conflict;SOLT1 needs the load standard, not measured (COLL:ACQ): nothing was "
                  "saved\""},
             });

    // The shortest form: one standard measured, forgotten, then saved.
    Steps(c, {
                 {"SENS1:CORR:CLE;:SENS1:CORR:COLL:CLE;:SENS1:CORR:COLL:METH:RESP:OPEN 1", "", kNone},
             });
    driver.OnNextModal([](ui::Form&) {});
    Steps(c, {
                 {"SENS1:CORR:COLL:ACQ:OPEN 1", "", kNone},
                 {"SENS1:CORR:COLL:CLE", "", kNone},
                 {"SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1;:SENS1:CORR:STAT?", "NONE,1,1;0",
                  "-221,\"Settings conflict;RESPO needs the open standard, not measured (COLL:ACQ): nothing was "
                  "saved\""},
             });
  });
}

// The marker readouts side by side (HOR) exist only while the markers are coupled; without
// the coupling the window cannot take it, and a put that changes nothing must say so (-221 and
// the reason), as a format the trace cannot take does, instead of succeeding in silence.
TEST_F(ScpiScriptWriter, AlignmentTheWindowCannotTakeIsRefused) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Steps(c, {
                 {"CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:COUP OFF;:DISP:WIND1:ANN:MARK:ALIG:TYPE NONE", "", kNone},
             });
    EXPECT_EQ(c.Query("DISP:WIND1:ANN:MARK:ALIG:TYPE HOR;TYPE?").value_or("<no reply>"), "NONE");
    const std::string error = c.Query("SYST:ERR?").value_or("<no reply>");
    EXPECT_EQ(error.rfind("-221,\"Settings conflict;", 0), 0u) << error;
    // With the markers coupled it is taken.
    Steps(c, {
                 {"CALC1:SEL:MARK1:COUP ON;:DISP:WIND1:ANN:MARK:ALIG:TYPE HOR;TYPE?", "HOR", kNone},
             });
  });
}

// The port extension node has ports 1 and 2: TIME refuses another with 200, naming it. Every
// member of the node takes the same suffix, so none may take port 3 (or 0) in silence and set
// the loss of the ports that exist.
TEST_F(ScpiScriptWriter, PortExtensionRefusesAPortItDoesNotHaveInEveryMember) {
  struct Member {
    std::string Put, Query;  // Query: port 1's value, which the refused put must leave
  };
  const std::vector<Member> members = {
      {"SENS1:CORR:EXT:PORT3:TIME 1e-9", "SENS1:CORR:EXT:PORT1:TIME?"},
      {"SENS1:CORR:EXT:PORT3:LDC 3", "SENS1:CORR:EXT:PORT1:LDC?"},
      {"SENS1:CORR:EXT:PORT3:LOSS 0,5", "SENS1:CORR:EXT:PORT1:LOSS? 0"},
      {"SENS1:CORR:EXT:PORT3:FREQ 0,77", "SENS1:CORR:EXT:PORT1:FREQ? 0"},
      {"SENS1:CORR:EXT:PORT3:INCL1:STAT ON", "SENS1:CORR:EXT:PORT1:INCL1:STAT?"},
  };
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    for (const Member& m : members) {
      SCOPED_TRACE(m.Put);
      const std::string before = c.Query(m.Query).value_or("<no reply>");
      ASSERT_TRUE(c.Command(m.Put));
      const std::string error = c.Query("SYST:ERR?").value_or("<no reply>");
      EXPECT_EQ(error.rfind("200,\"Execution error;there is no port 3 to extend", 0), 0u) << error;
      EXPECT_EQ(c.Query(m.Query).value_or("<no reply>"), before) << "the refused port changed port 1";
    }
  });
}

// The conversion (impedance, admittance, ...) belongs to an S11 trace: a receiver's trace has
// none to set (its query answers an empty line), so a put there must be refused with -221, as a
// format the trace cannot take is, and must not change the conversion the trace takes back
// once it is S11 again.
TEST_F(ScpiScriptWriter, ConversionOnAReceiversTraceIsRefused) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Steps(c, {
                 {"CALC1:PAR1:DEF \"S11\";:CALC1:SEL:CONV:FUNC ADM;FUNC?", "ADM", kNone},
                 {"CALC1:PAR1:DEF \"Abs B\"", "", kNone},
             });
    EXPECT_EQ(c.Query("CALC1:SEL:CONV:FUNC IMP;FUNC?").value_or("<no reply>"), "");
    const std::string error = c.Query("SYST:ERR?").value_or("<no reply>");
    EXPECT_EQ(error.rfind("-221,\"Settings conflict;", 0), 0u) << error;
    Steps(c, {{"CALC1:PAR1:DEF \"S11\";:CALC1:SEL:CONV:FUNC?", "ADM", kNone}});
    // The switch likewise: on a receiver's trace it is refused and leaves S11 off, in its format.
    Steps(c, {
                 {"CALC1:SEL:CONV:STAT OFF;:CALC1:SEL:FORM RLOS;:CALC1:PAR1:DEF \"Abs A\"", "", kNone},
             });
    ASSERT_TRUE(c.Command("CALC1:SEL:CONV:STAT ON"));
    const std::string switched = c.Query("SYST:ERR?").value_or("<no reply>");
    EXPECT_EQ(switched.rfind("-221,\"Settings conflict;", 0), 0u) << switched;
    Steps(c, {{"CALC1:PAR1:DEF \"S11\";:CALC1:SEL:CONV:STAT?;:CALC1:SEL:FORM?", "0;RLOS", kNone}});
  });
}

}  // namespace
}  // namespace scriptwriter
