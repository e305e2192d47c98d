// What a read of a Touchstone file that is one huge line costs in memory, counted by the global
// allocation functions of this test program: about the file's size, however many items the
// line holds, and the read stops at the first item too many.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/AllocationCount.h"
#include "common/TestEnv.h"
#include "model/FixtParam.h"

namespace {

using allocationcount::PeakDuring;

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path dir = testenv::Root() / "touchstone-long-line";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// unit repeated to at least bytes.
std::string Repeated(const std::string& unit, size_t bytes) {
  std::string out = unit;
  out.reserve(2 * bytes);
  while (out.size() < bytes) out += out;
  return out;
}

TEST(TouchstoneLongLine, AOneLineFileCostsAboutItsSize) {
  // A million items on one line, where a list of them would cost eight times the file.
  constexpr size_t kLine = 2u << 20;
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"data.s1p", "# MHz S RI R 50\n" + Repeated("1 ", kLine), "line 2: \"1 1 1 1"},
      {"data-no-head.s2p", Repeated("7 ", kLine), "comes before the option line"},
      {"option.s1p", "#" + Repeated(" mhz", kLine) + "\n100 0.1 0.2\n200 0.3 0.4\n", ""},
      {"option-bad.s1p", "#" + Repeated(" R 50", kLine) + " Q\n100 0.1 0.2\n", "\"Q\" in the option line"},
      {"keyword.s2p", "[Version] 2.0\n# MHz S RI\n[" + Repeated("a ", kLine) + "]\n", "is not a keyword"},
      {"reference.s2p", "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Reference]" + Repeated(" 50", kLine) + "\n",
       "more impedances"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(c.name, c.text);
    TFixtParam p;
    const int64_t most = PeakDuring([&] { p.LoadByExtension(path); });
    const int64_t size = static_cast<int64_t>(c.text.size());
    EXPECT_LE(most, 2 * size + (1 << 20)) << "held " << most << " bytes reading " << size;
    if (*c.says != '\0') {
      EXPECT_EQ(p.GetCount(), 0);
      EXPECT_NE(p.LoadError.English.find(c.says), std::string::npos) << p.LoadError.English;
    } else {
      EXPECT_EQ(p.GetCount(), 2) << p.LoadError.English;
    }
  }
}

}  // namespace
