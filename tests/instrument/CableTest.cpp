// The cable table of the distance-to-fault settings and its cable-list files: the built-in
// entries, picking an entry, entry 0 kept by the velocity and loss setters, exact round trips,
// where bare names go, and what hostile files and failed writes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "instrument/CableStd.h"
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"
#include "model/ITranslation.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

using testenv::ReadBytes;
using testenv::WriteBytes;

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

size_t Utf16Length(const std::string& s) { return Utf8ToUtf16(s).size(); }

// Every entry of the table is one the settings could hold.
void ExpectUsable(const TCableStds& t) {
  ASSERT_GE(t.Count(), 1);
  ASSERT_LE(t.Count(), TCableStds::MaxCount);
  for (const TCableStd& c : t) {
    EXPECT_GE(c.Velocity, 0.001);
    EXPECT_LE(c.Velocity, 1.0);
    EXPECT_GE(c.Loss, 0.0);
    EXPECT_LE(c.Loss, 1000.0);
    EXPECT_TRUE(std::isfinite(c.Frequency));
    EXPECT_LE(Utf16Length(c.GetName()), 39u);
  }
}

// A module in a fresh test data root, with its settings changes counted.
class CableFiles : public ::testing::Test {
 protected:
  CableFiles() {
    module.OnSettingsChange = [this](TFObject*, int) { ++changes; };
    module.Log = [this](const std::string& m) { logged.push_back(m); };
  }

  static fs::path CableFolder() { return testenv::Root() / "home" / "Cable"; }

  // Loads a cable list made of these UTF-8 lines (written as UTF-8 without BOM).
  void LoadText(const std::string& name, const std::string& text) {
    WriteBytes(CableFolder() / name, text);
    ASSERT_TRUE(module.LoadCableList(name));
  }

  TScannerModule module;
  int changes = 0;
  std::vector<std::string> logged;
};

TEST(Cable, BuiltInTableInOrder) {
  struct Row {
    const char* name;
    double velocity, loss;
  };
  const Row rows[] = {
      {"User Defined", 1.0, 0},      {"RG142", 0.69, 0.443},      {"RG17, 17A", 0.659, 0.18},
      {"RG174", 0.66, 0.984},        {"RG178B", 0.69, 1.509},     {"RG187, 188", 0.69, 1.017},
      {"RG213/U", 0.66, 0.292},      {"RG214", 0.659, 0.292},     {"RG223", 0.659, 0.165},
      {"RG55, 55A, 55B", 0.659, 0.541}, {"RG58, 58B", 0.659, 1.574}, {"RG58A, 58C", 0.659, 0.787},
      {"RG8, 8A, 10, 10A", 0.659, 0.262}, {"RG9, 9A", 0.659, 0.289},
  };
  TScannerModule module;
  ASSERT_EQ(module.CableStds.Count(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(module.CableStds[i].GetName(), rows[i].name) << i;
    EXPECT_EQ(module.CableStds[i].Velocity, rows[i].velocity) << i;
    EXPECT_EQ(module.CableStds[i].Loss, rows[i].loss) << i;
    EXPECT_EQ(module.CableStds[i].Frequency, 1000.0) << i;
  }
  EXPECT_EQ(module.GetCableStdIndex(), 0);
}

TEST(Cable, EntryZeroIsNamedByTheLanguageModule) {
  class Russian : public ITranslation {
   public:
    std::string Translate(const std::string& t) const override {
      return t == "User Defined" ? "Пользовательский" : t;
    }
    std::string TranslateAnsi(const std::string& t) const override { return Translate(t); }
    bool IsEnglish() const override { return false; }
  } russian;
  TScopedServices scope;
  scope->LangModule = &russian;
  TScannerModule module;
  EXPECT_EQ(module.CableStds[0].GetName(), "Пользовательский");
  // The entry recreated in an emptied table is named the same way.
  module.CableStds.Clear();
  module.SetCableLoss(3);
  ASSERT_EQ(module.CableStds.Count(), 1);
  EXPECT_EQ(module.CableStds[0].GetName(), "Пользовательский");
}

TEST(Cable, NamesAreCutToThirtyNineUtf16UnitsWithoutSplittingACharacter) {
  EXPECT_EQ(TCableStd::FitName(std::string(200, 'x')), std::string(39, 'x'));
  // Cyrillic letters are one unit each (two bytes in UTF-8): 39 of them fit.
  std::string cyr;
  for (int i = 0; i < 39; ++i) cyr += "Ж";
  EXPECT_EQ(TCableStd::FitName(cyr), cyr);
  EXPECT_EQ(TCableStd::FitName(cyr + "Ж"), cyr);
  // A character outside the basic plane takes two units; one that would be cut in half goes.
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
  EXPECT_EQ(TCableStd::FitName(std::string(38, 'a') + clef), std::string(38, 'a'));
  EXPECT_EQ(TCableStd::FitName(std::string(37, 'a') + clef + "b"), std::string(37, 'a') + clef);
  TCableStd c(std::string(100, 'y'), 0.5, 1);
  EXPECT_EQ(c.GetName().size(), 39u);
}

TEST_F(CableFiles, IndexPastTheTableSelectsTheLastEntry) {
  module.SelectCableStd(99);
  EXPECT_EQ(module.CableStdIndex, 13);
  EXPECT_EQ(module.CableStds[13].GetName(), "RG9, 9A");
  EXPECT_EQ(module.VelocityFactor, 0.659);
  EXPECT_EQ(module.CableLoss, 0.289);
  EXPECT_EQ(changes, 1);
  module.SelectCableStd(13);
  EXPECT_EQ(changes, 1) << "the same entry with the same values changes nothing";
  module.SelectCableStd(-4);
  EXPECT_EQ(module.CableStdIndex, 0);
  EXPECT_EQ(module.VelocityFactor, 1.0);
  EXPECT_EQ(changes, 2);
}

TEST_F(CableFiles, VelocityAndLossSettersKeepEntryZero) {
  module.SelectCableStd(5);
  module.SetVelocityFactor(0);
  EXPECT_EQ(module.VelocityFactor, 0.001);
  EXPECT_EQ(module.CableStdIndex, 0);
  EXPECT_EQ(module.CableStds[0].Velocity, 0.001);
  EXPECT_EQ(module.CableStds[0].Loss, 1.017) << "entry 0 takes the loss in force";
  EXPECT_EQ(module.CableStds[5].Velocity, 0.69) << "the picked entry itself is untouched";
  EXPECT_EQ(changes, 2);

  module.SetCableLoss(5000);
  EXPECT_EQ(module.CableLoss, 1000.0);
  EXPECT_EQ(module.CableStds[0].Loss, 1000.0);
  EXPECT_EQ(changes, 3);
  // Compared before the limit: the same out-of-range value counts as a change again.
  module.SetCableLoss(5000);
  EXPECT_EQ(changes, 4);
  module.SetCableLoss(1000);
  EXPECT_EQ(changes, 4);

  for (double bad : {NAN, INFINITY, -INFINITY}) {
    module.SetVelocityFactor(bad);
    module.SetCableLoss(bad);
  }
  EXPECT_EQ(module.VelocityFactor, 0.001);
  EXPECT_EQ(module.CableLoss, 1000.0);
  EXPECT_EQ(changes, 4) << "non-finite values are ignored";
}

TEST_F(CableFiles, AnEmptiedTableGetsEntryZeroBack) {
  module.SetVelocityFactor(0.8);
  module.SetCableLoss(2.5);
  // What an editor that deleted every row leaves.
  module.CableStds.Clear();
  EXPECT_EQ(module.GetCableStdIndex(), 0);
  ASSERT_EQ(module.CableStds.Count(), 1);
  EXPECT_EQ(module.CableStds[0].GetName(), "User Defined");
  EXPECT_EQ(module.CableStds[0].Velocity, 0.8);
  EXPECT_EQ(module.CableStds[0].Loss, 2.5);

  module.CableStds.Clear();
  module.SelectCableStd(7);
  ASSERT_EQ(module.CableStds.Count(), 1);
  EXPECT_EQ(module.CableStdIndex, 0);

  module.CableStds.Clear();
  module.SetVelocityFactor(0.5);
  ASSERT_EQ(module.CableStds.Count(), 1);
  EXPECT_EQ(module.CableStds[0].Velocity, 0.5);
  EXPECT_EQ(module.CableStds[0].Loss, 2.5);
}

TEST_F(CableFiles, SaveThenLoadGivesTheSameTableBitForBit) {
  // Values whose shortest text is long, tiny, or needs an exponent.
  module.CableStds.Add(TCableStd("Kabel \"7/8\" = Ж; [x]", 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0 * 1e-300));
  module.CableStds.Add(TCableStd("Σ loss", std::nextafter(1.0, 0.0), 999.9999999999999, -0.0));
  module.CableStds.Add(TCableStd("", 0.001, 4.9406564584124654e-324, 1e308));
  module.CableStds.Add(TCableStd("\xF0\x9D\x84\x9E clef", 0.7071067811865476, 0, 123456789.123456789));
  const TCableStds saved = module.CableStds;
  module.SaveCableList("exact");

  module.CableStds = TCableStds::BuiltIn("other");
  ASSERT_TRUE(module.LoadCableList("exact"));
  ASSERT_EQ(module.CableStds.Count(), saved.Count());
  for (int i = 0; i < saved.Count(); ++i) {
    EXPECT_EQ(module.CableStds[i].GetName(), saved[i].GetName()) << i;
    EXPECT_EQ(Bits(module.CableStds[i].Velocity), Bits(saved[i].Velocity)) << i;
    EXPECT_EQ(Bits(module.CableStds[i].Loss), Bits(saved[i].Loss)) << i;
    EXPECT_EQ(Bits(module.CableStds[i].Frequency), Bits(saved[i].Frequency)) << i;
  }
  EXPECT_EQ(changes, 0) << "loading a list fires nothing";
}

TEST_F(CableFiles, TheFileLayout) {
  module.CableStds = TCableStds();
  module.CableStds.Add(TCableStd("A", 0.5, 0.25, 900));
  module.CableStds.Add(TCableStd("B", 0.1, 3, 1000));
  module.SaveCableList("layout");
  const std::string bytes = ReadBytes(CableFolder() / "layout.cbl");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16LE with BOM";
  EXPECT_EQ(DecodeTextFile(bytes),
            "[CableList]\r\nVersion=1\r\nCableCount=2\r\n"
            "CableName0=A\r\nVelocity0=0.5\r\nCableLoss0=0.25\r\nFrequency0=900\r\n"
            "CableName1=B\r\nVelocity1=0.1\r\nCableLoss1=3\r\nFrequency1=1000\r\n\r\n");
}

TEST_F(CableFiles, FileNamesAreCompleted) {
  const fs::path root = testenv::Root() / "home";
  fs::remove_all(CableFolder());  // other tests of this process may have made it
  ASSERT_FALSE(fs::exists(CableFolder())) << "the folder is made when first needed";
  // A missing list changes nothing and does not make the folder.
  EXPECT_FALSE(module.LoadCableList("nothing"));
  EXPECT_FALSE(fs::exists(CableFolder()));
  EXPECT_EQ(module.CableStds.Count(), 14);

  module.SaveCableList("mylist");
  EXPECT_TRUE(fs::is_regular_file(root / "Cable" / "mylist.cbl"));
  EXPECT_EQ(module.CableListFile, (root / "Cable" / "mylist.cbl").string());

  module.SaveCableList("other.txt");
  EXPECT_TRUE(fs::is_regular_file(root / "Cable" / "other.txt")) << "an extension is kept";
  EXPECT_EQ(module.CableListFile, (root / "Cable" / "other.txt").string());

  // A name with folders stays there, below the data root or outside it: the user's own pick
  // lies where the user put it (a client's names are held to the data root before they come).
  fs::create_directories(root / "sub");
  module.SaveCableList((root / "sub" / "list").string());
  EXPECT_TRUE(fs::is_regular_file(root / "sub" / "list.cbl")) << "a name with a folder stays there";
  EXPECT_EQ(module.CableListFile, (root / "sub" / "list.cbl").string());
  const fs::path elsewhere = testenv::Root() / "elsewhere";
  fs::create_directories(elsewhere);
  module.SaveCableList((elsewhere / "list").string());
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "list.cbl"));
  EXPECT_EQ(module.CableListFile, (elsewhere / "list.cbl").string());
  fs::remove_all(elsewhere);

  module.CableListFile.clear();
  ASSERT_TRUE(module.LoadCableList("mylist"));
  EXPECT_EQ(module.CableListFile, (root / "Cable" / "mylist.cbl").string());

  EXPECT_THROW(module.SaveCableList(""), EAbort);
  EXPECT_FALSE(module.LoadCableList(""));
}

TEST_F(CableFiles, HostileCounts) {
  struct Case {
    const char* count;  // nullptr: no "CableCount" key
    int entries;        // after load (entry 0 recreated when the file gives none, put before a
                        // first entry that is a real cable); 0: refused, the table kept
  };
  const Case cases[] = {
      // A list without a readable count was cut before it, or is not the program's.
      {nullptr, 0}, {"0", 1}, {"-3", 0}, {"abc", 0}, {"", 0}, {"2", 3}, {"1000000000", 0}, {"0x7FFFFFFF", 0},
  };
  module.SetVelocityFactor(0.75);
  module.SetCableLoss(0.5);
  for (const Case& c : cases) {
    std::string text = "[CableList]\nVersion=1\n";
    if (c.count) text += std::string("CableCount=") + c.count + "\n";
    text += "CableName0=First\nVelocity0=0.6\nCableLoss0=0.2\nFrequency0=500\n"
            "CableName1=Second\nVelocity1=\nCableLoss1=\nFrequency1=\n";
    if (c.entries == 0) {
      const TCableStds before = module.CableStds;
      WriteBytes(CableFolder() / "count.cbl", text);
      EXPECT_THROW(module.LoadCableList("count.cbl"), EAbort) << c.count;
      EXPECT_EQ(module.CableStds, before);
      continue;
    }
    LoadText("count.cbl", text);
    ASSERT_EQ(module.CableStds.Count(), c.entries) << (c.count ? c.count : "(missing)");
    ExpectUsable(module.CableStds);
    EXPECT_EQ(module.CableStds[0].GetName(), "User Defined");
    EXPECT_EQ(module.CableStds[0].Velocity, 0.75);
    EXPECT_EQ(module.CableStds[0].Loss, 0.5);
    if (c.entries > 1) {
      EXPECT_EQ(module.CableStds[1].GetName(), "First");
      EXPECT_EQ(module.CableStds[1].Frequency, 500.0);
      // Empty values take their defaults.
      EXPECT_EQ(module.CableStds[2].GetName(), "Second");
      EXPECT_EQ(module.CableStds[2].Velocity, 1.0);
      EXPECT_EQ(module.CableStds[2].Loss, 0.0);
      EXPECT_EQ(module.CableStds[2].Frequency, 1000.0);
    }
  }
  EXPECT_EQ(changes, 2);
}

TEST_F(CableFiles, HostileNumbersAndNames) {
  struct Case {
    const char* velocity;
    const char* loss;
    const char* frequency;
    double wantVelocity, wantLoss, wantFrequency;
  };
  const Case cases[] = {
      {"nan", "nan", "nan", 1.0, 0.0, 1000.0},
      {"inf", "-inf", "inf", 1.0, 0.0, 1000.0},
      {"", "", "", 1.0, 0.0, 1000.0},
      {"1,5", "2,5", "1,5e3", 1.0, 2.5, 1500.0},
      {"0,25", "1e9", "-7", 0.25, 1000.0, -7.0},
      {"0", "-1", "abc", 0.001, 0.0, 1000.0},
      {"-1e308", "1e400", "0x10", 0.001, 0.0, 1000.0},
  };
  for (const Case& c : cases) {
    LoadText("numbers.cbl", std::string("[CableList]\nCableCount=1\nCableName0=User Defined\nVelocity0=") + c.velocity +
                                "\nCableLoss0=" + c.loss + "\nFrequency0=" + c.frequency + "\n");
    ASSERT_EQ(module.CableStds.Count(), 1);
    EXPECT_EQ(module.CableStds[0].Velocity, c.wantVelocity) << c.velocity;
    EXPECT_EQ(module.CableStds[0].Loss, c.wantLoss) << c.loss;
    EXPECT_EQ(module.CableStds[0].Frequency, c.wantFrequency) << c.frequency;
  }

  // A 200-character name is cut; a UTF-8 file without BOM reads its Cyrillic name.
  LoadText("names.cbl", "[CableList]\nCableCount=2\nCableName0=" + std::string(200, 'n') +
                            "\nVelocity0=1\nCableLoss0=0\nCableName1=Кабель РК-50\nVelocity1=1\nCableLoss1=0\n");
  ASSERT_EQ(module.CableStds.Count(), 3);
  EXPECT_EQ(module.CableStds[1].GetName(), std::string(39, 'n'));
  EXPECT_EQ(module.CableStds[2].GetName(), "Кабель РК-50");
}

TEST_F(CableFiles, AFileWithoutTheSectionIsRefusedAndChangesNothing) {
  module.SaveCableList("good");
  const std::string goodPath = module.CableListFile;
  module.CableStds.Add(TCableStd("Extra", 0.9, 0.1));
  const TCableStds before = module.CableStds;

  WriteBytes(CableFolder() / "foreign.cbl", "[Other]\nCableCount=3\nCableName0=Z\n");
  try {
    module.LoadCableList("foreign");
    FAIL() << "no error";
  } catch (const EAbort& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("foreign.cbl"), std::string::npos) << what;
    EXPECT_NE(what.find("it holds no cable list"), std::string::npos) << what;
  }
  EXPECT_EQ(module.CableStds, before);
  EXPECT_EQ(module.CableListFile, goodPath);

  // A folder in the name's place is no list either: refused, and said so.
  fs::create_directories(CableFolder() / "dir.cbl");
  EXPECT_THROW(module.LoadCableList("dir"), EAbort);
  EXPECT_EQ(module.CableStds, before);
  EXPECT_EQ(module.CableListFile, goodPath);
}

// A list saved by the program and cut inside its entries names more cables than it holds: it
// is refused with a message, and the user's list, its
// file and the selection stay. A cut that leaves every entry the count names is read.
TEST_F(CableFiles, CableListCutIsRefusedAndTheListKept) {
  module.CableStds = TCableStds::BuiltIn("User Defined");
  module.CableStds.Add(TCableStd("Mine", 0.8, 0.3));
  module.SaveCableList("mine");
  const std::string minePath = module.CableListFile;
  module.SelectCableStd(14);
  const TCableStds before = module.CableStds;
  ASSERT_EQ(before.Count(), 15);
  const std::string text = DecodeTextFile(ReadBytes(CableFolder() / "mine.cbl"));
  // Cut at the start of each of these lines: after the count, after entry 0, inside entry 1,
  // before the last entry and before its last key.
  struct Cut {
    const char* before;
    const char* says;
  } cuts[] = {
      {"CableName0=", "the list holds 0 entries"},
      {"CableName1=", "the list holds 1 entry"},
      {"CableLoss1=", "the list holds 1 entry"},
      {"CableName14=", "the list holds 14 entries"},
      {"Frequency14=", "the list holds 14 entries"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.before);
    const size_t at = text.find(c.before);
    ASSERT_NE(at, std::string::npos);
    WriteBytes(CableFolder() / "cut.cbl", EncodeUtf16LE(text.substr(0, at), true));
    try {
      module.LoadCableList("cut");
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find((CableFolder() / "cut.cbl").string()), std::string::npos) << what;
      EXPECT_NE(what.find("\"CableCount\" is 15"), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
    EXPECT_EQ(module.CableStds, before);
    EXPECT_EQ(module.CableListFile, minePath);
    EXPECT_EQ(module.GetCableStdIndex(), 14);
  }
}

// A hand-written list of one entry: whole, its frequency is read; cut before its frequency (at
// a line end, the way a copy stops short), it is refused rather than read with the default
// frequency, since nothing tells it from a list of the layout without frequencies.
TEST_F(CableFiles, OneEntryListCutBeforeItsFrequencyIsRefused) {
  const std::string head = "[CableList]\r\nVersion=1\r\nCableCount=1\r\nCableName0=Hand\r\nVelocity0=0.7\r\nCableLoss0=0.4\r\n";
  LoadText("hand.cbl", head + "Frequency0=2000\r\n");
  ASSERT_GE(module.CableStds.Count(), 2);
  EXPECT_EQ(module.CableStds[1].GetName(), "Hand");
  EXPECT_EQ(module.CableStds[1].Frequency, 2000.0);

  const TCableStds before = module.CableStds;
  WriteBytes(CableFolder() / "hand-cut.cbl", head);
  try {
    module.LoadCableList("hand-cut");
    ADD_FAILURE() << "taken";
  } catch (const EAbort& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("hand-cut.cbl"), std::string::npos) << what;
    EXPECT_NE(what.find("is refused: it is cut short"), std::string::npos) << what;
  }
  EXPECT_EQ(module.CableStds, before);
}

// Truncated, mangled, oversized and random files: each is refused with EAbort (and nothing
// changes) or gives a usable table.
TEST_F(CableFiles, FuzzedFilesGiveAUsableTableOrAreRefused) {
  module.SaveCableList("seed");
  const std::string seed = ReadBytes(CableFolder() / "seed.cbl");
  const std::string seedText = DecodeTextFile(seed);
  std::mt19937 rng(20261210);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };

  std::vector<std::string> inputs;
  for (size_t cut = 0; cut <= seed.size(); cut += 7) inputs.push_back(seed.substr(0, cut));
  for (int i = 0; i < 150; ++i) {
    std::string m = i % 2 ? seed : seedText;
    for (int k = 0; k < 1 + static_cast<int>(pick(8)); ++k) {
      m[pick(m.size())] = static_cast<char>(pick(256));
    }
    inputs.push_back(m);
  }
  for (int i = 0; i < 30; ++i) {
    std::string r(pick(4096), '\0');
    for (char& ch : r) ch = static_cast<char>(pick(256));
    inputs.push_back(r);
    inputs.push_back("[CableList]\n" + r);
  }
  // Oversized: a count far beyond the entries, a huge name, a megabyte line.
  inputs.push_back("[CableList]\nCableCount=2147483647\nCableName999=" + std::string(100000, 'q') + "\n");
  inputs.push_back("[CableList]\nCableCount=3\nVelocity1=" + std::string(1 << 20, '9') + "\n");

  for (size_t i = 0; i < inputs.size(); ++i) {
    WriteBytes(CableFolder() / "fuzz.cbl", inputs[i]);
    const TCableStds before = module.CableStds;
    try {
      module.LoadCableList("fuzz");
    } catch (const EAbort&) {
      EXPECT_EQ(module.CableStds, before) << i;
    }
    ExpectUsable(module.CableStds);
    EXPECT_GE(module.GetCableStdIndex(), 0);
    EXPECT_LT(module.GetCableStdIndex(), module.CableStds.Count());
  }
}

TEST_F(CableFiles, AFailedSaveReportsAndKeepsWhatWasThere) {
  module.SaveCableList("kept");
  const std::string keptPath = module.CableListFile;
  const std::string keptBytes = ReadBytes(keptPath);
  const TCableStds table = module.CableStds;

  // A folder where the file should go, and a file where its folder should be.
  fs::create_directories(CableFolder() / "blocked.cbl" / "inside");
  WriteBytes(CableFolder() / "plain", "not a folder");
  const std::string targets[] = {"blocked", (CableFolder() / "plain" / "list.cbl").string()};
  for (const std::string& target : targets) {
    try {
      module.SaveCableList(target);
      FAIL() << target << ": no error";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find(target == "blocked" ? "blocked.cbl" : "list.cbl"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(module.CableListFile, keptPath) << target;
    EXPECT_EQ(module.CableStds, table) << target;
  }
  EXPECT_TRUE(fs::is_directory(CableFolder() / "blocked.cbl" / "inside"));
  EXPECT_EQ(ReadBytes(CableFolder() / "plain"), "not a folder");
  EXPECT_EQ(ReadBytes(keptPath), keptBytes);
  for (const auto& entry : fs::directory_iterator(CableFolder())) {
    EXPECT_FALSE(platform::AtomicFile::isTemporaryName(entry.path().filename().string())) << entry.path();
  }

  // At a state save (of a table changed since its list was written) the section is written all
  // the same and the failure is reported.
  module.CableListFile = (CableFolder() / "blocked.cbl").string();
  module.CableStds[1].Loss = 0.5;
  TMemIniFile state;
  const platform::FileResult r = module.SaveState(state);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("blocked.cbl"), std::string::npos) << r.message;
  ASSERT_EQ(logged.size(), 1u);
  // The screen gets the cause in the user's words.
  EXPECT_EQ(logged[0].rfind("Cable list not saved: Cannot write file", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("blocked.cbl"), std::string::npos) << logged[0];
  EXPECT_EQ(state.ReadString("ScannerModule", "CableListFile", ""), "Cable/blocked.cbl");
  EXPECT_TRUE(state.ValueExists("ScannerModule", "VelocityFactor"));
}

}  // namespace

namespace {

// A rewrite that cannot keep each entry with its lines (here: an added cable's key met by a line
// of the user's past the count) writes the list in the program's form and says so, losing the
// comments and the user's keys of the cable list. What else the file holds (a section of its
// own) is no part of the cable list, and a whole write keeps it, as the list's whole write keeps
// what it read of it.
TEST(CableRewrite, AWholeWriteKeepsTheFilesOtherSections) {
  const std::string asRead =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\n"
      "CableName0=First\r\nVelocity0=0.66\r\nCableLoss0=0.2\r\nFrequency0=1000\r\n"
      "CableName1=Second\r\nVelocity1=0.7\r\nCableLoss1=0.1\r\nFrequency1=1000\r\n"
      "CableName2=Ghost\r\n"
      "\r\n[Bench]\r\nRoom=3\r\n";
  TMemIniFile ini;
  ini.LoadFromBytes(asRead);
  const TCableStds read = TCableStds::LoadFromIni(ini);
  TCableStds now = read;
  ASSERT_TRUE(now.Add(TCableStd("Third", 0.8, 0.3, 1000.0)));
  std::string out;
  ASSERT_EQ(now.RewriteFile(asRead, read, out), TCableStds::TRewritten::Whole);
  TMemIniFile back;
  back.LoadFromBytes(out);
  EXPECT_EQ(TCableStds::LoadFromIni(back), now);
  EXPECT_EQ(back.ReadString("Bench", "Room", "(gone)"), "3");
}

}  // namespace

namespace {

// A line of the user's whose key ends in a number past the list's count belongs to no cable as
// read. A cable added and deleted again (each written) leaves it where it was: the rewrite takes
// as an entry's own only the keys it read with that entry.
TEST(CableRewrite, ALineOfTheUsersPastTheCountOutlivesACableAddedAndDeleted) {
  const std::string asRead =
      "[CableList]\r\nVersion=1\r\nCableCount=1\r\n"
      "CableName0=First\r\nVelocity0=0.66\r\nCableLoss0=0.2\r\nFrequency0=1000\r\n"
      "Shelf1=bench drawer\r\n";
  TMemIniFile ini;
  ini.LoadFromBytes(asRead);
  const TCableStds read = TCableStds::LoadFromIni(ini);
  TCableStds now = read;
  ASSERT_TRUE(now.Add(TCableStd("Second", 0.8, 0.3, 1000.0)));
  std::string added;
  ASSERT_NE(now.RewriteFile(asRead, read, added), TCableStds::TRewritten::Unable);
  now.NoteWritten();
  const TCableStds written = now;
  now.Delete(now.Count() - 1);
  std::string deleted;
  ASSERT_NE(now.RewriteFile(added, written, deleted), TCableStds::TRewritten::Unable);
  EXPECT_NE(deleted.find("Shelf1=bench drawer"), std::string::npos) << deleted;
}

}  // namespace

namespace {

// A user may write a key of a cable twice on purpose (an old value kept above the one in use; the
// reader takes the last), in either case. Such an entry moved by a delete above it takes both
// lines with it, so the list still reads as the table: it is kept line by line, not written
// whole, which would lose the comments and cut the untouched long name of the cable after it.
TEST(CableRewrite, AKeyWrittenTwiceOnPurposeMovesWithItsEntryLineByLine) {
  const std::string longName = "Semi-rigid 0.141 in, lab shelf 3, blue sleeve, 2019";
  ASSERT_GT(longName.size(), 39u);
  struct Case {
    const char* what;
    std::string lines;  // entry 1's own lines, a key of them written twice
  };
  const std::vector<Case> cases = {
      {"a key of the user's own", "Owner1=old bench\r\nOwner1=lab\r\n"},
      {"the same key in another case", "Owner1=old bench\r\nOWNER1=lab\r\n"},
      {"the cable's name", "CableName1=Coax (old label)\r\nCableName1=Coax\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string asRead =
        "; the lab's cables\r\n[CableList]\r\nVersion=1\r\nCableCount=3\r\n"
        "CableName0=Gone\r\nVelocity0=0.66\r\nCableLoss0=0.2\r\nFrequency0=1000\r\n"
        "; from the shelf\r\nCableName1=Coax\r\nVelocity1=0.7\r\nCableLoss1=0.1\r\nFrequency1=1000\r\n" +
        k.lines + "CableName2=" + longName + "\r\nVelocity2=0.8\r\nCableLoss2=0.3\r\nFrequency2=1000\r\n";
    TMemIniFile ini;
    ini.LoadFromBytes(asRead);
    const TCableStds read = TCableStds::LoadFromIni(ini);
    ASSERT_EQ(read.Count(), 3);
    TCableStds now = read;
    now.Delete(0);
    std::string out;
    EXPECT_EQ(now.RewriteFile(asRead, read, out), TCableStds::TRewritten::InPlace) << out;
    for (const std::string& line : {std::string("; the lab's cables"), std::string("; from the shelf"),
                                   "CableName1=" + longName}) {
      EXPECT_NE(out.find(line + "\r\n"), std::string::npos) << line << " is gone:\n" << out;
    }
    TMemIniFile back;
    back.LoadFromBytes(out);
    EXPECT_EQ(TCableStds::LoadFromIni(back), now);
  }
}

}  // namespace

namespace {

// A hand-written list may hold values the table does not take as written: a velocity or a loss
// beyond the ranges the settings allow, a name longer than an entry holds. The table takes them
// clamped or cut (the file keeps them), and the load says which, as every clamp is said: the
// user sees another velocity than the list holds and should know why.
TEST_F(CableFiles, ValuesBeyondTheRangesOfAHandWrittenListAreSaidAtItsLoad) {
  const std::string longName(60, 'L');
  struct Case {
    const char* what;
    std::string lines;  // entry 1's
    std::string key;    // the key the load names
  };
  const std::vector<Case> cases = {
      {"a velocity above 1", "CableName1=Fast\nVelocity1=1.7\nCableLoss1=0.1\nFrequency1=1000\n", "Velocity1"},
      {"a negative loss", "CableName1=Odd\nVelocity1=0.66\nCableLoss1=-5\nFrequency1=1000\n", "CableLoss1"},
      {"a name longer than an entry holds", "CableName1=" + longName + "\nVelocity1=0.66\nCableLoss1=0.1\nFrequency1=1000\n",
       "CableName1"},
      // Quoted cut, as every text from a file a message quotes.
      {"a value of 5000 bytes that is no number",
       "CableName1=Odd\nVelocity1=" + std::string(5000, 'x') + "\nCableLoss1=0.1\nFrequency1=1000\n", "Velocity1"},
      // Both said, in the file's order.
      {"a velocity and a loss beyond their ranges", "CableName1=Odd\nVelocity1=1.7\nCableLoss1=-5\nFrequency1=1000\n",
       "Velocity1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> said;
    module.Note = [&](const TReason& r) { said.push_back(r.English); };
    logged.clear();
    LoadText("hand.cbl", "[CableList]\nCableCount=2\nCableName0=User Defined\nVelocity0=1\nCableLoss0=0\nFrequency0=1000\n" +
                             c.lines);
    module.Note = nullptr;
    said.insert(said.end(), logged.begin(), logged.end());
    ASSERT_EQ(module.CableStds.Count(), 2);
    const bool named = std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s.find(c.key) != std::string::npos; });
    EXPECT_TRUE(named) << "the load said nothing of " << c.key << " (velocity " << module.CableStds[1].Velocity << ", loss "
                       << module.CableStds[1].Loss << ", name " << module.CableStds[1].GetName().size() << " bytes)";
    for (const std::string& s : said) EXPECT_LT(s.size(), 600u) << "a note quotes the value whole";
    if (said.size() == 2) {
      EXPECT_LT(said[0].find("Velocity1"), said[0].size()) << said[0];
      EXPECT_LT(said[1].find("CableLoss1"), said[1].size()) << said[1];
    }
  }
}

}  // namespace

namespace {

// The reader takes a list whose first line carries more than one byte-order mark (a tool that
// put its mark before the one the file had), and one with a mark whose later lines hold bytes
// of another encoding (a comment added in Latin-1): the section on the first line is the list.
// A rewrite finds that section too: the change is written line by line, or the list whole, as
// the next start reads the table; never refused as a name the encoding cannot hold, which
// leaves the user's change unsaved.
TEST(CableRewrite, AListWithMarksOrAnotherEncodingBeforeItsSectionTakesTheChange) {
  const std::string entries =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\n"
      "CableName0=User Defined\r\nVelocity0=1\r\nCableLoss0=0\r\nFrequency0=1000\r\n"
      "CableName1=Coax\r\nVelocity1=0.7\r\nCableLoss1=0.1\r\nFrequency1=1000\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"two UTF-8 marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + entries},
      {"a UTF-8 mark, a comment in Latin-1", "\xEF\xBB\xBF" + entries + "; Kabel f\xFCr Platz 2\r\n"},
      {"a UTF-16 mark, a second mark", "\xFF\xFE" + EncodeUtf16LE("\xEF\xBB\xBF" + entries, false)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TMemIniFile ini;
    ini.LoadFromBytes(k.bytes);
    const TCableStds read = TCableStds::LoadFromIni(ini);
    ASSERT_EQ(read.Count(), 2);
    ASSERT_EQ(read[1].GetName(), "Coax");
    TCableStds now = read;
    ASSERT_TRUE(now.Add(TCableStd("Spare", 0.66, 0.2, 1000.0)));
    std::string out;
    const TCableStds::TRewritten how = now.RewriteFile(k.bytes, read, out);
    EXPECT_NE(how, TCableStds::TRewritten::Unable) << "the change is refused, and not saved";
    if (how == TCableStds::TRewritten::Unable) continue;
    TMemIniFile back;
    back.LoadFromBytes(out);
    EXPECT_EQ(TCableStds::LoadFromIni(back), now);
  }
}

}  // namespace
