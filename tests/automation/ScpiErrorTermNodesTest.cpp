/*
 * Drives the running program through an in-process SCPI client to check the error-term nodes under
 * SENS:CORR:COEF. Each Row that Steps or Step sends holds a command, the expected reply and the
 * expected queued error. The case runs in order: terms read before any calibration, then method
 * selection, then a one-port calibration whose ER array becomes the reference. After that come
 * rejected and odd term names, and last, direct invoke calls on the COEFficient node.
 */
#include <climits>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "automation/AutomationCore.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"

using automation::CallKind;
using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

class ScpiErrorTermNodes : public ProgramRig {};

// Expected for term and port pairs that this branch refuses although each port number is in range,
// unlike the k222 rows.
const std::string k220 = "220,\"Parameter error\"";

TEST_F(ScpiErrorTermNodes, EdgeCasesHoldAsTables) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    QuietCalibrationStimulus(c);
    const std::string d = "SENS:CORR:COEF:DATA? ";
    // Without terms: empty arrays, the checks as always.
    Steps(c, {{d + "ES,1,1;:" + d + "ET,2,1", ";", kNone}});

    const std::string m = "SENS:CORR:COEF:METH:";
    // Each accepted method row reads the collection type back in the same line. Refused rows
    // expect an empty reply and only the queued error.
    const std::vector<Row> methods = {
        {m + "SOLT1 1;:SENS:CORR:COLL:METH:TYPE?", "SOLT1", kNone},
        {m + "SOLT1 2", "", k222},
        {m + "RESP:OPEN 1;:SENS:CORR:COLL:METH:TYPE?", "RESPO", kNone},
        {m + "RESP:SHOR 1;:SENS:CORR:COLL:METH:TYPE?", "RESPS", kNone},
        {m + "RESP:OPEN 3", "", k222},
        // This branch's thru takes any source port but 2.
        {m + "RESP:THRU 2,5;:SENS:CORR:COLL:METH:TYPE?", "RESPT", kNone},
        {m + "RESP:THRU 2,2", "", k220},
        {m + "RESP:THRU 3,1", "", k222},
        {m + "RESP:THRU 2", "", k220},
        {m + "ERES 2,1;:SENS:CORR:COLL:METH:TYPE?", "1PATH", kNone},
        {m + "ERES 2,3", "", k222},
        {m + "ERES 2,2", "", k220},
        {m + "ERES 1,1", "", k222},
        {m + "SOLT2 4", "", kNone},
        {"SENS:CORR:COEF:METH:TYPE?", "", "-113,\"Undefined header\""},
    };
    Steps(c, methods);

    CalibrateOnePort(c, driver);
    // A second solve through this branch: the same method, recorded here.
    Steps(c, {{m + "SOLT1 1;:SENS:CORR:COEF:SAVE;:SENS:CORR:TYPE? 1", "SOLT1,1,1", kNone}});
    // Taken after the solve and save, this array is the reference that the later put checks
    // compare against.
    const std::vector<double> er = Numbers(c.Query(d + "ER,1,1"));
    ASSERT_EQ(er.size(), 42u);
    // ER,1,2, ES,2,1, ET,1,1 and EX,2,2 give 220. Port numbers 0 or 3 give 222, and so does the
    // unknown name XYZ with ports 0 and 5.
    const std::vector<Row> data = {
        {d + "ER,1,2", "", k220},
        {d + "ES,2,1", "", k220},
        {d + "ET,1,1", "", k220},
        {d + "EX,2,2", "", k220},
        {d + "ES,3,3", "", k222},
        {d + "ES,0,0", "", k222},
        {d + "ET,3,1", "", k222},
        {d + "XYZ,0,5", "", k222},
    };
    for (const Row& r : data) Step(c, r);
    EXPECT_EQ(Numbers(c.Query(d + "ER,2,2")).size(), 42u);
    // A lowercase name, EX, an empty quoted name, ESX and a 10240-character quoted name each read
    // back as 42 zeros.
    EXPECT_EQ(Numbers(c.Query(d + "es,1,1")), std::vector<double>(42, 0.0));
    EXPECT_EQ(Numbers(c.Query(d + "EX,2,1")), std::vector<double>(42, 0.0));
    EXPECT_EQ(Numbers(c.Query(d + "\"\",1,1")), std::vector<double>(42, 0.0));
    EXPECT_EQ(Numbers(c.Query(d + "ESX,1,1")), std::vector<double>(42, 0.0));
    EXPECT_EQ(Numbers(c.Query(d + "'" + std::string(10240, 'E') + "',1,1")), std::vector<double>(42, 0.0));
    // A put reads its array and changes nothing.
    Steps(c, {{"SENS:CORR:COEF:DATA ER,1,1,1,2,3,4", "", kNone}});
    EXPECT_EQ(Numbers(c.Query(d + "ER,1,1")), er);

    // In-process: ports at the ends of 32 bits, and array shapes of the put.
    automation::Node node = automation::child(automation::createApplication(), "SCPI").Value.asNode();
    node = automation::child(node, "SENSe", {1}).Value.asNode();
    node = automation::child(automation::child(node, "CORRection").Value.asNode(), "COEFficient").Value.asNode();
    // Both 32-bit extremes, 0 and 3 give 222, whether they come in both ports of ES or only in
    // ET's second port.
    for (int32_t p : {INT32_MIN, 0, 3, INT32_MAX}) {
      EXPECT_EQ(automation::invoke(node, "DATA", CallKind::Get, {"ES", p, p}).Outcome.ScpiNumber, 222) << p;
      EXPECT_EQ(automation::invoke(node, "DATA", CallKind::Get, {"ET", 1, p}).Outcome.ScpiNumber, 222) << p;
    }
    // A 3 by 3 table is refused with 220. A flat list of two numbers is accepted, yet ER reads
    // back equal to the reference.
    automation::Array2D square{3, 3, std::vector<automation::Variant>(9, automation::Variant(1.0))};
    EXPECT_EQ(automation::invoke(node, "DATA", CallKind::Put, {"ER", 1, 1, square}).Outcome.ScpiNumber, 220);
    EXPECT_TRUE(automation::invoke(node, "DATA", CallKind::Put, {"ER", 1, 1, std::vector<double>{1, 2}}).Outcome.Ok());
    EXPECT_EQ(automation::invoke(node, "DATA", CallKind::Get, {"ER", 1, 1}).Value.asDoubles(), er);
  });
}

}  // namespace
