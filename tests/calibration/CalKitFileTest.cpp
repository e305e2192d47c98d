// Kit files: the module's files per kit position (written at the end when changed, read at the
// start), the user's kit files, every encoding a reader meets, and what bad files leave behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/TextCodec.h"
#include "calibration/CalKitsModule.h"
#include "calibration/KitTestSupport.h"
#include "common/FileSizeLimit.h"
#include "platform/AtomicFile.h"

namespace {

using kittest::ChangeRecorder;
using kittest::KitTest;
using kittest::TestFolder;

class CalKitsFile : public KitTest {};

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::AtomicFile::read(path, bytes).ok) << path;
  return bytes;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(platform::AtomicFile::write(path, bytes).ok) << path;
}

// The same for the many scratch files of the fuzz tests, without waiting for the disk.
void WriteScratch(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string Utf16BE(const std::string& utf8) {
  std::string le = EncodeUtf16LE(utf8, true);
  for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
  return le;
}

// A kit built like the module's position 5 ("QN4.2 Type-N -F-"), on its own.
struct LooseKit {
  LooseKit() : kit(nullptr, "QN4.2 Type-N -F-") {
    TCalStdValues s;
    s.OffsetDelay = 9.3e-14;
    s.OffsetLoss = 7e8;
    TCalStdValues o;
    o.OffsetDelay = -1.368e-11;
    o.OffsetLoss = 7e8;
    o.C[0] = 1.191e-13;
    o.C[1] = -3.7e-26;
    o.C[2] = 2.63e-35;
    o.C[3] = 5.5e-45;
    new TCalStd(&kit, "Short -F-", s);
    new TCalStd(&kit, "Open -F-", o);
    new TCalStd(&kit, "Load", TCalStdValues{});
    new TCalStd(&kit, "Thru", TCalStdValues{});
  }
  TCalKit kit;
};

// Every number of a kit, in file order.
std::vector<double> Numbers(const TCalKit& kit) {
  std::vector<double> out;
  for (int i = 0; i < 4; ++i) {
    const TCalStdValues& v = kit.GetStandard(i)->GetValues();
    out.insert(out.end(), std::begin(v.C), std::end(v.C));
    out.insert(out.end(), std::begin(v.L), std::end(v.L));
    out.push_back(v.OffsetDelay);
    out.push_back(v.OffsetZ0);
    out.push_back(v.OffsetLoss);
  }
  return out;
}

std::vector<std::string> Names(const TCalKit& kit) {
  std::vector<std::string> out{kit.Name};
  for (int i = 0; i < 4; ++i) out.push_back(kit.GetStandard(i)->Name);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The module's files

TEST_F(CalKitsFile, RenamedKitIsWrittenWithFiveSectionsInOrder) {
  const std::string folder = TestFolder();
  {
    TCalKitsModule module(folder);
    module.GetKits().GetItem(3)->SetName("Renamed");
  }
  EXPECT_FALSE(fs::exists(folder + "/CalKit03.dat"));
  EXPECT_FALSE(fs::exists(folder + "/CalKit05.dat"));
  const std::string bytes = ReadBytes(folder + "/CalKit04.dat");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16LE with its mark
  auto section = [](const char* name, const char* standard, const char* c, const char* delay) {
    return std::string("[") + name + "]\r\nName=" + standard + "\r\n" + c + "L0=0\r\nL1=0\r\nL2=0\r\nL3=0\r\n" +
           "OffsetDelay=" + delay + "\r\nOffsetZ0=50\r\nOffsetLoss=0\r\nUseDatabaseStd=0\r\nTouchstoneFile=\r\n\r\n";
  };
  const std::string zeroC = "C0=0\r\nC1=0\r\nC2=0\r\nC3=0\r\n";
  const std::string expected =
      "[CalKit]\r\nName=Renamed\r\n\r\n" + section("Short", "Short -M-", zeroC.c_str(), "5.0368e-11") +
      section("Open", "Open -M-", "C0=1.9951e-13\r\nC1=1.3274e-25\r\nC2=-2.1797e-34\r\nC3=2.627e-44\r\n",
              "4.1095e-11") +
      section("Load", "Load", zeroC.c_str(), "0") + section("Thru", "Thru", zeroC.c_str(), "0");
  EXPECT_EQ(DecodeTextFile(bytes), expected);

  // Restored and closed again, the kit's file holds the built-in kit: a file of an earlier
  // run is never deleted.
  {
    TCalKitsModule module(folder);
    TCalKit& kit = *module.GetKits().GetItem(3);
    EXPECT_EQ(kit.Name, "Renamed");
    kit.Restore();
  }
  {
    TCalKitsModule module(folder);
    EXPECT_TRUE(module.GetKits().GetItem(3)->IsUnchanged());
  }
  EXPECT_EQ(Entries(folder), std::set<std::string>{"CalKit04.dat"});
}

TEST_F(CalKitsFile, EveryValueComesBackExactly) {
  const std::string folder = TestFolder();
  const std::string s1p = folder + "/thru.s1p";
  WriteBytes(s1p, "# GHz S MA R 50\n1 0.9 -10\n2 0.8 -20\n");
  const double awkward[] = {1.0 / 3 * 1e-13, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308,
                            0.1,           -0.0,    123456789.12345679,        6.02214076e23};
  std::vector<double> written;
  std::vector<std::string> names;
  {
    TCalKitsModule module(folder);
    TCalKit& kit = *module.GetKits().GetItem(10);
    kit.SetName("Набор \"№11\" = [мой]");
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      TCalStd& s = *kit.GetStandard(i);
      s.Name = "Станд " + std::to_string(i);
      for (int k = 0; k < 4; ++k) s.SetC(k, awkward[n++ % 8] * (i + 1));
      for (int k = 0; k < 4; ++k) s.SetL(k, awkward[n++ % 8] / (i + 2));
      for (int k = 0; k < 3; ++k) s.SetOffset(k, awkward[n++ % 8] + i);
    }
    kit.GetStandard(3)->SetTouchstoneFile(s1p);
    kit.GetStandard(3)->SetUseDatabaseStd(true);
    ASSERT_TRUE(kit.GetStandard(3)->GetUseDatabaseStd());
    written = Numbers(kit);
    names = Names(kit);
  }
  TCalKitsModule module(folder);
  const TCalKit& kit = *module.GetKits().GetItem(10);
  const std::vector<double> read = Numbers(kit);
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], written[i]) << "value " << i;
    EXPECT_EQ(std::signbit(read[i]), std::signbit(written[i])) << "value " << i;
  }
  EXPECT_EQ(Names(kit), names);
  const TCalStd& thru = *kit.GetStandard(3);
  EXPECT_EQ(thru.GetTouchstoneFile(), s1p);
  EXPECT_TRUE(thru.GetUseDatabaseStd());
  EXPECT_EQ(thru.TouchstoneData.GetCount(), 2);  // read again from the named file
  for (int i = 0; i < 16; ++i) {
    if (i != 10) {
      EXPECT_TRUE(module.GetKits().GetItem(i)->IsUnchanged()) << i;
    }
  }
}

TEST_F(CalKitsFile, ToleranceRuleDecidesWhetherAFileIsWritten) {
  const struct {
    double z0;
    bool file;
  } cases[] = {{50.0005, false}, {49.9995, false}, {50.002, true}, {49.998, true}};
  for (const auto& c : cases) {
    const std::string folder = TestFolder();
    {
      TCalKitsModule module(folder);
      module.GetKits().GetItem(6)->GetStandard(2)->SetOffset(1, c.z0);
    }
    EXPECT_EQ(fs::exists(folder + "/CalKit07.dat"), c.file) << c.z0;
  }
}

// A kit file this run stores itself (a client's store, a save in the window) is this run's: an
// edit after it is written at the end, with no word of a file changed on disk.
TEST_F(CalKitsFile, AFileThisRunStoredIsWrittenAgainAtTheEnd) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit01.dat";
  {
    TCalKitsModule module(folder);
    module.GetKits().GetItem(0)->SetName("First");
  }
  ASSERT_TRUE(fs::exists(path));
  std::vector<std::string> said;
  {
    TCalKitsModule module(folder);
    module.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
    TCalKit& kit = *module.GetKits().GetItem(0);
    kit.SetName("Stored");
    kit.SaveToFile(path);
    kit.SetName("Edited after");
  }
  EXPECT_TRUE(said.empty()) << said.front();
  TCalKitsModule again(folder);
  EXPECT_EQ(again.GetKits().GetItem(0)->Name, "Edited after");
}

// A kit file written by hand, its sections in an order of its own, with comments, spellings and
// keys of the user's, and a name longer than the program's: the run changes one standard's
// coefficient and another's name. Each standard is followed by what it is (its section), not by
// its place: only those two lines change, every other byte stays.
TEST_F(CalKitsFile, RewriteKeepsEachEntryWithItsLines) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit01.dat";
  const std::string br = "\r\n";
  const auto section = [&](const std::string& name, const std::string& standard, const std::string& c0,
                           const std::string& extra) {
    std::string text = "[" + name + "]" + br + "Name=" + standard + br + "C0 = " + c0 + br;
    for (const char* key : {"C1", "C2", "C3", "L0", "L1", "L2", "L3", "OffsetDelay"}) text += std::string(key) + "=0" + br;
    return text + "OffsetZ0=50.0" + br + "OffsetLoss=0" + br + "UseDatabaseStd=0" + br + "TouchstoneFile=" + br + extra +
           br;
  };
  const auto kit = [&](const std::string& openC0, const std::string& thruName) {
    return "; kept by the lab" + br + "[CalKit]" + br + "Name=" + std::string(60, 'K') + br + br +
           section("Thru", thruName, "0", "Bench=3" + br) + "; the open of bench 3" + br +
           section("Open", "Open of ours", openC0, "") + section("Load", "Load", "0", "Owner=lab" + br) +
           section("Short", "Short", "0.0", "");
  };
  WriteBytes(path, kit("1e-15", "Thru"));
  {
    TCalKitsModule module(folder);
    TCalKit& k = *module.GetKits().GetItem(0);
    ASSERT_EQ(k.Name, std::string(60, 'K'));
    k.GetStandard(1)->SetC(0, 0.5);
    k.GetStandard(3)->Name = "Through";
  }
  EXPECT_EQ(ReadBytes(path), kit("0.5", "Through"));
}

// A kit file the run read, rewritten meanwhile by someone else with its size kept and its
// modification time set back (as a sync tool or a second copy may leave it), is theirs: the
// run's own edit of that kit is not written over it, and the run says so.
TEST_F(CalKitsFile, StampSeesEveryRewriteOfAKitFileTheRunRead) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit03.dat";
  {
    TCalKitsModule earlier(folder);
    earlier.GetKits().GetItem(2)->SetName("Hand kit A");
  }
  const std::string mine = ReadBytes(path);
  // The same file with the name's last letter changed, in the file's own encoding.
  std::string theirs = mine;
  const std::string a = EncodeUtf16LE("kit A", false);
  const size_t at = theirs.find(a);
  ASSERT_NE(at, std::string::npos);
  theirs.replace(at, a.size(), EncodeUtf16LE("kit B", false));
  ASSERT_EQ(mine.size(), theirs.size());
  std::vector<std::string> said;
  {
    TCalKitsModule module(folder);
    module.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
    ASSERT_EQ(module.GetKits().GetItem(2)->Name, "Hand kit A");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << theirs;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    module.GetKits().GetItem(2)->SetName("This run's edit");
  }
  EXPECT_TRUE(ReadBytes(path) == theirs) << "the rewrite of the file was written over";
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("changed on disk"), std::string::npos) << said[0];
}

TEST_F(CalKitsFile, DatabaseFlagFromAFileNeedsItsTouchstoneFile) {
  const std::string folder = TestFolder();
  const std::string s2p = folder + "/open.s2p";
  WriteBytes(s2p, "# MHz S RI R 50\n100 0.9 0 0 0 0 0 0 0\n200 0.8 0 0 0 0 0 0 0\n");
  WriteBytes(folder + "/CalKit01.dat",
             "[Short]\nUseDatabaseStd=1\nTouchstoneFile=" + folder + "/gone.s1p\n"
             "[Open]\nUseDatabaseStd=1\nTouchstoneFile=" + s2p + "\n"
             "[Load]\nUseDatabaseStd=0\nTouchstoneFile=" + s2p + "\n"
             "[Thru]\nUseDatabaseStd=1\nTouchstoneFile=\n");
  TCalKitsModule module(folder);
  const TCalKit& kit = *module.GetKits().GetItem(0);
  const TCalStd& shortStd = *kit.GetStandard(0);
  EXPECT_FALSE(shortStd.GetUseDatabaseStd());  // the file is gone: flag off, name kept
  EXPECT_EQ(shortStd.GetTouchstoneFile(), folder + "/gone.s1p");
  const TCalStd& open = *kit.GetStandard(1);
  EXPECT_TRUE(open.GetUseDatabaseStd());
  EXPECT_EQ(open.TouchstoneData.GetCount(), 2);
  EXPECT_EQ(kit.GetOpenGamma(150e6).Re, open.TouchstoneData.InterpolateAt(150).S11.Re);
  const TCalStd& load = *kit.GetStandard(2);
  EXPECT_FALSE(load.GetUseDatabaseStd());
  EXPECT_EQ(load.GetTouchstoneFile(), s2p);
  EXPECT_FALSE(kit.GetStandard(3)->GetUseDatabaseStd());
  // The standards with a file name count as changed and keep it over the next run.
  EXPECT_FALSE(kit.IsUnchanged());
}

// A standard that takes its Touchstone file, named by a kit whose file has gone: the standard
// takes its model and the read says which file it left out, in the kit and in the module's log;
// the file back in place is taken without a word.
class KitStandardMissingFileIsSaid : public KitTest {};

TEST_F(KitStandardMissingFileIsSaid, TheNoteNamesTheFileAndTheStandardTakesItsModel) {
  const std::string folder = TestFolder();
  const std::string s2p = folder + "/open.s2p";
  std::string text = "[CalKit]\r\nName=Mine\r\n";
  for (const char* section : {"Short", "Open", "Load", "Thru"}) {
    const bool open = std::string(section) == "Open";
    text += std::string("[") + section + "]\r\nUseDatabaseStd=" + (open ? "1" : "0") +
            "\r\nTouchstoneFile=" + (open ? s2p : "") + "\r\n";
  }
  WriteBytes(folder + "/mine.dat", text);
  WriteBytes(folder + "/CalKit01.dat", text);  // the module's own, which it writes back
  const auto writeNetwork = [&] { WriteBytes(s2p, "# MHz S RI R 50\n100 0.9 0 0 0 0 0 0 0\n200 0.8 0 0 0 0 0 0 0\n"); };

  LooseKit loose;
  ASSERT_TRUE(loose.kit.ReadFile(folder + "/mine.dat"));
  std::vector<TReason> notes = loose.kit.ReadNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].English.find(s2p), std::string::npos) << notes[0].English;
  EXPECT_FALSE(loose.kit.GetStandard(1)->GetUseDatabaseStd());

  std::vector<std::string> log;
  {
    TCalKitsModule module(folder);
    module.Log = [&](const std::string& m) { log.push_back(m); };
    module.LoadKitFiles();
  }
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(s2p), std::string::npos) << log[0];

  writeNetwork();
  ASSERT_TRUE(loose.kit.ReadFile(folder + "/mine.dat"));
  EXPECT_TRUE(loose.kit.ReadNotes().empty());
  EXPECT_TRUE(loose.kit.GetStandard(1)->GetUseDatabaseStd());
}

// ---------------------------------------------------------------------------------------------
// Reading: keys, numbers, encodings

TEST_F(CalKitsFile, MissingOrUnreadableKeysKeepTheCurrentValues) {
  const std::string folder = TestFolder();
  WriteBytes(folder + "/CalKit05.dat",
             "[calkit]\n"
             "Nome=not a key\n"
             "[OPEN]\n"
             "Name=Open X\n"
             "C0=nan\nC1=inf\nC2=-inf\nC3=garbage\n"
             "L0=\nL1=1.2.3\nL2=0x10\nL3=1e999\n"
             "OffsetDelay=5.0368E-11\n"  // the old form
             "OffsetZ0=49,5\n"           // a decimal comma
             "UseDatabaseStd=maybe\n"
             // Every standard's section ends with the same key, as in a whole file.
             "[Short]\nUseDatabaseStd=0\n[Load]\nUseDatabaseStd=0\n[Thru]\nUseDatabaseStd=0\n");
  TCalKitsModule module(folder);
  const TCalKit& kit = *module.GetKits().GetItem(4);
  EXPECT_EQ(kit.Name, "QN4.2 Type-N -F-");
  const TCalStd& open = *kit.GetStandard(1);
  EXPECT_EQ(open.Name, "Open X");
  const TCalStdValues& v = open.GetValues();
  const TCalStdValues& d = open.GetDefaults();
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v.C[k], d.C[k]) << "C" << k;
    EXPECT_EQ(v.L[k], d.L[k]) << "L" << k;
  }
  EXPECT_EQ(v.OffsetDelay, 5.0368e-11);
  EXPECT_EQ(v.OffsetZ0, 49.5);
  EXPECT_EQ(v.OffsetLoss, 7e8);  // missing in "Open": the Open's own loss stays
  EXPECT_FALSE(open.GetUseDatabaseStd());
  EXPECT_TRUE(kit.GetStandard(0)->IsUnchanged());  // no value: as built
}

TEST_F(CalKitsFile, EveryEncodingReadsTheSameNames) {
  const std::string others = "[Open]\r\nOffsetZ0=75\r\n[Load]\r\nOffsetZ0=75\r\n[Thru]\r\nOffsetZ0=75\r\n";
  const std::string text = "[CalKit]\r\nName=Набор\r\n[Short]\r\nName=Кз\r\nOffsetZ0=75\r\n" + others;
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"UTF-16LE", EncodeUtf16LE(text, true)},
      {"UTF-16BE", Utf16BE(text)},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + text},
      {"UTF-8", text},
      {"Windows-1251", "[CalKit]\r\nName=\xCD\xE0\xE1\xEE\xF0\r\n[Short]\r\nName=\xCA\xE7\r\nOffsetZ0=75\r\n" + others},
  };
  for (const auto& f : files) {
    const std::string folder = TestFolder();
    WriteBytes(folder + "/kit.dat", f.bytes);
    LooseKit loose;
    EXPECT_TRUE(loose.kit.ReadFile(folder + "/kit.dat")) << f.what;
    EXPECT_EQ(loose.kit.Name, "Набор") << f.what;
    EXPECT_EQ(loose.kit.GetStandard(0)->Name, "Кз") << f.what;
    EXPECT_EQ(loose.kit.GetStandard(0)->GetOffsetZ0(), 75) << f.what;
  }
}

// A file cut short anywhere, also inside a character, is refused and the kit keeps what it
// held: never a mix of the file and the kit before it.
TEST_F(CalKitsFile, CutFileIsRefusedAndTheKitKept) {
  const std::string folder = TestFolder();
  LooseKit source;
  source.kit.SetName("Cut кит");
  for (int i = 0; i < 4; ++i) {
    source.kit.GetStandard(i)->SetOffset(2, 1.2345678901234567e9 + i);
    source.kit.GetStandard(i)->SetOffset(0, -4.4444444444444444e-11 * (i + 1));
    source.kit.GetStandard(i)->SetC(1, 3.3e-26 * (i + 1));
  }
  for (const bool utf16 : {true, false}) {
    source.kit.WriteFile(folder + "/full.dat", utf16);
    const std::string full = ReadBytes(folder + "/full.dat");
    const LooseKit pristine;
    for (size_t cut = 1; cut < full.size(); ++cut) {
      WriteScratch(folder + "/cut.dat", full.substr(0, cut));
      LooseKit loose;
      bool taken = false;
      try {
        taken = loose.kit.ReadFile(folder + "/cut.dat");
      } catch (const EAbort& e) {
        ASSERT_NE(std::string(e.what()).find("cut.dat"), std::string::npos) << e.what();
      }
      // Only the blank line that ends the file may go.
      const LooseKit& expected = taken ? source : pristine;
      ASSERT_EQ(Numbers(loose.kit), Numbers(expected.kit)) << "cut " << cut << (utf16 ? " UTF-16" : " UTF-8");
      ASSERT_EQ(Names(loose.kit), Names(expected.kit)) << "cut " << cut << (utf16 ? " UTF-16" : " UTF-8");
    }
  }
}

TEST_F(CalKitsFile, OversizedFilesAndValuesChangeNothing) {
  const std::string folder = TestFolder();
  std::string big = "[CalKit]\r\nName=Big\r\n[Short]\r\nOffsetZ0=10\r\n;";
  big.resize(TCalKit::MaxFileBytes + 1, 'x');
  WriteBytes(folder + "/CalKit02.dat", big);
  std::string longName = "[CalKit]\nName=" + std::string(100000, 'n') + "\n[Short]\nOffsetZ0=50\n[Open]\nName=" +
                         std::string(5000, 'o') + "\nTouchstoneFile=" + std::string(5000, 'p') +
                         "\nOffsetZ0=60\n[Load]\nOffsetZ0=50\n[Thru]\nOffsetZ0=50\n";
  WriteBytes(folder + "/CalKit03.dat", longName);

  TCalKitsModule module(folder);
  // What the start-up reading had to say.
  const std::vector<TReason> notes = module.TakeNotes();
  const TCalKit& second = *module.GetKits().GetItem(1);
  EXPECT_EQ(second.Name, "Not defined 75 Ohm");
  EXPECT_EQ(second.GetStandard(0)->GetOffsetZ0(), 75);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].English.find("CalKit02.dat"), std::string::npos) << notes[0].English;
  EXPECT_NE(notes[0].English.find("larger than 1 MB"), std::string::npos) << notes[0].English;
  // Set aside whole, out of the way of the kit's next save: the note does not say that nothing
  // was changed, and says where the file went.
  for (const TReason& note : notes) {
    EXPECT_EQ(note.English.find("nothing was changed"), std::string::npos) << note.English;
    EXPECT_NE(note.English.find("The file is set aside as "), std::string::npos) << note.English;
  }
  EXPECT_FALSE(fs::exists(folder + "/CalKit02.dat"));
  EXPECT_EQ(ReadBytes(folder + "/CalKit02.dat.bad"), big);

  // Texts longer than any the program writes refuse the whole file: the kit stays as built.
  EXPECT_NE(notes[1].English.find("CalKit03.dat"), std::string::npos) << notes[1].English;
  EXPECT_NE(notes[1].English.find("longer than 4096 bytes"), std::string::npos) << notes[1].English;
  EXPECT_EQ(ReadBytes(folder + "/CalKit03.dat.bad"), longName);
  const TCalKit& third = *module.GetKits().GetItem(2);
  EXPECT_EQ(third.Name, "07RX22B-310 -F-");
  EXPECT_EQ(third.GetStandard(1)->Name, "Open -F-");
  EXPECT_EQ(third.GetStandard(1)->GetTouchstoneFile(), "");
  EXPECT_EQ(third.GetStandard(1)->GetOffsetZ0(), 50);

  // Loaded into a kit whose standard takes a file of its own, a file naming another by more
  // than 4,096 bytes is refused: the kit keeps nothing of it and says so, rather than going
  // on with the file of the kit it replaced.
  {
    const std::string network = folder + "/own.s1p";
    WriteBytes(network, "# MHz S RI R 50\n1 0.5 0.25\n50000 0.25 -0.5\n");
    TCalKit& fourth = *module.GetKits().GetItem(3);
    TCalStd& open = *fourth.GetStandard(1);
    open.SetTouchstoneFile(network);
    open.SetUseDatabaseStd(true);
    ASSERT_TRUE(open.GetUseDatabaseStd());
    const std::string named = "[CalKit]\nName=Other\n[Short]\nOffsetZ0=50\n[Open]\nUseDatabaseStd=1\nTouchstoneFile=" +
                              std::string(4097, 'p') + "\nOffsetZ0=60\n[Load]\nOffsetZ0=50\n[Thru]\nOffsetZ0=50\n";
    WriteBytes(folder + "/named.dat", named);
    try {
      fourth.LoadFromFile(folder + "/named.dat");
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find("named.dat"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("TouchstoneFile"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fourth.Name, "07RX22B-310 -M-");
    EXPECT_EQ(open.GetTouchstoneFile(), network);
    EXPECT_EQ(open.GetOffsetZ0(), 50);
  }

  TCalKit& kit = *module.GetKits().GetItem(1);
  ChangeRecorder events(module);
  EXPECT_THROW(kit.LoadFromFile(folder + "/CalKit02.dat.bad"), EAbort);
  EXPECT_EQ(kit.Name, "Not defined 75 Ohm");
  EXPECT_TRUE(events.Senders.empty());
}

TEST_F(CalKitsFile, RandomBytesNeverBreakAKit) {
  const std::string folder = TestFolder();
  std::mt19937 rng(20240611);
  const std::vector<std::string> pieces = {
      "[CalKit]", "[Short]", "[Open]", "[Load]", "[Thru]", "Name=", "C0=", "C3=", "L2=", "OffsetDelay=",
      "OffsetZ0=", "OffsetLoss=", "UseDatabaseStd=", "TouchstoneFile=", "1e-11", "-0", "0", "1e308", "-1e308",
      "nan", "inf", "5.0E-11", ",", ".", "=", "[", "]", "\r\n", "\n", "\r", std::string("\0", 1), "\xFF\xFE",
      "\xFE\xFF", "\xEF\xBB\xBF", "\xD0", "\xCA\xE8", "  "};
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int parts = static_cast<int>(rng() % 60);
    for (int p = 0; p < parts; ++p) {
      if (rng() % 3 == 0) {
        const int n = static_cast<int>(rng() % 8);
        for (int b = 0; b < n; ++b) bytes.push_back(static_cast<char>(rng() & 0xFF));
      } else {
        bytes += pieces[rng() % pieces.size()];
      }
    }
    WriteScratch(folder + "/random.dat", bytes);
    LooseKit loose;
    const LooseKit pristine;
    try {
      loose.kit.ReadFile(folder + "/random.dat");
    } catch (const EAbort&) {
      // Refused: the kit as it was.
      ASSERT_EQ(Numbers(loose.kit), Numbers(pristine.kit)) << "round " << round;
    }
    for (double v : Numbers(loose.kit)) ASSERT_TRUE(std::isfinite(v)) << "round " << round;
    for (double f : {85e6, 1e9, 14e9}) {
      const TComplex values[] = {loose.kit.GetShortGamma(f), loose.kit.GetOpenGamma(f), loose.kit.GetLoadGamma(f),
                                 loose.kit.GetThruS21(f)};
      for (const TComplex& z : values) {
        ASSERT_TRUE(std::isfinite(z.Re) && std::isfinite(z.Im)) << "round " << round << " f " << f;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The user's kit files and failed writes

TEST_F(CalKitsFile, UserFilesGoToTheKitFolderAsUtf8) {
  TCalKitsModule module(TestFolder());
  TCalKit& kit = *module.GetKits().GetItem(7);
  kit.SetName("Мой набор");
  kit.GetStandard(1)->SetOffset(2, 9e8);
  kit.SaveToFile("mine");
  const std::string path = (testenv::Root() / "home" / "CalKit" / "mine.dat").string();
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(IsValidUtf8(bytes));
  EXPECT_NE(bytes.find("Name=Мой набор\r\n"), std::string::npos);

  TCalKit& other = *module.GetKits().GetItem(15);
  ChangeRecorder events(module);
  other.LoadFromFile("mine.dat");
  EXPECT_EQ(other.Name, "Мой набор");
  EXPECT_EQ(other.GetStandard(1)->GetOffsetLoss(), 9e8);
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&other});

  events.Senders.clear();
  other.LoadFromFile("no such kit");  // missing: nothing, no event
  EXPECT_TRUE(events.Senders.empty());
  EXPECT_THROW(other.LoadFromFile(TestFolder("dir")), EAbort);  // a folder is no kit file
  fs::remove(path);

  const std::string kitFolder = (testenv::Root() / "home" / "CalKit").string();
  const struct {
    const char* given;
    std::string path;
  } names[] = {
      {"mine", kitFolder + "/mine.dat"},
      {"mine.kit", kitFolder + "/mine.kit"},
      {"C:\\Kits\\mine", kitFolder + "/mine.dat"},
      {"/elsewhere/mine", "/elsewhere/mine.dat"},
      {"/elsewhere.d/mine", "/elsewhere.d/mine.dat"},
      {"rel/mine.dat", "rel/mine.dat"},
  };
  for (const auto& n : names) EXPECT_EQ(TCalKit::ResolveUserPath(n.given), n.path) << n.given;
}

// The write fails when the file may not grow past a few bytes, so the old file must survive.
TEST_F(CalKitsFile, FailedWriteKeepsTheOldFile) {
  const std::string folder = TestFolder();
  // Whole kit files, which the module reads.
  const std::string old = "[CalKit]\nName=Old\n[Short]\nName=S\n[Open]\nName=O\n[Load]\nName=L\n[Thru]\nName=T\n";
  WriteBytes(folder + "/CalKit04.dat", old);
  WriteBytes(folder + "/CalKit05.dat", old);
  WriteBytes(folder + "/user.dat", old);
  fs::create_directories(folder + "/CalKit06.dat");  // a folder in a kit file's place

  std::vector<std::string> log;
  TCalKitsModule module(folder);
  TCalKits& kits = module.GetKits();
  kits.GetItem(3)->SetName("New");
  kits.GetItem(4)->Restore();  // the built-in kit again: its file is written with it
  kits.GetItem(5)->SetName("Six");
  kits.GetItem(6)->SetName("Seven");
  module.Log = [&](const std::string& m) { log.push_back(m); };

  std::string message;
  bool saved = true;
  {
    testenv::FileSizeLimit full(64);
    ASSERT_TRUE(full.ok());
    try {
      kits.GetItem(3)->SaveToFile(folder + "/user.dat");
    } catch (const EAbort& e) {
      message = e.what();
    }
    saved = module.SaveKitFiles();
  }

  EXPECT_NE(message.find("user.dat"), std::string::npos) << message;
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBytes(folder + "/user.dat"), old);
  EXPECT_EQ(ReadBytes(folder + "/CalKit04.dat"), old);
  EXPECT_EQ(ReadBytes(folder + "/CalKit05.dat"), old);
  EXPECT_TRUE(fs::is_directory(folder + "/CalKit06.dat"));
  EXPECT_FALSE(fs::exists(folder + "/CalKit07.dat"));
  ASSERT_EQ(log.size(), 4u);  // kits 4 to 7, each on its own
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_NE(log[i].find("CalKit0" + std::to_string(i + 4) + ".dat"), std::string::npos) << log[i];
  }
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    EXPECT_FALSE(platform::AtomicFile::isTemporaryName(e.path().filename().string())) << e.path();
  }

  // With room again, the same save goes through.
  log.clear();
  fs::remove(folder + "/CalKit06.dat");
  EXPECT_TRUE(module.SaveKitFiles());
  EXPECT_TRUE(log.empty());
  EXPECT_NE(DecodeTextFile(ReadBytes(folder + "/CalKit04.dat")).find("Name=New"), std::string::npos);
  EXPECT_NE(DecodeTextFile(ReadBytes(folder + "/CalKit06.dat")).find("Name=Six"), std::string::npos);
  // Written once, a kit is saved again only when it changes again.
  EXPECT_TRUE(module.SaveKitFiles());
  EXPECT_TRUE(log.empty());
  module.Log = nullptr;
}

}  // namespace

namespace {

class CalKitsHandValues : public KitTest {};

// A hand-written kit may give a value with words of the user's after it ("45e-15 ; from the
// data sheet"), which the reader does not take as a number: the standard goes on with another
// value. That is said at the read, and the line is the user's: a change to another standard of
// the kit leaves it byte for byte, as every line of a standard the run did not touch.
TEST_F(CalKitsHandValues, AValueTheReaderDoesNotTakeIsSaidAndKeptThroughAChangeElsewhere) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit01.dat";
  const std::string br = "\r\n";
  const std::string handLine = "C0=45e-15 ; from the data sheet";
  const auto section = [&](const std::string& name, const std::string& c0Line, const std::string& l0) {
    std::string text = "[" + name + "]" + br + "Name=" + name + br + c0Line + br;
    for (const char* key : {"C1", "C2", "C3"}) text += std::string(key) + "=0" + br;
    text += "L0=" + l0 + br;
    for (const char* key : {"L1", "L2", "L3", "OffsetDelay"}) text += std::string(key) + "=0" + br;
    return text + "OffsetZ0=50" + br + "OffsetLoss=0" + br + "UseDatabaseStd=0" + br + "TouchstoneFile=" + br + br;
  };
  const auto kit = [&](const std::string& shortL0) {
    return "[CalKit]" + br + "Name=Bench" + br + br + section("Short", "C0=0", shortL0) + section("Open", handLine, "0") +
           section("Load", "C0=0", "0") + section("Thru", "C0=0", "0");
  };
  WriteBytes(path, kit("0"));
  {
    TCalKitsModule module(folder);
    std::vector<std::string> said;
    for (const TReason& note : module.TakeNotes()) said.push_back(note.English);
    const bool named = std::any_of(said.begin(), said.end(), [](const std::string& s) { return s.find("C0") != std::string::npos; });
    EXPECT_TRUE(named) << "the read said nothing of the value it did not take (C0 of the open is "
                       << module.GetKits().GetItem(0)->GetStandard(1)->GetValues().C[0] << ")";
    module.GetKits().GetItem(0)->GetStandard(0)->SetL(0, 2e-12);
  }
  const std::string written = ReadBytes(path);
  EXPECT_NE(written.find(br + handLine + br), std::string::npos) << "the open's own line is gone:\n" << written;
}

}  // namespace

namespace {

class CalKitsOlderLayout : public KitTest {};

// A kit file written by hand in the layout of an earlier version, without the keys for a
// standard's data file, a comment of the user's above each standard: the run changes one
// standard. Every other standard is one the user did not touch: its lines, and the comment above
// it, stay together byte for byte; keys the older layout lacks go to the changed standard alone
// (or nowhere), never between a comment and the standard it stands above.
TEST_F(CalKitsOlderLayout, AChangeToOneStandardLeavesTheOthersAndTheirCommentsAsWritten) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit01.dat";
  const std::string br = "\r\n";
  const auto section = [&](const std::string& name, const std::string& l0) {
    std::string text = "; the " + name + " of bench 3" + br + "[" + name + "]" + br + "Name=" + name + br;
    for (const char* key : {"C0", "C1", "C2", "C3"}) text += std::string(key) + "=0" + br;
    text += "L0=" + l0 + br;
    for (const char* key : {"L1", "L2", "L3", "OffsetDelay"}) text += std::string(key) + "=0" + br;
    return text + "OffsetZ0=50" + br + "OffsetLoss=0" + br + br;
  };
  const std::string untouched = section("Open", "0") + section("Load", "0") + section("Thru", "0");
  WriteBytes(path, "[CalKit]" + br + "Name=Bench" + br + br + section("Short", "0") + untouched);
  {
    TCalKitsModule module(folder);
    const std::vector<TReason> notes = module.TakeNotes();
    ASSERT_TRUE(notes.empty()) << notes.front().English;
    module.GetKits().GetItem(0)->GetStandard(0)->SetL(0, 2e-12);
  }
  const std::string written = ReadBytes(path);
  for (const char* name : {"Open", "Load", "Thru"}) {
    const std::string block = section(name, "0");
    EXPECT_NE(written.find(block), std::string::npos) << name << " is not as written:\n" << written;
  }
  TCalKitsModule again(folder);
  EXPECT_EQ(again.GetKits().GetItem(0)->GetStandard(0)->GetValues().L[0], 2e-12);
}

}  // namespace

namespace {

class CalKitsMarkedLatin1 : public KitTest {};

// A kit file in UTF-8 with its mark, as the program writes a kit a client stores, to which the
// user added a comment in Latin-1 (its u with diaeresis one byte): the reader takes the file as
// UTF-8, that byte as U+FFFD. A Cyrillic kit name set in the run reads back as set after the end
// and a new start, or the change is refused and said; never a name of U+FFFD.
TEST_F(CalKitsMarkedLatin1, ANameSetInARunReadsBackAsSetOrIsSaid) {
  const std::string folder = TestFolder();
  const std::string path = folder + "/CalKit01.dat";
  const std::string br = "\r\n";
  std::string text = "\xEF\xBB\xBF; gepr\xFC" "ft 2024" + br + "[CalKit]" + br + "Name=Bench" + br + br;
  for (const char* name : {"Short", "Open", "Load", "Thru"}) {
    text += std::string("[") + name + "]" + br + "Name=" + name + br;
    for (const char* key : {"C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3", "OffsetDelay", "OffsetLoss"})
      text += std::string(key) + "=0" + br;
    text += "OffsetZ0=50" + br + "UseDatabaseStd=0" + br + "TouchstoneFile=" + br + br;
  }
  WriteBytes(path, text);
  const std::string name = "\xD0\x9D\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x80";  // a Cyrillic word, in UTF-8
  std::vector<std::string> said;
  {
    TCalKitsModule module(folder);
    module.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
    ASSERT_EQ(module.GetKits().GetItem(0)->Name, "Bench");
    module.GetKits().GetItem(0)->SetName(name);
  }
  TCalKitsModule again(folder);
  const std::string back = again.GetKits().GetItem(0)->Name;
  if (said.empty()) {
    EXPECT_EQ(back, name) << "the name reads back as another; the file:\n" << ReadBytes(path);
  } else {
    EXPECT_EQ(back, "Bench") << said.front();
  }
}

}  // namespace

namespace {

class CalKitsHandFlag : public KitTest {};

// A hand-written kit may switch a standard to its Touchstone file with a word ("yes", "on",
// "true") where the program writes 1: the reader takes no number there, and the standard goes
// on with its model, the file named beside it left out. That is said at the read, as a value
// that is no number is.
TEST_F(CalKitsHandFlag, AFlagTheReaderDoesNotTakeIsSaid) {
  const std::string folder = TestFolder();
  const std::string s2p = folder + "/open.s2p";
  WriteBytes(s2p, "# MHz S RI R 50\n100 0.9 0 0 0 0 0 0 0\n200 0.8 0 0 0 0 0 0 0\n");
  for (const std::string word : {"yes", "on", "true"}) {
    SCOPED_TRACE(word);
    std::string text = "[CalKit]\r\nName=Mine\r\n";
    for (const char* section : {"Short", "Open", "Load", "Thru"}) {
      const bool open = std::string(section) == "Open";
      text += std::string("[") + section + "]\r\nUseDatabaseStd=" + (open ? word : "0") +
              "\r\nTouchstoneFile=" + (open ? s2p : "") + "\r\n";
    }
    WriteBytes(folder + "/mine.dat", text);
    LooseKit loose;
    ASSERT_TRUE(loose.kit.ReadFile(folder + "/mine.dat"));
    if (loose.kit.GetStandard(1)->GetUseDatabaseStd()) continue;  // taken as written
    const std::vector<TReason> notes = loose.kit.ReadNotes();
    const bool named = std::any_of(notes.begin(), notes.end(), [](const TReason& n) {
      return n.English.find("UseDatabaseStd") != std::string::npos;
    });
    EXPECT_TRUE(named) << "the open goes on with its model, its file left out, without a word";
  }
}

}  // namespace
