// No command fails in silence, in the running program over SCPI: every put of a keyword refuses
// a word it does not know and changes nothing; a calibration saved without every standard of
// its method is refused, naming what is missing, and keeps the calibration as it was; a format,
// a data math or a fixture branch the trace or channel cannot take is refused with the reason.
// Each with its good path.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ScpiSenseRig.h"
#include "automation/NodeTable.h"
#include "platform/Paths.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

class ScpiSilentFailures : public ProgramRig {};

// One keyword put: where it is, a word it does not know and the error that gives ("-224": refused
// as no keyword of it, naming the word; else the setter's own), then a word it takes and how it
// reads back (empty: no change to read, the member being accepted and doing nothing here, or
// having no getter).
struct KeywordPut {
  const char* Interface;
  const char* Member;
  std::string Header;
  std::string Query;  // empty: the member has no getter
  std::string Bogus;  // as sent
  std::string Refusal;
  std::string Good;
  std::string GoodReads;
};

const std::vector<KeywordPut>& KeywordPuts() {
  static const std::vector<KeywordPut> rows = {
      {"ISCPI_MMEMory_STORe", "STYPe", "MMEM:STOR:STYP", "MMEM:STOR:STYP?", "ZZBOGUS",
       "205,\"Invalid save type specifier\"", "CST", "CST"},
      {"ISCPI_MMEMory_STORe_SNP", "FORMat", "MMEM:STOR:SNP:FORM", "MMEM:STOR:SNP:FORM?", "MAX", "-224", "DB", "DB"},
      {"ISCPI_TRIGger_SEQuence", "SOURce", "TRIG:SEQ:SOUR", "TRIG:SEQ:SOUR?", "ZZBOGUS",
       "205,\"Invalid trigger source specifier\"", "INT", "INT"},
      {"ISCPI_CALCulate_SELected_FUNCtion", "PPOLarity", "CALC1:SEL:FUNC:PPOL", "CALC1:SEL:FUNC:PPOL?", "ZZBOGUS",
       "-224", "NEG", "NEG"},
      {"ISCPI_CALCulate_SELected_FUNCtion", "TTRansition", "CALC1:SEL:FUNC:TTR", "CALC1:SEL:FUNC:TTR?", "ZZBOGUS",
       "-224", "BOTH", "BOTH"},
      {"ISCPI_CALCulate_SELected_FUNCtion", "TYPE", "CALC1:SEL:FUNC:TYPE", "CALC1:SEL:FUNC:TYPE?", "\"MEEN\"", "-224",
       "\"MEAN\"", "\"MEAN\""},
      {"ISCPI_CALCulate_SELected_MARKer", "SET_", "CALC1:SEL:MARK1:SET", "", "ZZBOGUS", "-224", "DEL", ""},
      {"ISCPI_CALCulate_SELected_MARKer_BWIDth", "TYPE", "CALC1:SEL:MARK1:BWID:TYPE", "CALC1:SEL:MARK1:BWID:TYPE?",
       "ZZBOGUS", "-224", "NOTC", "NOTC"},
      {"ISCPI_CALCulate_SELected_MARKer_BWIDth", "REFerence", "CALC1:SEL:MARK1:BWID:REF", "CALC1:SEL:MARK1:BWID:REF?",
       "ZZBOGUS", "-224", "MARK", "MARK"},
      {"ISCPI_CALCulate_SELected_MARKer_FUNCtion", "PPOLarity", "CALC1:SEL:MARK1:FUNC:PPOL",
       "CALC1:SEL:MARK1:FUNC:PPOL?", "ZZBOGUS", "-224", "NEG", "NEG"},
      {"ISCPI_CALCulate_SELected_MARKer_FUNCtion", "TTRansition", "CALC1:SEL:MARK1:FUNC:TTR",
       "CALC1:SEL:MARK1:FUNC:TTR?", "ZZBOGUS", "-224", "NEG", "NEG"},
      {"ISCPI_CALCulate_SELected_MARKer_FUNCtion", "TYPE", "CALC1:SEL:MARK1:FUNC:TYPE", "CALC1:SEL:MARK1:FUNC:TYPE?",
       "ZZBOGUS", "-224", "TARG", "TARG"},
      {"ISCPI_CALCulate_SELected_TRANsform", "KWINdow", "CALC1:SEL:TRAN:KWIN", "CALC1:SEL:TRAN:KWIN?", "ZZBOGUS",
       "-224", "MAX", "MAX"},
      {"ISCPI_CALCulate_SELected_TRANsform_TIME", "TYPE", "CALC1:SEL:TRAN:TIME:TYPE", "CALC1:SEL:TRAN:TIME:TYPE?",
       "ZZBOGUS", "-224", "LPAS", "LPAS"},
      {"ISCPI_CALCulate_SELected_TRANsform_TIME", "STIMulus", "CALC1:SEL:TRAN:TIME:STIM", "CALC1:SEL:TRAN:TIME:STIM?",
       "ZZBOGUS", "-224", "STEP", "STEP"},
      {"ISCPI_CALCulate_SELected_FILTer_GATE_TIME", "SHAPe", "CALC1:SEL:FILT:GATE:TIME:SHAP",
       "CALC1:SEL:FILT:GATE:TIME:SHAP?", "ZZBOGUS", "218,\"Invalid gating shape specifier\"", "WIDE", "WIDE"},
      {"ISCPI_CALCulate_SELected_FILTer_GATE_TIME", "TYPE", "CALC1:SEL:FILT:GATE:TIME:TYPE",
       "CALC1:SEL:FILT:GATE:TIME:TYPE?", "ZZBOGUS", "219,\"Invalid gating type specifier\"", "NOTC", "NOTC"},
      {"ISCPI_CALCulate_PARameter", "DEFine", "CALC1:PAR1:DEF", "CALC1:PAR1:DEF?", "\"bogus\"", "-224", "\"S11\"",
       "\"S11\""},
      {"ISCPI_CALCulate_SELected", "FORMat", "CALC1:SEL:FORM", "CALC1:SEL:FORM?", "ZZBOGUS",
       "209,\"Invalid format specifier\"", "SWR", "SWR"},
      {"ISCPI_CALCulate_SELected_MATH", "FUNCtion", "CALC1:SEL:MATH:FUNC", "CALC1:SEL:MATH:FUNC?", "ZZBOGUS",
       "210,\"Invalid data math specifier\"", "SUBT", "SUBT"},
      {"ISCPI_CALCulate_SELected_CONVersion", "FUNCtion", "CALC1:SEL:CONV:FUNC", "CALC1:SEL:CONV:FUNC?", "ZZBOGUS", "217,\"Invalid conversion specifier\"", "ADM", "ADM"},
      {"ISCPI_DISPlay", "IMAGe", "DISP:IMAG", "DISP:IMAG?", "ZZBOGUS", "-224", "INV", "INV"},
      {"ISCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn", "TYPE", "DISP:WIND1:ANN:MARK:ALIG:TYPE",
       "DISP:WIND1:ANN:MARK:ALIG:TYPE?", "ZZBOGUS", "-224", "VERT", "VERT"},
      {"ISCPI_HCOPy", "IMAGe", "HCOP:IMAG", "HCOP:IMAG?", "ZZBOGUS", "-224", "INV", "INV"},
      {"ISCPI_HCOPy", "PAINt", "HCOP:PAIN", "HCOP:PAIN?", "ZZBOGUS", "-224", "GRAY", "GRAY"},
      // Accepted and doing nothing here: the kit's standards keep their kinds.
      {"ISCPI_SENSe_CORRection_COLLect_CKIT_STAN", "TYPE", "SENS1:CORR:COLL:CKIT:STAN1:TYPE",
       "SENS1:CORR:COLL:CKIT:STAN1:TYPE?", "ZZBOGUS", kNone, "OPEN", ""},
      {"ISCPI_SENSe_SWEep", "TYPE", "SENS1:SWE:TYPE", "SENS1:SWE:TYPE?", "ZZBOGUS", "206,\"Invalid sweep type specifier\"",
       "LIN", "LIN"},
      {"ISCPI_SENSe_ROSCillator", "SOURce", "SENS1:ROSC:SOUR", "SENS1:ROSC:SOUR?", "ZZBOGUS",
       "224,\"Illegal parameter value\"", "INT", "INT"},
      {"ISCPI_SOURce_POWer_LEVel", "STATe", "SOUR1:POW:LEV:STAT", "SOUR1:POW:LEV:STAT?", "ZZBOGUS",
       "224,\"Illegal parameter value\"", "LOW", "LOW"},
      {"ISCPI_SYSTem", "DTFUnit", "SYST:DTFU", "SYST:DTFU?", "FEET", "224,\"Illegal parameter value\"", "METR", "METR"},
  };
  return rows;
}

// The text a bogus value carries to the error, without the quotes of a string parameter.
std::string Word(const std::string& sent) {
  return sent.size() >= 2 && sent.front() == '"' ? sent.substr(1, sent.size() - 2) : sent;
}

// A two-port network over the sweep, S parameters in real and imaginary form.
void WriteNetwork(const std::filesystem::path& path) {
  std::ofstream f(path);
  f << "! fixture\n# MHz S RI R 50\n";
  for (double mhz : {50.0, 600.0, 1500.0, 15000.0}) f << mhz << " 0.1 0.01 0.9 -0.1 0.9 -0.1 0.05 0.02\n";
}

TEST_F(ScpiSilentFailures, NoCommandFailsInSilence) {
  // Every keyword put of the node table has its row, and the rows name members that exist.
  std::set<std::pair<std::string, std::string>> listed;
  for (const KeywordPut& r : KeywordPuts()) listed.emplace(r.Interface, r.Member);
  size_t keywordPuts = 0;
  for (const automation::NodeRow& node : automation::NodeTable()) {
    for (const automation::MemberRow& m : node.Members) {
      if (m.Put == nullptr || (m.Type != automation::ValueType::Keyword && m.Keywords.empty())) continue;
      ++keywordPuts;
      EXPECT_EQ(listed.count({node.Interface, m.Name}), 1u) << node.Interface << "." << m.Name << " has no row";
    }
  }
  EXPECT_EQ(keywordPuts, listed.size()) << "a row names no keyword put";

  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 51;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    Steps(c, {{":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MATH:MEM", "", kNone}});

    // Unknown keywords: refused, the value as it was; then a keyword it takes.
    for (const KeywordPut& r : KeywordPuts()) {
      SCOPED_TRACE(r.Header);
      const std::string before = r.Query.empty() ? "" : c.Query(r.Query).value_or("<no reply>");
      ASSERT_TRUE(c.Command(r.Header + " " + r.Bogus));
      const std::string error = c.Query("SYST:ERR?").value_or("<no reply>");
      if (r.Refusal == "-224") {
        EXPECT_EQ(error.rfind("-224,\"Illegal parameter value;'" + Word(r.Bogus) + "' is none of ", 0), 0u) << error;
      } else {
        EXPECT_EQ(error, r.Refusal);
      }
      if (!r.Query.empty()) {
        EXPECT_EQ(c.Query(r.Query).value_or("<no reply>"), before) << "the refused word changed it";
      }
      Steps(c, {{r.Header + " " + r.Good, "", kNone}});
      if (!r.Query.empty()) {
        EXPECT_EQ(c.Query(r.Query), r.GoodReads.empty() ? before : r.GoodReads);
      }
    }

    // A format, a data math or a fixture branch the trace or channel cannot take.
    Steps(c, {
                 {":CALC1:PAR1:DEF \"S11\";:CALC1:SEL:FORM RLOS;FORM?", "RLOS", kNone},
                 {":CALC1:SEL:FORM MLOG;FORM?", "RLOS",
                  "-221,\"Settings conflict;the S11 trace has no format MLOG\""},
                 {":CALC1:PAR1:DEF \"Abs A\";:CALC1:SEL:FORM MLOG;FORM?", "MLOG", kNone},
                 {":CALC1:PAR1:DEF \"S11\";:CALC1:SEL:MATH:FUNC NORM;:CALC1:SEL:FORM RLOS", "", kNone},
                 {":CALC1:SEL:MATH:MEM;:CALC1:SEL:MATH:FUNC DIV;FUNC?", "DIV", kNone},
                 {":CALC1:SEL:MATH:FUNC NORM", "", kNone},
                 {":CALC1:PAR1:COUN 2;:CALC1:PAR2:SEL;:CALC1:SEL:MATH:FUNC DIV;FUNC?", "NORM",
                  "-221,\"Settings conflict;the trace has no memory to compute with: store one with CALC:SEL:MATH:MEM "
                  "first\""},
                 {":CALC1:PAR1:SEL;:CALC1:PAR1:COUN 1", "", kNone},
                 {":CALC1:FSIM:SEND:DEEM:PORT1:STAT ON;STAT?", "0",
                  "-221,\"Settings conflict;port 1 has no de-embedding network: load one with DEEM:PORT:USER:FIL "
                  "first\""},
                 {":CALC1:FSIM:SEND:PMC:PORT1:STAT ON;STAT?", "0",
                  "-221,\"Settings conflict;port 1 has no embedding network: load one with PMC:PORT:USER:FIL first\""},
             });
    WriteNetwork(std::filesystem::path(platform::Paths::folder("FixtureSim")) / "silent.s2p");
    Steps(c, {
                 {":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"silent\";:CALC1:FSIM:SEND:DEEM:PORT1:STAT ON;STAT?", "1",
                  kNone},
                 {":CALC1:FSIM:SEND:PMC:PORT1:USER:FIL \"silent\";:CALC1:FSIM:SEND:PMC:PORT1:STAT ON;STAT?", "1",
                  kNone},
                 {":CALC1:FSIM:SEND:DEEM:PORT1:STAT OFF;:CALC1:FSIM:SEND:PMC:PORT1:STAT OFF", "", kNone},
             });

    // A calibration saved without every standard of its method: refused, naming the one
    // missing, nothing in force and the switch reading off; with it, saved and on. A later
    // incomplete one, by either road (COLL, COEF), keeps the calibration that is in force.
    Steps(c, {
                 {"SENS1:CORR:CLE;:SENS1:CORR:STAT ON;:SENS1:CORR:STAT?", "0", kNone},
                 {"SENS1:CORR:COLL:METH:SOLT1 1", "", kNone},
             });
    for (const char* standard : {"OPEN", "SHOR"}) {
      driver.OnNextModal([](ui::Form&) {});
      Steps(c, {{std::string("SENS1:CORR:COLL:ACQ:") + standard + " 1", "", kNone}});
    }
    Steps(c, {
                 {"SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1;:SENS1:CORR:STAT?", "NONE,1,1;0",
                  "-221,\"Settings conflict;SOLT1 needs the load standard, not measured (COLL:ACQ): nothing was "
                  "saved\""},
             });
    driver.OnNextModal([](ui::Form&) {});
    Steps(c, {
                 {"SENS1:CORR:COLL:ACQ:LOAD 1", "", kNone},
                 {"SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1;:SENS1:CORR:STAT?", "SOLT1,1,1;1", kNone},
                 {"SENS1:CORR:COLL:METH:ERES 2,1;:SENS1:CORR:COLL:SAVE;:SENS1:CORR:TYPE? 1;:SENS1:CORR:STAT?",
                  "SOLT1,1,1;1",
                  "-221,\"Settings conflict;1PATH needs the thru standard, not measured (COLL:ACQ): nothing was "
                  "saved\""},
                 {"SENS1:CORR:COEF:METH:ERES 2,1;:SENS1:CORR:COEF:SAVE;:SENS1:CORR:TYPE? 1", "SOLT1,1,1",
                  "-221,\"Settings conflict;1PATH needs the thru standard, not measured (COLL:ACQ): nothing was "
                  "saved\""},
                 {"SENS1:CORR:CLE;:SENS1:CORR:STAT?", "0", kNone},
             });
  });
}

}  // namespace
