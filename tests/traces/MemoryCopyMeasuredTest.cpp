// A memory copied from a trace that holds points never measured (Data -> Mem, which the window's
// key and MATH:MEM both run) keeps which of its points were measured: after a full sweep, data
// math over the memory's unmeasured points is no data, and the stores that would write it refuse
// with -230 or write no row made from such a point.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/MemIniFile.h"
#include "base/EAbort.h"
#include "common/TestEnv.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "traces/FakeTraceHost.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"

namespace memorycopy {

using tracetest::FakeTraceHost;
namespace fs = std::filesystem;

constexpr int kCount = 201;    // 100, 105, ... 1100 MHz
constexpr int kStopped = 130;  // the stopped pass ends before this point

TComplex First(int i) { return Polar(0.2 + 0.05 * std::sin(i / 7.0), -0.04 * i); }
TComplex Second(int i) { return Polar(0.25 + 0.05 * std::cos(i / 5.0), -0.04 * i + 0.3); }

// Data -> Mem of a pass stopped after a range change, then a full sweep and the data math.
void MemoryOfStoppedPass(FakeTraceHost& host, int dataMath) {
  TMeasurement& t = host.Trace();
  tracetest::SweepPass(*host.range, kCount, First);
  host.range->SetStopFrequency(1100.0);
  ASSERT_EQ(host.range->GetCount(), kCount);
  tracetest::SweepPass(*host.range, kStopped, First);
  ASSERT_EQ(host.range->GetPointData(0, kStopped), TFPoint::Floor);
  ASSERT_TRUE(t.Memories->StoreData());
  tracetest::SweepPass(*host.range, kCount, Second);
  t.SetDataMath(dataMath);
  ASSERT_EQ(t.DataMath, dataMath);
}

// The data rows of a Touchstone file: frequency and the numbers after it.
std::vector<std::vector<double>> TouchstoneRows(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<double> row;
    double x = 0;
    while (words >> x) row.push_back(x);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Each store of the trace: refused with -230 and nothing written, or written with no row made
// from a point without data.
void ExpectStoresKeepOut(FakeTraceHost& host, const std::string& what) {
  TMeasurement& t = host.Trace();
  const fs::path folder = testenv::Root() / ("datatomem_" + what);
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    SCOPED_TRACE("Touchstone");
    const fs::path path = folder / "stored.s1p";
    bool refused = false;
    try {
      host.range->SaveTouchstone(path.string(), 0, 0, 0);
    } catch (const EAbort& e) {
      refused = true;
      EXPECT_EQ(e.HelpContext, -230) << e.what();
    }
    EXPECT_EQ(fs::exists(path), !refused);
    if (!refused) {
      // Re/Im rows of the channel's data: every one the full sweep's value.
      const std::vector<std::vector<double>> rows = TouchstoneRows(path);
      ASSERT_EQ(rows.size(), static_cast<size_t>(kCount));
      for (int i = 0; i < kCount; ++i) {
        ASSERT_GE(rows[size_t(i)].size(), 3u);
        EXPECT_NEAR(rows[size_t(i)][1], Second(i).Re, 1e-6) << "row " << i;
        EXPECT_NEAR(rows[size_t(i)][2], Second(i).Im, 1e-6) << "row " << i;
      }
    }
  }
  {
    SCOPED_TRACE("CSV");
    const fs::path path = folder / "stored.csv";
    bool refused = false;
    try {
      t.SaveCsvFile(path.string());
    } catch (const EAbort& e) {
      refused = true;
      EXPECT_EQ(e.HelpContext, -230) << e.what();
    }
    EXPECT_EQ(fs::exists(path), !refused);
    if (!refused) {
      // A row of a point whose memory point was never measured would be made from the
      // memory's placeholder: none may be there.
      std::ifstream in(path);
      std::string line;
      int rows = 0;
      while (std::getline(in, line)) ++rows;
      EXPECT_LE(rows, kStopped) << "rows from points the memory never measured";
    }
  }
}

}  // namespace memorycopy

namespace mc = memorycopy;

TEST(MeasuredTravelsWithCopies, DataToMemDivideThenStores) {
  tracetest::FakeTraceHost host(mc::kCount, 100.0, 1000.0);
  mc::MemoryOfStoppedPass(host, tracecodes::Divide);
  mc::ExpectStoresKeepOut(host, "divide");
}

TEST(MeasuredTravelsWithCopies, DataToMemSubtractThenStores) {
  tracetest::FakeTraceHost host(mc::kCount, 100.0, 1000.0);
  mc::MemoryOfStoppedPass(host, tracecodes::Subtract);
  mc::ExpectStoresKeepOut(host, "subtract");
}

// The memory's record in a state keeps a point never measured as the layout's point without data:
// read back, the memory refuses the stores as the copy did.
TEST(MeasuredTravelsWithCopies, DataToMemThroughItsStateRecord) {
  tracetest::FakeTraceHost host(mc::kCount, 100.0, 1000.0);
  mc::MemoryOfStoppedPass(host, tracecodes::Divide);
  TMemIniFile ini;
  host.Trace().Memories->SaveToIni(ini, "Trace");
  tracetest::FakeTraceHost other(mc::kCount, 100.0, 1100.0);
  tracetest::SweepPass(*other.range, mc::kCount, mc::Second);
  other.Trace().Memories->LoadFromIni(ini, "Trace");
  other.Trace().SetDataMath(tracecodes::Divide);
  ASSERT_EQ(other.Trace().DataMath, tracecodes::Divide);
  mc::ExpectStoresKeepOut(other, "state");
}
