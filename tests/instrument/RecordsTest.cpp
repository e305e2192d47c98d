// The 32-byte command and reply records: their byte layouts, the IF-bandwidth code, the delay
// ticks, the temperature, the band byte of the 14 GHz point record, and the reply decoder fed
// with truncated, oversized and random bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "instrument/CmdReply.h"
#include "instrument/CmdRequest.h"
#include "instrument/Device.h"
#include "instrument/Scanner.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/Services.h"

namespace {

using RecordBytes = std::vector<uint8_t>;

// The record's 32 bytes, for comparison with a hand-laid expectation.
template <class Record>
RecordBytes Of(const Record& r) {
  // Copies the record's `Bytes()` range into a vector so that gtest can compare all 32 bytes at
  // once and print them when they differ.
  return RecordBytes(r.Bytes().begin(), r.Bytes().end());
}

// 32 bytes: the given ones, then zeros.
RecordBytes Laid(std::initializer_list<int> head) {
  // Starts from 32 zero bytes, so an expectation lists bytes only up to the last non-zero one.
  // Everything after the given head must still be zero in the record.
  RecordBytes b(32, 0);
  size_t k = 0;
  for (int v : head) b[k++] = static_cast<uint8_t>(v);
  return b;
}

// ---- IF bandwidth -----------------------------------------------------------------------------

TEST(Records, IFBandwidthCodeWorkedValues) {
  // Each case pairs a bandwidth in Hz with the 16-bit code expected for it.
  struct Case {
    int32_t hz;
    uint16_t code;
  };
  // The high byte of the code is a decimal exponent and the low byte a mantissa. Below 100 Hz the
  // exponent is 0 and the mantissa is the value itself. From 100 Hz up, the value is scaled into
  // 10..99 with rounding. For example, 1234 becomes 12 x 10^2 = 0x020C, and 995 rounds to 100 x
  // 10^1 = 0x0164. Zero and negative inputs give 0. The largest int32 gives 21 x 10^8 = 0x0815.
  const Case cases[] = {
      {0, 0x0000},      {-10, 0x0000},    {std::numeric_limits<int32_t>::min(), 0x0000},
      {1, 0x0001},      {5, 0x0005},      {9, 0x0009},  // exponent 0, mantissa n
      {10, 0x000A},     {15, 0x000F},     {30, 0x001E},    {99, 0x0063},
      {100, 0x010A},    {300, 0x011E},    {1000, 0x020A},  {3000, 0x021E},
      {10000, 0x030A},  {30000, 0x031E},  {100000, 0x040A},
      {994, 0x0163},    {995, 0x0164},    {999, 0x0164},  // halves round away from zero
      {1234, 0x020C},   {1250, 0x020D},   {1249, 0x020C},
      {std::numeric_limits<int32_t>::max(), 0x0815},
  };
  // The streamed hz names the failing case, since the table gives no other label.
  for (const Case& c : cases) EXPECT_EQ(IFBandwidthCode(c.hz), c.code) << c.hz;
}

// Checks the decoder against the encoder: mantissa x 10^exponent, as the instrument reads the
// code.
TEST(Records, IFBandwidthReadsBackAsTheInstrumentSeesIt) {
  // Every bandwidth the channel offers reads back as itself, 1 to 9 Hz included.
  for (int32_t hz : {1, 2, 5, 9, 10, 15, 30, 100, 300, 1000, 3000, 10000, 30000}) {
    // These values need at most two significant digits, so the mantissa holds them exactly and
    // they survive the round trip.
    EXPECT_EQ(IFBandwidthFromCode(IFBandwidthCode(hz)), hz) << hz;
  }
  // Two significant digits survive: 1234 Hz travels as 1200 Hz.
  EXPECT_EQ(IFBandwidthFromCode(IFBandwidthCode(1234)), 1200);
  EXPECT_EQ(IFBandwidthFromCode(0), 0);
  // 0x0500 is mantissa 0 at exponent 5, and it decodes to 0, not to a power of ten.
  EXPECT_EQ(IFBandwidthFromCode(0x0500), 0);  // a mantissa of 0 is nothing at any exponent
  // A corrupt code never reads as more than 10^7 Hz (0xFF05 would be 5 x 10^255).
  EXPECT_EQ(IFBandwidthFromCode(0xFF05), 1e7);
  // 0x06FF is 255 x 10^6, which is above the limit and so decoded as 1e7. 0x0601 is 1 x 10^6,
  // which lies under the limit and comes back exactly.
  EXPECT_EQ(IFBandwidthFromCode(0x06FF), 1e7);
  EXPECT_EQ(IFBandwidthFromCode(0x0601), 1e6);
}

// ---- Delay ticks ------------------------------------------------------------------------------

TEST(Records, DelayTicksWorkedValues) {
  // A tick is 5 us, so 130 us gives 26 ticks. The second argument is in ms at 200 ticks per ms.
  EXPECT_EQ(DelayTicks(130, 0.0), 26);                  // the default measure delay
  EXPECT_EQ(BackScanDelayTicks(130, 1000, 0.0), 200);   // the default back-scan delay
  EXPECT_EQ(BackScanDelayTicks(2000, 1000, 0.0), 400);  // the larger of the two
  EXPECT_EQ(DelayTicks(130, 1.0), 26 + 200);
  EXPECT_EQ(DelayTicks(130, 0.5), 26 + 100);
  EXPECT_EQ(DelayTicks(130, 0.1), 26 + 20);
  EXPECT_EQ(DelayTicks(130, 0.05), 26 + 10);
  // The 1000 us back-scan delay gives 200 ticks, and the extra 1.0 ms adds another 200, for 400.
  EXPECT_EQ(BackScanDelayTicks(130, 1000, 1.0), 400);
  // 134 / 5 = 26.8, which becomes 26.
  EXPECT_EQ(DelayTicks(134, 0.0), 26);  // truncated toward zero
  EXPECT_EQ(DelayTicks(0, 0.0), 0);
  // Negative microseconds and negative milliseconds both count as nothing and give 0 ticks rather
  // than a negative count.
  EXPECT_EQ(DelayTicks(-5, -1.0), 0);
  // A NaN millisecond part adds nothing, leaving the 26 ticks of the 130 us.
  EXPECT_EQ(DelayTicks(130, std::nan("")), 26);
}

TEST(Records, DelayTicksSaturateInsteadOfWrapping) {
  // 10000 us (2000 ticks) and 320 ms (64000 ticks) would wrap to 464 in 16 bits.
  EXPECT_EQ(DelayTicks(10000, 320.0), 65535);
  // 327600 / 5 = 65520, which still fits, so no clamping happens.
  EXPECT_EQ(DelayTicks(327600, 0.0), 65520);
  EXPECT_EQ(DelayTicks(327600, 320.0), 65535);
  EXPECT_EQ(BackScanDelayTicks(130, 327600, 320.0), 65535);
  // Huge and infinite millisecond values, and the largest int32 of microseconds, all clamp to
  // 65535. None of them becomes an undefined conversion.
  EXPECT_EQ(DelayTicks(0, 1e300), 65535);
  EXPECT_EQ(DelayTicks(0, std::numeric_limits<double>::infinity()), 65535);
  EXPECT_EQ(DelayTicks(std::numeric_limits<int32_t>::max(), 0.0), 65535);
}

TEST(Records, EveryDelayOfTheFiveMicrosecondGridKeepsItsTick) {
  // The channel rounds its delays to 0.005 ms; products such as 0.145 x 200 = 28.999999999999996
  // must still give their own tick.
  for (int k = 0; k <= 64000; ++k) {
    // Builds the k-th multiple of 0.005 ms. The product k x 0.005 x 200 can come out just under k
    // in binary floating point, so `DelayTicks` must round rather than truncate to return k.
    const double ms = 0.005 * std::floor(k * 0.005 / 0.005 + 0.5);
    // `ASSERT` stops at the first miss, so one bad tick cannot flood the output with 64001
    // failures.
    ASSERT_EQ(DelayTicks(0, ms), k) << ms;
  }
}

// ---- Command records --------------------------------------------------------------------------

TEST(Records, DividersPackAsTheWorkedValue) {
  // The expected words fit the layout N << 7 | LoDiv << 4 | prescaler code << 2. For 300, 2, 4
  // that is 0x9600 | 0x20 | 0x08 = 0x9628. The third case keeps only the low 9 bits of N and 3
  // bits of LoDiv, and 3 has no prescaler code.
  EXPECT_EQ(TCmdRequest::PackDividers(300, 2, 4), 0x9628);
  EXPECT_EQ(TCmdRequest::PackDividers(31, 0, 2), 0x0F84);
  EXPECT_EQ(TCmdRequest::PackDividers(0x3FF, 0xF, 3), 0xFFF0);  // fields cut to 9 and 3 bits
  // Only 2 and 4 have non-zero codes; 8 maps to 0, the same as the unlisted 3 in the case above.
  EXPECT_EQ(TCmdRequest::PrescalerCode(2), 1);
  EXPECT_EQ(TCmdRequest::PrescalerCode(4), 2);
  EXPECT_EQ(TCmdRequest::PrescalerCode(8), 0);
  // The expectations fit (ctrl & 0x8FFF) | (R & 7) << 12. For 0x80A8 with R 1 that gives 0x90A8.
  // Bits 12 to 14 of the input are replaced, and bits above 15 are dropped.
  EXPECT_EQ(TCmdRequest::PackPllCtrl(0x80A8, 1), 0x90A8);
  EXPECT_EQ(TCmdRequest::PackPllCtrl(0x1FFFF, 0), 0x8FFF);
  EXPECT_EQ(TCmdRequest::PackPllCtrl(0x0000, 9), 0x1000);  // R AND 7
}

TEST(Records, PointRecordLayout) {
  // Creates a point record whose 16-bit code, 7, becomes bytes 0 and 1.
  TCmdRequest r = TCmdRequest::Point(7);
  // 0x1FF83 is wider than 16 bits, so only 0xFF83 reaches the record, as the expected bytes show.
  r.SetSynthFields(TCmdRequest::Signal, 0x1FF83, 0x80A8, TPllSettings{1, 300, 2, 4, 0xABCD, 0xEF, 50});
  r.SetSynthFields(TCmdRequest::Heterodyne, 0xFF83, 0x80A8, TPllSettings{1, 31, 0, 2, 16424, 246, 46});
  r.SetBand(50);
  // Expected layout: the code, then 10 bytes per synthesizer. Each block holds LF, PllCtrl with R
  // packed in, the dividers word, the 16-bit fraction, a zero byte, and a final byte. The single
  // band byte comes last, at offset 22.
  EXPECT_EQ(Of(r), Laid({0x07, 0x00,                                                   // code
                         0x83, 0xFF, 0xA8, 0x90, 0x28, 0x96, 0xCD, 0xAB, 0x00, 0xEF,  // signal
                         0x83, 0xFF, 0xA8, 0x90, 0x84, 0x0F, 0x28, 0x40, 0x00, 0xF6,  // heterodyne
                         0x32}));                                                     // band
  EXPECT_TRUE(r.IsPoint());

  const TCmdRequest::TSynthFields s = r.GetSynthFields(TCmdRequest::Signal);
  EXPECT_EQ(s.LF, 0xFF83);
  EXPECT_EQ(s.PllCtrl, 0x90A8);
  EXPECT_EQ(s.Plan, (TPllSettings{1, 300, 2, 4, 0xABCD, 0xEF, 50}));
  const TCmdRequest::TSynthFields h = r.GetSynthFields(TCmdRequest::Heterodyne);
  // The record has one band byte, and only the signal read-back reports it. The heterodyne plan's
  // 46 was never stored, so it reads as 0.
  EXPECT_EQ(h.Plan, (TPllSettings{1, 31, 0, 2, 16424, 246, 0}));

  // Read back from the wire.
  uint8_t wire[TCmdRequest::Size];
  // `WriteTo` lays the same 32 bytes into a raw buffer, which `ReadFrom` must turn back into an
  // equal record.
  r.WriteTo(wire);
  EXPECT_EQ(TCmdRequest::ReadFrom(wire), r);
}

TEST(Records, SynthesizerRecordLayout) {
  // Seven 16-bit words per synthesizer. 0x11000 is wider than 16 bits on purpose, to show that the
  // top bits are cut.
  const TCmdRequest::TSynthWords signal = {0x11000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x7000, 0x2A80};
  const TCmdRequest::TSynthWords heterodyne = {0x1001, 0x4D03, 0xECC0, 0x0029, 0xFF07, 0xB400, 0x2A81};
  const TCmdRequest r = TCmdRequest::Synth(signal, heterodyne, true, false);
  // Code 0xFFFD, then the seven signal words at bytes 2 to 15 and the heterodyne words at 16 to
  // 29, each little-endian. The two output flags sit in bytes 30 and 31.
  EXPECT_EQ(Of(r), Laid({0xFD, 0xFF,                                                        //
                         0x00, 0x10, 0x02, 0x4D, 0xBF, 0xEC, 0x28, 0x00, 0x06, 0xFF, 0x00, 0x70,  //
                         0x80, 0x2A,                                                        //
                         0x01, 0x10, 0x03, 0x4D, 0xC0, 0xEC, 0x29, 0x00, 0x07, 0xFF, 0x00, 0xB4,  //
                         0x81, 0x2A,                                                        //
                         0x01, 0x00}));
  EXPECT_EQ(r.GetSynthWords(TCmdRequest::Signal)[0], 0x1000u);  // only the low 16 bits travel
  EXPECT_EQ(r.GetSynthWords(TCmdRequest::Heterodyne), heterodyne);
  EXPECT_TRUE(r.GetOutputOn(TCmdRequest::Signal));
  EXPECT_FALSE(r.GetOutputOn(TCmdRequest::Heterodyne));
}

TEST(Records, TimingAndControlRecordLayouts) {
  // Timing record: code 0xFFFC, ticks at bytes 2 and 3, the IF code at 4 and 5, and the low-power
  // flag at byte 8.
  const TCmdRequest timing = TCmdRequest::Timing(26, 0x030A, true);
  EXPECT_EQ(Of(timing), Laid({0xFC, 0xFF, 0x1A, 0x00, 0x0A, 0x03, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(timing.GetTimingTicks(), 26);
  EXPECT_EQ(timing.GetTimingIFCode(), 0x030A);
  EXPECT_TRUE(timing.GetTimingLowPower());
  // The largest tick count, with a zero IF code and the flag off, leaves bytes 4 to 31 at zero.
  EXPECT_EQ(Of(TCmdRequest::Timing(65535, 0, false)), Laid({0xFC, 0xFF, 0xFF, 0xFF}));

  // Besides the sync record, the control records carry a two-byte code of 0xFFxx and at most one
  // argument, so all their other bytes are zero.
  EXPECT_EQ(Of(TCmdRequest::Sync(0x1234)), Laid({0xFB, 0xFF, 0x34, 0x12}));
  EXPECT_EQ(TCmdRequest::Sync(0xBEEF).GetSyncCounter(), 0xBEEF);
  EXPECT_EQ(Of(TCmdRequest::Init()), Laid({0xFE, 0xFF}));
  EXPECT_EQ(Of(TCmdRequest::ClockSource(true)), Laid({0xF5, 0xFF, 0x01}));
  EXPECT_EQ(Of(TCmdRequest::ClockSource(false)), Laid({0xF5, 0xFF, 0x00}));
  EXPECT_TRUE(TCmdRequest::ClockSource(true).GetClockExternal());
  EXPECT_EQ(Of(TCmdRequest::ArmTrigger()), Laid({0xF3, 0xFF}));
  EXPECT_FALSE(TCmdRequest::ArmTrigger().IsPoint());
  // 0xFFF2 still counts as a point code, even though it is close to the control codes.
  EXPECT_TRUE(TCmdRequest::Point(0xFFF2).IsPoint());
}

TEST(Records, FieldsOutsideTheRecordAreIgnored) {
  TCmdRequest r(0x0102);
  // A 16-bit write at offset 31 would need byte 32. The whole write is dropped, and byte 31 stays
  // 0 as well.
  r.SetU16(31, 0xFFFF);
  r.SetByte(32, 0xFF);
  EXPECT_EQ(Of(r), Laid({0x02, 0x01}));
  // Reads that run past the end give 0 instead of reading outside the record.
  EXPECT_EQ(r.GetU16(31), 0);
  EXPECT_EQ(r.GetByte(1000), 0);
  TCmdReply reply(1);
  // A float at offset 29 would need bytes 29 to 32, so it is neither stored nor read.
  reply.SetF32(29, 1.0f);
  EXPECT_EQ(reply.GetF32(29), 0.0f);
  EXPECT_EQ(Of(reply), Laid({0x01}));
}

// ---- Replies ------------------------------------------------------------------------------------

TEST(Records, PointReplyLayout) {
  // 1.5 = 0x3FC00000, -2 = 0xC0000000, 0.25 = 0x3E800000, 3 = 0x40400000, little-endian.
  const TCmdReply r = TCmdReply::Point(200, TComplex{1.5, -2.0}, TComplex{0.25, 3.0});
  // Expected layout: the code at bytes 0 and 1, then four little-endian floats at bytes 2, 6, 10
  // and 14. These are the measured wave's real and imaginary parts, then the reference wave's.
  EXPECT_EQ(Of(r), Laid({0xC8, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0,  //
                         0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x40}));
  const TComplex a = r.GetMeasuredWave();
  const TComplex b = r.GetReferenceWave();
  EXPECT_EQ(a.Re, 1.5);
  EXPECT_EQ(a.Im, -2.0);
  EXPECT_EQ(b.Re, 0.25);
  EXPECT_EQ(b.Im, 3.0);
  // All four readings are ordinary numbers, so the finite check passes.
  EXPECT_TRUE(r.HasFiniteReadings());
  // Widened from single precision.
  EXPECT_EQ(TCmdReply::Point(0, TComplex{0.1, 0}, TComplex{}).GetMeasuredWave().Re, static_cast<double>(0.1f));
}

TEST(Records, ReplyKinds) {
  struct Case {
    uint16_t code;
    uint32_t points;
    TCmdReply::TKind kind;
  };
  using K = TCmdReply::TKind;
  // A code counts as a point only when it is below the point count, so it is Other when the count
  // is 0. The codes 0xFFFF, 0xFFF4 and 0xFFFB have their own kinds whatever the count. Other codes
  // of the form 0xFFxx, such as 0xFFFE and 0xFFF5, fall to Other.
  const Case cases[] = {
      {0, 201, K::Point},         {200, 201, K::Point},     {201, 201, K::Other},
      {0, 0, K::Other},           {0xFFFF, 201, K::End},    {0xFFFF, 0, K::End},
      {0xFFF4, 201, K::Temperature}, {0xFFFB, 201, K::SyncEcho}, {0xFFFE, 201, K::Other},
      {0xFFF5, 201, K::Other},    {16000, 16001, K::Point}, {16001, 16001, K::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(TCmdReply(c.code).Classify(c.points), c.kind) << c.code;
}

TEST(Records, EndReplyBeepsOnlyWithAnAllOnesPayload) {
  EXPECT_TRUE(TCmdReply::End(true).IsBeepRequest());
  EXPECT_FALSE(TCmdReply::End(false).IsBeepRequest());
  // Lowering any single byte from 2 to 31 to 0xFE must cancel the beep, so every one of those
  // bytes is checked.
  for (size_t k = 2; k < TCmdReply::Size; ++k) {
    TCmdReply r = TCmdReply::End(true);
    r.SetByte(k, 0xFE);
    EXPECT_FALSE(r.IsBeepRequest()) << k;
  }
  EXPECT_EQ(TCmdReply::End(true).GetCode(), 0xFFFF);
}

TEST(Records, TemperatureWorkedValues) {
  TCmdReply r(TCmdReply::TemperatureCode);
  // Byte 2 is the signed whole degrees and the top two bits of byte 3 are quarters. Here that is
  // 45 x 4 = 180 quarters, which gives 45.0.
  r.SetByte(2, 0x2D);
  r.SetByte(3, 0x00);
  EXPECT_EQ(r.GetTemperature(), 45.0);
  double stored = TCmdReply::UnsetTemperature;
  // `UnsetTemperature` marks that no reading has been stored yet.
  stored = SmoothTemperature(stored, r.GetTemperature());
  EXPECT_EQ(stored, 45.0);  // the first reading is taken as it is
  stored = SmoothTemperature(stored, r.GetTemperature());
  EXPECT_EQ(stored, 45.0);
  // Each later reading gets a weight of 1/5 against 4/5 for the stored value.
  EXPECT_DOUBLE_EQ(SmoothTemperature(45.0, 50.0), 46.0);  // (4 x 45 + 50) / 5

  r.SetByte(2, 0xFF);
  r.SetByte(3, 0xC0);
  // Byte 2 0xFF is -1 degree, and 0xC0 gives 3 quarters: -4 + 3 = -1 quarter, which is -0.25
  // degrees.
  EXPECT_EQ(r.GetTemperatureRaw(), -1);
  EXPECT_EQ(r.GetTemperature(), -0.25);
  r.SetByte(2, 0x80);
  r.SetByte(3, 0x3F);  // the low six bits carry nothing
  // 0x80 is -128 degrees, and 0x3F has its top two bits clear, so the raw value is -128 x 4 =
  // -512.
  EXPECT_EQ(r.GetTemperatureRaw(), -512);
}

TEST(Records, TemperatureRecordsRoundTrip) {
  // -512 to 511 is the whole 10-bit range of quarters. Every value must round-trip and leave the
  // six spare bits of byte 3 clear.
  for (int raw = -512; raw <= 511; ++raw) {
    const TCmdReply r = TCmdReply::Temperature(raw);
    ASSERT_EQ(r.GetTemperatureRaw(), raw);
    ASSERT_EQ(r.GetByte(3) & 0x3F, 0);
  }
  // Values outside that range are held at its ends instead of wrapping.
  EXPECT_EQ(TCmdReply::Temperature(5000).GetTemperatureRaw(), 511);
  EXPECT_EQ(TCmdReply::Temperature(-5000).GetTemperatureRaw(), -512);
  EXPECT_EQ(TCmdReply::SyncEcho(0x8001).GetSyncCounter(), 0x8001);
}

TEST(Records, ReplyDecoderFuzz) {
  // A fixed seed makes each run feed the same 20000 inputs, so any failure can be reproduced.
  std::mt19937 rng(20261210);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 80);
  for (int round = 0; round < 20000; ++round) {
    // Exactly the bytes given, on the heap: a read past them is caught by the address sanitizer.
    const size_t n = static_cast<size_t>(length(rng));
    // A zero length still allocates one byte, so `FromBytes` gets a real pointer and only the
    // length says that nothing is there.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[n == 0 ? 1 : n]);
    for (size_t k = 0; k < n; ++k) buffer[k] = static_cast<uint8_t>(byte(rng));
    // Codes near the known ones are made more likely.
    if (n >= 2 && round % 3 == 0) buffer[1] = 0xFF;

    // Lengths from 0 to 80 cover short, exact and oversized buffers.
    const std::optional<TCmdReply> reply = TCmdReply::FromBytes(buffer.get(), n);
    if (n < TCmdReply::Size) {
      ASSERT_FALSE(reply.has_value()) << n;
      continue;
    }
    ASSERT_TRUE(reply.has_value());
    // An accepted reply copies the first 32 bytes exactly and ignores any bytes after them.
    for (size_t k = 0; k < TCmdReply::Size; ++k) ASSERT_EQ(reply->GetByte(k), buffer[k]);
    const uint16_t code = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
    ASSERT_EQ(reply->GetCode(), code);

    // 201 points: codes 0 to 200 are points, as in the kind table above.
    const TCmdReply::TKind kind = reply->Classify(201);
    switch (kind) {
      case TCmdReply::TKind::Point: {
        ASSERT_LT(code, 201);
        const TComplex a = reply->GetMeasuredWave();
        const TComplex b = reply->GetReferenceWave();
        const bool finite = std::isfinite(a.Re) && std::isfinite(a.Im) && std::isfinite(b.Re) && std::isfinite(b.Im);
        // `HasFiniteReadings` must agree with checking the four widened floats one by one,
        // including NaN and infinity bit patterns.
        ASSERT_EQ(reply->HasFiniteReadings(), finite);
        break;
      }
      case TCmdReply::TKind::Temperature: {
        const double t = reply->GetTemperature();
        // Any pair of bytes decodes to between -128 and 127.75 degrees, since the raw value is
        // limited to 10 bits of quarters.
        ASSERT_GE(t, -128.0);
        ASSERT_LE(t, 127.75);
        break;
      }
      case TCmdReply::TKind::End: (void)reply->IsBeepRequest(); break;
      case TCmdReply::TKind::SyncEcho: ASSERT_EQ(reply->GetSyncCounter(), buffer[2] | (buffer[3] << 8)); break;
      // Every code that is not a point, end, temperature or sync echo lands here.
      case TCmdReply::TKind::Other:
        // Unknown codes pass unchanged for the caller to ignore.
        ASSERT_TRUE(code >= 201 && code != 0xFFFF && code != 0xFFF4 && code != 0xFFFB) << code;
        break;
    }
    // The request decoders take the same bytes (the emulator reads commands with them).
    const TCmdRequest request = TCmdRequest::ReadFrom(buffer.get());
    (void)request.GetSynthFields(TCmdRequest::Signal);
    (void)request.GetSynthFields(TCmdRequest::Heterodyne);
    (void)request.GetSynthWords(TCmdRequest::Heterodyne);
    (void)IFBandwidthFromCode(request.GetTimingIFCode());
  }
  // A null buffer is refused even when the length claims a full record.
  EXPECT_FALSE(TCmdReply::FromBytes(nullptr, 32).has_value());
}

// ---- The band byte of the point records -------------------------------------------------------

struct RealSynth {
  // The 12 and 30 synthesizers and the device are registered in the scoped services. They are the
  // real objects the scanner's packers reach through those services.
  TSynthesizerTV k12;
  TSynthesizerTV30 k30;
  TDevice device;
  TScopedServices scope;
  // The row number is passed to `TDevice` as it stands.
  explicit RealSynth(int row) : device(row) {
    scope->Device = &device;
    scope->SynthesizerTV = &k12;
    scope->SynthesizerTV30 = &k30;
  }
};

// Plans both synthesizers for f. The heterodyne is planned at the frequency that
// `HeterodyneFrequency` derives from f plus the intermediate frequency, and an `EXPECT` fails if
// either plan fails.
TPointSynthSettings PlanK30(TSynthesizerTV30& synth, double f) {
  TPointSynthSettings s;
  EXPECT_TRUE(synth.CalcSignalPll(s.Signal, f));
  EXPECT_TRUE(synth.CalcHeterodynePll(s.Heterodyne, synth.HeterodyneFrequency(f + synth.IntermediateFreq, f)));
  return s;
}

TEST(Records, K30BandByteAndTheLowPowerMarker) {
  RealSynth synth(4);
  TScanner scanner;
  struct Case {
    double mhz;
    bool low;
    uint8_t band;
  };
  // Below 4800 MHz the band byte follows the low-power setting: 0x2D when low power is on,
  // otherwise the band code. At 4800 and above the band code stays whatever the power setting.
  const Case cases[] = {
      {3000, false, 46}, {3000, true, 0x2D},  // below the doubler band: the low-power marker
      {4799.5, true, 0x2D},
      {4800, true, 46},  // the edge is not below the doubler limit: no marker
      {6000, false, 50}, {6000, true, 50},    // doubled: the band code stays
      {12000, true, 28},
  };
  for (const Case& c : cases) {
    scanner.LowPower = c.low;
    TCmdRequest r = TCmdRequest::Point(0);
    const TPointSynthSettings plan = PlanK30(synth.k30, c.mhz);
    scanner.PackSynthBytesTV30(r, plan);
    EXPECT_EQ(r.GetBand(), c.band) << c.mhz << " " << c.low;
    EXPECT_EQ(r.GetSynthFields(TCmdRequest::Signal).Plan.N, plan.Signal.N);
  }
  // The limit is the setting, not a constant.
  synth.k30.Freq2x = 2000;
  scanner.LowPower = true;
  TCmdRequest r = TCmdRequest::Point(0);
  scanner.PackSynthBytesTV30(r, PlanK30(synth.k30, 3000));
  EXPECT_EQ(r.GetBand(), 50);
}

TEST(Records, K12PointRecordsLeaveTheBandByteAtZero) {
  RealSynth synth(3);
  TScanner scanner;
  scanner.LowPower = true;
  TPointSynthSettings plan;
  ASSERT_TRUE(synth.k12.CalcSignalPll(plan.Signal, 1000));
  ASSERT_TRUE(synth.k12.CalcHeterodynePll(plan.Heterodyne, 1000.18));
  TCmdRequest r = TCmdRequest::Point(3);
  // A stale band byte is written first to show that the 12 GHz packer clears it.
  r.SetBand(0x77);
  scanner.PackSynthBytesTV(r, plan);
  EXPECT_EQ(r.GetBand(), 0);
  // The worked plan of 1000 MHz: N 31, LoDiv 2, prescaler 4, Frac16 16384.
  EXPECT_EQ(r.GetU16(6), TCmdRequest::PackDividers(31, 2, 4));
  // Offsets 2, 4, 6 and 8 are the signal block's LF, PllCtrl, dividers and fraction words,
  // matching the point layout above.
  EXPECT_EQ(r.GetU16(8), 16384);
  EXPECT_EQ(r.GetU16(2), 0xFF83);
  EXPECT_EQ(r.GetU16(4), 0x90A8);
}

}  // namespace
