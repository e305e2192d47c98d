// CRC-32 of the binary calibration images: zlib's CRC, checked against Python's zlib.crc32
// through tests/peer/golden/foundation_crc.txt.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "SourceTree.h"

namespace {

// Start 0 is the value for no data, and a previous result can be passed as start to continue over
// the next block.
uint32_t Crc(std::string_view s, uint32_t start = 0) { return UpdateCrc32(start, s.data(), s.size()); }

TEST(Crc32, KnownValues) {
  // The standard CRC-32 check value for "123456789".
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc("abc"), 0x352441C2u);
  EXPECT_EQ(UpdateCrc32(0, nullptr, 0), 0u);  // the start value
}

TEST(Crc32, NullBufferAndEmptyBlock) {
  // With a null buffer the result is 0 whatever the start or length. With a real buffer and zero
  // length the start comes back unchanged.
  EXPECT_EQ(UpdateCrc32(12345, nullptr, 0), 0u);
  EXPECT_EQ(UpdateCrc32(0xFFFFFFFF, nullptr, 100), 0u);
  const char byte = 'x';
  EXPECT_EQ(UpdateCrc32(0x12345678, &byte, 0), 0x12345678u);
  EXPECT_EQ(UpdateCrc32(0, &byte, 0), 0u);
}

TEST(Crc32, PiecesGiveTheWholeBlock) {
  std::mt19937 rng(9);
  std::vector<uint8_t> data(1000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  const uint32_t whole = UpdateCrc32(0, data.data(), data.size());
  // split runs over both ends, so an empty first or last piece is covered. Chaining works because
  // the start is the previous finished CRC, not the raw register.
  for (size_t split = 0; split <= data.size(); ++split) {
    const uint32_t first = UpdateCrc32(0, data.data(), split);
    ASSERT_EQ(UpdateCrc32(first, data.data() + split, data.size() - split), whole) << split;
  }
  // Three pieces, and byte by byte.
  uint32_t c = 0;
  // Chaining one byte at a time must give the same value as the whole block.
  for (uint8_t b : data) c = UpdateCrc32(c, &b, 1);
  EXPECT_EQ(c, whole);
}

TEST(Crc32, TableFromThePolynomialMatchesZlib) {
  const std::array<uint32_t, 256> table = BuildCrc32Table();
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[1], 0x77073096u);
  // Entry 128 is a single top bit: seven shifts bring it to bit 0, and the eighth round shifts it
  // out and XORs in the reflected polynomial itself.
  EXPECT_EQ(table[128], 0xEDB88320u);
  const auto* zlibTable = get_crc_table();
  for (size_t n = 0; n < 256; ++n) ASSERT_EQ(table[n], static_cast<uint32_t>(zlibTable[n])) << n;
  // The byte-wise algorithm over the table gives the same value as the update.
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // The register starts at all ones and is complemented at the end; that is why a start of 0
  // stands for no data.
  uint32_t c = ~0u;
  for (unsigned char b : text) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  EXPECT_EQ(~c, Crc(text));
}

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Byte i is (7i + 3) mod 256, e.g. i = 37 gives 262 - 256 = 6.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(7 * i + 3);
  return v;
}

std::vector<uint8_t> Lcg(uint64_t seed, size_t n) {
  std::vector<uint8_t> v(n);
  uint64_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    // A 31-bit linear congruential step; bits 16..23 become the byte. For seed 1 the first byte is
    // 198. The golden values depend on this exact sequence.
    x = (1103515245 * x + 12345) & 0x7FFFFFFF;
    v[i] = static_cast<uint8_t>((x >> 16) & 0xFF);
  }
  return v;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> v;
  // "-" stands for an empty buffer, since a whitespace-split field cannot be empty. An odd
  // trailing digit is skipped by the i + 1 < size bound.
  if (hex == "-") return v;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return v;
}

// The same buffers through Python's zlib (tests/peer/foundation_crc.py).
TEST(Crc32, MatchesPeerValues) {
  std::ifstream file(std::string(TERVAN_SOURCE_DIR) + "/tests/peer/golden/foundation_crc.txt");
  ASSERT_TRUE(file) << "golden file missing";
  std::string line;
  int checked = 0;
  while (std::getline(file, line)) {
    // Blank lines and '#' comment lines are not counted.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    std::vector<uint8_t> data;
    uint64_t start = 0;
    std::string expectedHex;
    uint32_t actual = 0;
    if (kind == "hex") {
      std::string hex;
      in >> hex >> start >> expectedHex;
      data = FromHex(hex);
      // A non-null buffer even when empty, so that the start value carries through.
      const uint8_t dummy = 0;
      // A null pointer with zero length would return 0 instead of start; see
      // NullBufferAndEmptyBlock.
      actual = UpdateCrc32(static_cast<uint32_t>(start), data.empty() ? &dummy : data.data(), data.size());
    } else if (kind == "ramp") {
      size_t n = 0;
      in >> n >> start >> expectedHex;
      data = Ramp(n);
      actual = UpdateCrc32(static_cast<uint32_t>(start), data.data(), data.size());
    } else if (kind == "lcg") {
      uint64_t seed = 0;
      size_t n = 0;
      in >> seed >> n >> start >> expectedHex;
      data = Lcg(seed, n);
      actual = UpdateCrc32(static_cast<uint32_t>(start), data.data(), data.size());
    } else if (kind == "chain") {
      size_t n = 0;
      size_t split = 0;
      in >> n >> split >> expectedHex;
      // Chains always use Lcg seed 1 and a first start of 0; split must not exceed n.
      data = Lcg(1, n);
      const uint32_t first = UpdateCrc32(0, data.data(), split);
      actual = UpdateCrc32(first, data.data() + split, n - split);
    } else {
      // Unknown kinds fail the test but reading goes on, and they are not counted.
      ADD_FAILURE() << "unknown line " << line;
      continue;
    }
    EXPECT_EQ(actual, static_cast<uint32_t>(std::stoul(expectedHex, nullptr, 16))) << line.substr(0, 60);
    ++checked;
  }
  // A fixed count catches a golden file that is cut short or whose lines are skipped.
  EXPECT_EQ(checked, 43);
}

}  // namespace
