// The instrument memory image through the emulator's memory: a write and a read restore both
// system calibrations and the identity, the page plan of two K12 system calibrations, the
// refusals (too large, busy, demonstration mode), a page that reads back wrong or short, and
// headers that are rejected before anything else is read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/EAbort.h"
#include "base/LittleEndian.h"
#include "calibration/EepromImage.h"
#include "calibration/EepromTestSupport.h"
#include "calibration/MeasurementRun.h"

namespace {

using eepromtest::EepromFixture;

// A system calibration of n grid points whose terms the tests recognise by seed.
void FillSystem(TCalibr& cal, int n, double seed) {
  cal.Settings.SweepMode = 3;
  cal.Settings.NPoints = n;
  cal.Settings.MinFrequency = 85.0;
  cal.Settings.MaxFrequency = 5400.0;
  cal.Method[0] = cmF1;
  cal.PortMatch[0] = true;
  cal.DataTime = "2026-05-06 07:08:09";
  std::vector<double> f(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) f[static_cast<size_t>(i)] = 85.0 + i * 6.0;
  delete cal.Terms;
  cal.Terms = new TCalRange(cmF1, 0, f);
  for (int i = 0; i < n; ++i) {
    cal.Terms->SetErrorTermA(0, i, TComplex{seed + i, -seed});
    cal.Terms->SetErrorTermC(0, i, TComplex{0.001 * i, seed});
  }
}

void ExpectSystem(const TCalibr& cal, int n, double seed) {
  ASSERT_NE(nullptr, cal.Terms);
  ASSERT_EQ(n, cal.Terms->GetCount());
  for (int i : {0, n / 2, n - 1}) {
    EXPECT_EQ((TComplex{seed + i, -seed}), cal.Terms->GetErrorTermA(0, i));
    EXPECT_EQ((TComplex{0.001 * i, seed}), cal.Terms->GetErrorTermC(0, i));
  }
  EXPECT_EQ(cmF1, cal.Method[0]);
  EXPECT_EQ(3, cal.Settings.SweepMode);
}

class EepromImage : public EepromFixture {};

TEST_F(EepromImage, WriteAndReadBackRestoreBothCalibrationsAndTheIdentity) {
  ASSERT_TRUE(scanner.GetScanner().Connected);
  FillSystem(module->GetSystemCal(), 120, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 80, 2.0);
  module->SetSerialNumber(12345678);
  module->HardwareRevision = 3;
  int writing = 0;
  // Counts the change notices that arrive while the module is busy in phase 1, the phase this test
  // treats as writing; a single page would give at most one.
  OnProgress = [&] { writing += module->EepromBusy && module->EepromPhase == 1; };
  // Every page is answered before the transfer goes on: nothing else runs inside it.
  bool ranInside = false;
  // The posted task shows whether WriteEeprom drains the UI queue between pages; it must still be
  // pending when the write returns.
  fake.ui.post([&] { ranInside = true; });
  module->WriteEeprom();
  EXPECT_FALSE(ranInside);
  fake.ui.runPending();
  EXPECT_GE(writing, 2) << "busy in the writing phase while the pages go";
  EXPECT_FALSE(module->EepromBusy);
  EXPECT_TRUE(messages.Messages.empty());
  // The main window is disabled once and enabled once for the whole transfer, whatever the page
  // count.
  EXPECT_EQ((std::vector<bool>{false, true}), window.States);
  EXPECT_EQ(1, loaded);

  // Clearing the calibrations and changing both identity fields means the read has to restore each
  // value rather than leave it in place.
  module->ClearSystemCalibrations();
  module->SetSerialNumber(1);
  module->HardwareRevision = 1;
  window.States.clear();
  int reading = 0;
  OnProgress = [&] { reading += module->EepromBusy && module->EepromPhase == 0; };
  module->ReadEeprom();
  EXPECT_GE(reading, 2) << "busy in the reading phase while the pages come";
  OnProgress = nullptr;
  EXPECT_FALSE(module->EepromBusy);
  ExpectSystem(module->GetSystemCal(), 120, 1.0);
  ExpectSystem(module->GetSystemCalLowPower(), 80, 2.0);
  EXPECT_EQ(12345678u, module->SerialNumber);
  EXPECT_EQ(3, module->HardwareRevision);
  // Nineteen characters, the same length as the DataTime text FillSystem stores.
  EXPECT_EQ(19u, module->CalDateText.size()) << module->CalDateText;
  EXPECT_EQ((std::vector<bool>{false, true}), window.States);
  EXPECT_EQ(2, loaded);

  // A revision byte of 12 stays 12.
  std::vector<uint8_t> header = emulator.Peek(4096, TEepromImage::HeaderSize);
  // CrcAddress gives the absolute address of the four checksum bytes after the image; in the K12
  // plan it is 247217, so the checksummed span from 4096 is 243121 bytes.
  const size_t crcAt = static_cast<size_t>(TEepromImage::CrcAddress(TEepromImage::ReadHeader(header.data())));
  // Revision is a little-endian 32-bit value at byte 1 of the header.
  le::PutI32(header.data() + 1, 12);
  emulator.Poke(4096, header);
  const std::vector<uint8_t> image = emulator.Peek(4096, crcAt - 4096);
  std::vector<uint8_t> crc(4);
  // The CRC is recomputed from seed 0 over the patched image, so the header change alone is tested
  // and the checksum still passes.
  le::PutU32(crc.data(), UpdateCrc32(0, image.data(), image.size()));
  emulator.Poke(crcAt, crc);
  module->ReadEeprom();
  EXPECT_EQ(12, module->HardwareRevision);
}

TEST_F(EepromImage, TheK12PlanEndsAt247221InSixtyPages) {
  // 893 points give a block length of 893 * 136 + 86 = 121534, the L1 and L2 checked below.
  FillSystem(module->GetSystemCal(), 893, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 893, 2.0);
  Percents.clear();
  module->WriteEeprom();
  const auto writes = emulator.MemoryRequests(TScanner::kWriteMemoryRequest);
  const auto reads = emulator.MemoryRequests(TScanner::kReadMemoryRequest);
  ASSERT_EQ(60u, writes.size());
  ASSERT_EQ(60u, reads.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    // The 32-bit address is split across the request, with the low half in value and the high half
    // in index, as the emulator decodes it.
    const uint32_t address = writes[i].value | (static_cast<uint32_t>(writes[i].index) << 16);
    EXPECT_EQ(4096u * (i + 1), address);
    // The image spans 4096 to 247221, which is 243125 bytes: 59 full pages of 4096 and a last page
    // of 243125 - 241664 = 1461 bytes.
    EXPECT_EQ(i + 1 < writes.size() ? 4096 : 1461, writes[i].length) << i;
    // Each page written is read back at the same address and length to verify it.
    EXPECT_EQ(writes[i].value, reads[i].value);
    EXPECT_EQ(writes[i].length, reads[i].length);
  }
  // The header as the instrument keeps it.
  const TEepromImage::THeader h = TEepromImage::ReadHeader(emulator.Peek(4096, TEepromImage::HeaderSize).data());
  EXPECT_EQ(4149, h.A1);
  EXPECT_EQ(121534, h.L1);
  // The second block starts right after the first: 4149 + 121534 = 125683, and it ends at 247217,
  // where the checksum goes.
  EXPECT_EQ(4149 + 121534, h.A2);
  EXPECT_EQ(121534, h.L2);
  EXPECT_EQ(247221u - 4u, TEepromImage::CrcAddress(h));
  // Percent per page: (P - 4096) * 100 / (End - 4096), never 100; the busy flag ends it.
  ASSERT_GE(Percents.size(), 61u);
  EXPECT_EQ(0, Percents[0]);
  // Integer division: 4096 * 59 * 100 / 243125 = 24166400 / 243125 = 99.
  EXPECT_EQ(static_cast<int>(4096LL * 59 * 100 / (247221 - 4096)), Percents[60]);
  for (size_t i = 1; i < Percents.size(); ++i) EXPECT_GE(Percents[i], Percents[i - 1]);
  // The last percent stays below 100; the busy flag going false marks the end instead.
  EXPECT_LT(Percents.back(), 100);
}

TEST_F(EepromImage, EmptyCalibrationsWriteTheFailureTextAndReadBackEmpty) {
  // The two calibrations have different sweep modes and no grid points, so they give different
  // empty block lengths, 86 and 246.
  module->GetSystemCal().Settings.SweepMode = 3;
  module->GetSystemCalLowPower().Settings.SweepMode = 0;
  module->WriteEeprom();
  const TEepromImage::THeader h = TEepromImage::ReadHeader(emulator.Peek(4096, TEepromImage::HeaderSize).data());
  EXPECT_EQ("Calibration Failure", h.Date);
  EXPECT_EQ(0.0, h.Temperature);
  EXPECT_EQ(86, h.L1);
  EXPECT_EQ(246, h.L2);
  // Five points are put in before the read, so an empty result proves the read replaced them with
  // the stored empty calibrations.
  FillSystem(module->GetSystemCal(), 5, 1.0);
  module->ReadEeprom();
  EXPECT_TRUE(module->IsSystemCalibrationEmpty());
}

TEST_F(EepromImage, AnImageTooLargeShowsItsMessageAndWritesNothing) {
  FillSystem(module->GetSystemCal(), 16001, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 16001, 2.0);
  module->WriteEeprom();
  EXPECT_EQ((std::vector<std::string>{"Данный не поместятся в EEPROM!"}), messages.Messages);
  // The size is refused before any page goes out, yet the window is still disabled and re-enabled.
  EXPECT_TRUE(emulator.MemoryRequests(TScanner::kWriteMemoryRequest).empty());
  EXPECT_FALSE(module->EepromBusy);
  EXPECT_EQ((std::vector<bool>{false, true}), window.States);
}

TEST_F(EepromImage, AWrongReadBackStopsAtItsPageWithTheMessage) {
  FillSystem(module->GetSystemCal(), 893, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 893, 2.0);
  // 0x3000 is the third page, so the third write is the last one.
  emulator.WrongPage = 3 * 4096;
  module->WriteEeprom();
  EXPECT_EQ((std::vector<std::string>{"Ошибка! Адрес: 0x3000"}), messages.Messages);
  EXPECT_EQ(3u, emulator.MemoryRequests(TScanner::kWriteMemoryRequest).size());
  EXPECT_FALSE(module->EepromBusy);
  // The failed write still raises the loaded event once, as a good write does.
  EXPECT_EQ(1, loaded);

  // A short read-back fails the same way; the address has at least four digits.
  messages.Messages.clear();
  emulator.WrongPage = SIZE_MAX;
  // The first page reads back 4095 bytes; its address 0x1000 shows the four-digit hexadecimal
  // form.
  emulator.ShortPage = 4096;
  module->WriteEeprom();
  EXPECT_EQ((std::vector<std::string>{"Ошибка! Адрес: 0x1000"}), messages.Messages);
}

TEST_F(EepromImage, AShortReadLeavesBothCalibrationsEmpty) {
  FillSystem(module->GetSystemCal(), 300, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 300, 2.0);
  module->SetSerialNumber(777);
  module->WriteEeprom();
  // With 300 points the image ends at 4149 + 2 * (300 * 136 + 86) + 4 = 85925, so the short page
  // at 8192 lies inside it.
  emulator.ShortPage = 2 * 4096;
  module->ReadEeprom();
  EXPECT_TRUE(module->IsSystemCalibrationEmpty());
  // The identity was 777 when written; 0 here shows the failed read also cleared it.
  EXPECT_EQ(0u, module->SerialNumber);  // the identity only with an image that checked out
  EXPECT_FALSE(module->EepromBusy);
  EXPECT_EQ((std::vector<bool>{false, true, false, true}), window.States);

  // A wrong byte in a page: the checksum fails, the same outcome.
  emulator.ShortPage = SIZE_MAX;
  // The flipped byte is at offset 2048 of the page at 4096, in the data after the header, so only
  // the checksum can catch it.
  emulator.WrongPage = 4096;
  module->ReadEeprom();
  EXPECT_TRUE(module->IsSystemCalibrationEmpty());
  EXPECT_EQ(0u, module->SerialNumber);
}

TEST_F(EepromImage, BadHeadersAreRejectedBeforeFurtherReads) {
  FillSystem(module->GetSystemCal(), 50, 1.0);
  FillSystem(module->GetSystemCalLowPower(), 50, 2.0);
  module->WriteEeprom();
  const std::vector<uint8_t> good = emulator.Peek(4096, TEepromImage::HeaderSize);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  // The offsets are the 32-bit fields A1 (37), L1 (41), A2 (45) and L2 (49); 4149 + 50 * 136 + 86
  // + 1 = 11036 is one past where the second block should start.
  for (const Case& c : {Case{"L1 = 82", 41, 82}, Case{"A2 != A1 + L1", 45, 4149 + 50 * 136 + 86 + 1},
                        Case{"L2 = 82", 49, 82}, Case{"A1 = 4148", 37, 4148}}) {
    std::vector<uint8_t> header = good;
    le::PutI32(header.data() + c.offset, c.value);
    emulator.Poke(4096, header);
    // The log is cleared per case so the count below sees only this read, which must stop after
    // the single header request.
    emulator.ClearLog();
    loaded = 0;
    module->ReadEeprom();
    EXPECT_EQ(1u, emulator.MemoryRequests(TScanner::kReadMemoryRequest).size()) << c.what;
    EXPECT_TRUE(module->IsSystemCalibrationEmpty()) << c.what;
    EXPECT_EQ(1, loaded) << c.what;
    // Restoring the good header and reading again shows the rejection came from the header alone,
    // not from damaged memory.
    emulator.Poke(4096, good);
    module->ReadEeprom();
    EXPECT_FALSE(module->IsSystemCalibrationEmpty()) << c.what;
  }
}

TEST_F(EepromImage, TransfersAreRefusedWhileAnotherRunsAndSkippedInDemoMode) {
  FillSystem(module->GetSystemCal(), 10, 1.0);
  {
    // A measurement run held open in this scope makes both transfers throw EAbort, HelpContext
    // 200, until the block ends.
    TMeasurementRun run(scanner);
    try {
      module->WriteEeprom();
      ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
      EXPECT_EQ(200, e.HelpContext);
      EXPECT_STREQ("Execution error", e.what());
    }
    EXPECT_THROW(module->ReadEeprom(), EAbort);
  }
  // A transfer asked for by a handler of a transfer's progress is refused as well.
  int asked = 0;
  OnProgress = [&] {
    // Only notices sent during the transfer try a nested read; the ones before and after would be
    // accepted.
    if (!module->EepromBusy) return;
    ++asked;
    EXPECT_THROW(module->ReadEeprom(), EAbort);
  };
  module->WriteEeprom();
  EXPECT_GE(asked, 1);
  OnProgress = nullptr;

  emulator.ClearLog();
  // In demonstration mode neither transfer touches the memory, and the ten-point calibration is
  // left in place.
  services.device.Demo = true;
  module->WriteEeprom();
  module->ReadEeprom();
  EXPECT_TRUE(emulator.MemoryRequests(TScanner::kWriteMemoryRequest).empty());
  EXPECT_TRUE(emulator.MemoryRequests(TScanner::kReadMemoryRequest).empty());
  EXPECT_FALSE(module->IsSystemCalibrationEmpty());
}

TEST_F(EepromImage, AnExceptionInsideATransferRestoresTheFlagAndTheWindow) {
  FillSystem(module->GetSystemCal(), 900, 1.0);
  OnProgress = [this] {
    // An exception thrown from the change handler mid-transfer leaves WriteEeprom; the busy flag
    // and the window must be restored on the way out.
    if (module->EepromBusy) throw std::runtime_error("window gone");
  };
  EXPECT_THROW(module->WriteEeprom(), std::runtime_error);
  EXPECT_FALSE(module->EepromBusy);
  EXPECT_EQ((std::vector<bool>{false, true}), window.States);
  EXPECT_THROW(module->ReadEeprom(), std::runtime_error);
  EXPECT_FALSE(module->EepromBusy);
  EXPECT_EQ((std::vector<bool>{false, true, false, true}), window.States);
}

class EepromImageK30 : public EepromFixture {
 protected:
  // Row 4 instead of the fixture's default row 3.
  EepromImageK30() : EepromFixture(4) {}
};

TEST_F(EepromImageK30, TheK30ReadsItsImageToo) {
  // 848 points each, a size of its own for this model's image.
  FillSystem(module->GetSystemCal(), 848, 3.0);
  FillSystem(module->GetSystemCalLowPower(), 848, 4.0);
  module->WriteEeprom();
  module->ClearSystemCalibrations();
  module->ReadEeprom();
  ExpectSystem(module->GetSystemCal(), 848, 3.0);
  ExpectSystem(module->GetSystemCalLowPower(), 848, 4.0);
}

}  // namespace
