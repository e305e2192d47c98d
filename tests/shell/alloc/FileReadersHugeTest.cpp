// A huge file in the place of every kind of file the program reads is refused at once: nothing
// of it is read, counted by the global allocation functions of this test program. The kinds come
// from the readers' own list.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "calibration/CalKit.h"
#include "calibration/CalStd.h"
#include "calibration/Calibr.h"
#include "display/RangeView.h"
#include "common/CountingAllocator.h"
#include "model/FileReadContract.h"
#include "model/FixtParam.h"
#include "model/Range.h"
#include "shell/MainFrmRig.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace {

namespace fs = std::filesystem;

// A file of `bytes` that holds no data on the disk.
void Sparse(const std::string& path, int64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, bytes), 0) << path;
  ::close(fd);
}

// A calibration reader's refusal as the failure the other readers raise.
void RefusedBy(const TCalibrationForm::TResult& r) {
  if (!r) throw EAbort(r.Reason);
}

class FileReadersRefuseHugeFiles : public MainFrmRig {
 protected:
  void SetUp() override {
    BuildOnHold();
    fs::create_directories(Folder());
  }
  static std::string Folder() { return platform::Paths::dataRoot() + "/huge"; }
  TMeasurement& Trace() { return *frm->GetView(0)->Measurements->GetMeasurement(0); }

  // load refuses the file at path: fast, holding little, and naming the file.
  void ExpectRefusedAtOnce(const std::string& what, const std::string& path, const std::function<void()>& load) {
    SCOPED_TRACE(what);
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    const int64_t held = countalloc::PeakDuring([&] {
      try {
        load();
      } catch (const std::exception& e) {
        message = e.what();
      }
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(message.find(fs::path(path).filename().string()), std::string::npos) << "not refused naming it: " << message;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_LT(held, int64_t{1} << 20) << "held " << held << " bytes refusing it";
  }
};

TEST_F(FileReadersRefuseHugeFiles, EveryKindAGigabyteAndACalibrationTextOfOneLongLine) {
  const std::map<TReadKind, std::pair<std::string, std::function<void(const std::string&)>>> loads = {
      {TReadKind::State, {"huge.cfg", [&](const std::string& p) { frm->LoadState(p); }}},
      {TReadKind::LimitLine, {"huge.lim", [&](const std::string& p) { Trace().LoadLimitFile(p); }}},
      {TReadKind::RippleLine, {"huge.rlm", [&](const std::string& p) { Trace().LoadRippleFile(p); }}},
      {TReadKind::SegmentTable, {"huge.seg", [&](const std::string& p) { frm->GetView(0)->Range->LoadSegmentTable(p); }}},
      {TReadKind::CalKit, {"huge.dat", [](const std::string& p) {
         TCalKit kit(nullptr, "k");
         kit.ReadFile(p);
       }}},
      {TReadKind::CableList, {"huge.cbl", [&](const std::string& p) { ScannerModule->LoadCableList(p); }}},
      {TReadKind::CalibrationText, {"huge.txt", [](const std::string& p) { RefusedBy(TCalibr().ImportFromIni(p)); }}},
      {TReadKind::Calibration, {"huge.cal", [](const std::string& p) { RefusedBy(TCalibr().LoadFromFile(p)); }}},
      {TReadKind::Network,
       {"huge.s2p",
        [&](const std::string& p) {
          TFixtParam network;
          network.LoadByExtension(p);
          if (!network.LoadError.empty()) throw EAbort(network.LoadError);
        }}},
      {TReadKind::ReportTemplate,
       {"huge.dotx", [&](const std::string& p) { (void)TFileReadContract::ReadBytes(TReadKind::ReportTemplate, p); }}},
  };
  for (const TReadKindRule& rule : TFileReadContract::Kinds()) {
    const auto load = loads.find(rule.Kind);
    ASSERT_NE(load, loads.end()) << "no way to load a " << rule.Name << " here";
    const std::string path = Folder() + "/" + load->second.first;
    Sparse(path, int64_t{1} << 30);
    ExpectRefusedAtOnce(rule.Name, path, [&] { load->second.second(path); });
    fs::remove(path);
  }

  // A calibration text whose data line is 60 MB of numbers.
  const std::string path = Folder() + "/long-line.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Channel0\\Correction\\11]\r\nCorName=SOL\r\nCalPoints=1\r\n[Channel0\\Correction\\11\\Data]\r\n";
    std::string numbers;
    for (int i = 0; i < (1 << 19); ++i) numbers += "1 ";  // a megabyte
    for (int mb = 0; mb < 60; ++mb) out << numbers;
    out << "\r\n";
  }
  ExpectRefusedAtOnce("calibration text of one long line", path, [&] { RefusedBy(TCalibr().ImportFromIni(path)); });
}

}  // namespace
