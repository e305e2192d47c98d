// The calibration-kit module: the built-in kits, selection and the reference impedance, the
// standards' setters and flags, the temporary kit, index checks, and the "unchanged" rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "calibration/CalKitsModule.h"
#include "calibration/KitTestSupport.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

namespace {

using kittest::ChangeRecorder;
using kittest::KitTest;
using kittest::TestFolder;

// Adds nothing of its own. Every test below builds its own module on TestFolder(), so no kit,
// selection or event handler carries over from one test to the next.
class CalKits : public KitTest {};

// Collects names in index order, from 0 up to GetStandardCount(). Comparing with the lists below
// therefore checks the count and the order as well as the names. A temporary kit, for example,
// yields six names.
std::vector<std::string> StandardNames(const TCalKit& kit) {
  std::vector<std::string> names;
  for (int i = 0; i < kit.GetStandardCount(); ++i) names.push_back(kit.GetStandard(i)->Name);
  return names;
}

// Only Short and Open carry the -F-/-M- suffix. Load and Thru keep plain names in every list. The
// table below binds these vectors by reference, so they must outlive it, which namespace scope
// guarantees.
const std::vector<std::string> kPlain{"Short", "Open", "Load", "Thru"};
const std::vector<std::string> kFemale{"Short -F-", "Open -F-", "Load", "Thru"};
const std::vector<std::string> kMale{"Short -M-", "Open -M-", "Load", "Thru"};

// ---------------------------------------------------------------------------------------------
// Built-in kits

TEST_F(CalKits, BuiltInKitsInOrder) {
  // The whole built-in list is in place as soon as the constructor returns. Nothing is selected or
  // read in between.
  TCalKitsModule module(TestFolder());
  // The last two entries share the name "Empty". The service-mode test shows that only the
  // fifteenth of them is replaced.
  const struct {
    const char* name;
    const std::vector<std::string>& standards;
  } expected[] = {
      {"Not defined 50 Ohm", kPlain}, {"Not defined 75 Ohm", kPlain}, {"07RX22B-310 -F-", kFemale},
      {"07RX22B-310 -M-", kMale},     {"QN4.2 Type-N -F-", kFemale},  {"QN4.2 Type-N -M-", kMale},
      {"Agilent 85032B -F-", kFemale}, {"Agilent 85032B -M-", kMale}, {"Agilent 85036B -F-", kFemale},
      {"Agilent 85036B -M-", kMale},  {"Agilent 85032F -F-", kFemale}, {"Agilent 85032F -M-", kMale},
      {"Q713 -F-", kMale},            {"Q714 -M-", kMale},            {"Empty", kPlain},
      {"Empty", kPlain},
  };
  TCalKits& kits = module.GetKits();
  // This is an ASSERT and not an EXPECT because the loop indexes sixteen items. With fewer,
  // GetItem would throw EAbort, as the index test shows.
  ASSERT_EQ(kits.GetCount(), 16);
  for (int i = 0; i < 16; ++i) {
    // Positions are reported one-based, matching the file numbering seen in KitFilePath: CalKit01
    // to CalKit16.
    SCOPED_TRACE("position " + std::to_string(i + 1));
    const TCalKit& kit = *kits.GetItem(i);
    EXPECT_EQ(kit.Name, expected[i].name);
    // On a fresh module the current name equals the built-in name. This equality is part of what
    // IsUnchanged compares.
    EXPECT_EQ(kit.GetDefaultName(), expected[i].name);
    EXPECT_EQ(StandardNames(kit), expected[i].standards);
    EXPECT_TRUE(kit.IsUnchanged());
  }
  // The defaults are kit 0, 50 ohm, and no seventeenth kit.
  EXPECT_EQ(kits.GetSelectedIndex(), 0);
  EXPECT_EQ(module.GetReferenceImpedance(), 50.0);
  EXPECT_FALSE(kits.GetHasTemporaryKit());
}

// The run mode is set before the module is constructed, because the built-in list is built by the
// constructor.
TEST_F(CalKits, ServiceModeBuildsTypeIIIAtPosition15) {
  // Reached only through the mode text, not through a module setter.
  SetRunModeFromText("EnableService");
  TCalKitsModule module(TestFolder());
  const TCalKit& kit = *module.GetKits().GetItem(14);
  EXPECT_EQ(kit.Name, "Type III -M-");
  EXPECT_EQ(StandardNames(kit), kMale);
  const TCalStd& open = *kit.GetStandard(1);
  // Exact equality on doubles: the stored values must be these literals unchanged, not results of
  // unit conversion.
  EXPECT_EQ(open.GetOffsetDelay(), -8.3e-14);
  EXPECT_EQ(open.GetOffsetLoss(), 7e8);
  EXPECT_EQ(open.GetC(0), 6.214e-14);
  EXPECT_EQ(open.GetC(3), 7.6e-46);
  EXPECT_EQ(kit.GetStandard(0)->GetOffsetLoss(), 2.1002e9);
  EXPECT_EQ(kit.GetStandard(3)->GetOffsetLoss(), 7e8);
  // The sixteenth position is untouched by service mode.
  EXPECT_EQ(module.GetKits().GetItem(15)->Name, "Empty");
}

TEST_F(CalKits, OnlyTheMarkedNamesAreTranslated) {
  // The expected names below show that this translation wraps what it translates in angle
  // brackets. That makes visible which names were passed through it.
  kittest::MarkingTranslation lang;
  TScopedServices services;
  // LangModule is assigned before the module is built, so names are translated while the kits are
  // created.
  services->LangModule = &lang;
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  EXPECT_EQ(kits.GetItem(0)->Name, "<Not defined 50 Ohm>");
  EXPECT_EQ(kits.GetItem(1)->Name, "<Not defined 75 Ohm>");
  EXPECT_EQ(kits.GetItem(2)->Name, "07RX22B-310 -F-");
  EXPECT_EQ(kits.GetItem(14)->Name, "<Empty>");
  EXPECT_EQ(kits.GetItem(15)->Name, "<Empty>");
  // The translated name is the kit's built-in name, and standard names stay English.
  EXPECT_TRUE(kits.GetItem(0)->IsUnchanged());
  EXPECT_EQ(StandardNames(*kits.GetItem(0)), kPlain);
}

TEST_F(CalKits, FreshInstallationCreatesTheFolderAndWritesNothing) {
  // This is the folder the default constructor uses. Removing it first proves that the constructor
  // creates it.
  const std::filesystem::path folder = testenv::Root() / "home" / "CalKit";
  std::filesystem::remove_all(folder);
  {
    // The inner block destroys the module before the emptiness check. Neither construction nor
    // destruction may write a kit file.
    TCalKitsModule module;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(module.GetKits().GetCount(), 16);
    // The index is zero-based and the file number is one-based, padded to two digits: 0 gives
    // CalKit01.dat and 15 gives CalKit16.dat.
    EXPECT_EQ(module.KitFilePath(0), folder.string() + "/CalKit01.dat");
    EXPECT_EQ(module.KitFilePath(15), folder.string() + "/CalKit16.dat");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// ---------------------------------------------------------------------------------------------
// Selection and reference impedance

TEST_F(CalKits, SelectingThe75OhmKitFiresModuleThenListEvent) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  // Records the sender of each change event, in the order fired.
  ChangeRecorder events(module);

  kits.SelectKit(1);
  EXPECT_EQ(kits.GetSelectedIndex(), 1);
  EXPECT_EQ(kits.GetSelected(), kits.GetItem(1));
  EXPECT_EQ(module.GetReferenceImpedance(), 75.0);
  // The module fires first, because the impedance moved from 50 to 75. The list fires after it.
  EXPECT_EQ(events.Senders, (std::vector<TFObject*>{&module, &kits}));

  events.Senders.clear();
  // Reselecting the same kit still fires the list. The module stays silent because 75 equals 75.
  kits.SelectKit(1);
  EXPECT_EQ(events.Senders, (std::vector<TFObject*>{&kits}));

  events.Senders.clear();
  // Indices outside 0..15 are ignored without an exception or an event, unlike GetItem, which
  // throws.
  kits.SelectKit(-1);
  kits.SelectKit(16);
  EXPECT_TRUE(events.Senders.empty());
  EXPECT_EQ(kits.GetSelectedIndex(), 1);
}

TEST_F(CalKits, SelectingAKitTakesTheImpedanceOfItsLoad) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  for (int i = 0; i < kits.GetCount(); ++i) {
    kits.SelectKit(i);
    // The 75-ohm kits are at indices 1, 8 and 9; every other built-in Load is 50 ohm.
    const double expected = (i == 1 || i == 8 || i == 9) ? 75.0 : 50.0;
    EXPECT_EQ(module.GetReferenceImpedance(), expected) << "position " << i + 1;
  }
  // A Load edited beyond the range is limited like any other value.
  kits.GetItem(3)->GetStandard(2)->SetOffset(1, 300);
  kits.SelectKit(3);
  EXPECT_EQ(module.GetReferenceImpedance(), 250.0);
}

// The selected kit's Load stands for the reference impedance however it changes: an edit, a kit
// file read into the kit, a reset. A Load of another kit, or another standard of the selected
// one, leaves a reference the user set alone.
TEST_F(CalKits, SelectedKitLoadEditMovesReferenceImpedance) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  int followed = 0;
  // Counts only the reference changes that follow the Load. The direct SetReferenceImpedance call
  // below is made before the counter is zeroed again.
  module.OnReferenceImpedanceChange = [&] { ++followed; };
  kits.SelectKit(2);
  ASSERT_EQ(module.GetReferenceImpedance(), 50.0);
  followed = 0;
  TCalStd& load = *kits.GetItem(2)->GetStandard(2);

  // Editing the selected kit's Load Z0 moves the reference from 50 to 75 and calls the handler
  // once.
  load.SetOffset(1, 75);  // as the kit editor and the kit nodes set it
  EXPECT_EQ(module.GetReferenceImpedance(), 75.0);
  EXPECT_EQ(followed, 1);

  // Once the user has set 60, none of the edits that follow may override it.
  module.SetReferenceImpedance(60);
  followed = 0;
  kits.GetItem(2)->GetStandard(0)->SetOffset(0, 2e-12);
  kits.GetItem(2)->GetStandard(1)->SetOffset(1, 40);
  load.SetOffset(2, 1e9);
  // Setting 75 again is not a change of the Load, so the reference stays at 60. It is a change of
  // the Load that is followed, not a difference between the Load and the reference.
  load.SetOffset(1, 75);  // the same impedance again
  // Kit 5 is not selected, so its Load is ignored.
  kits.GetItem(5)->GetStandard(2)->SetOffset(1, 30);
  EXPECT_EQ(module.GetReferenceImpedance(), 60.0);
  EXPECT_EQ(followed, 0);

  // A kit file holding another Load, read into the selected kit.
  const std::string file = TestFolder() + "/load-93.dat";
  // Kit 6 serves only to produce a kit file whose Load is 93 ohm.
  kits.GetItem(6)->GetStandard(2)->SetOffset(1, 93);
  kits.GetItem(6)->SaveToFile(file);
  // Reading a file into the selected kit fires no setter, yet the reference still follows the
  // loaded Load.
  kits.GetItem(2)->LoadFromFile(file);
  EXPECT_EQ(module.GetReferenceImpedance(), 93.0);

  // The reset brings back the built-in Load, and the reference with it.
  module.ResetSelectedKit();
  EXPECT_EQ(module.GetReferenceImpedance(), 50.0);
  // Two follow-ups since the counter was zeroed: the file read (93) and the reset (back to 50).
  EXPECT_EQ(followed, 2);
  // Cleared because the handler captures followed by reference. That local is declared after the
  // module and is therefore destroyed before it.
  module.OnReferenceImpedanceChange = nullptr;
}

TEST_F(CalKits, ReferenceImpedanceComparesBeforeItLimits) {
  TCalKitsModule module(TestFolder());
  ChangeRecorder events(module);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double set;
    double stored;
    bool fires;
  } steps[] = {
      {1000, 250, true},  // stored limited
      {1000, 250, true},  // 1000 still differs from the stored 250
      {250, 250, false},
      {1, 5, true},
      {5, 5, false},
      {5 * (1 + 1e-13), 5, false},  // equal within the relative tolerance
      {75, 75, true},
      {nan, 75, false},
      {inf, 75, false},
      {-inf, 75, false},
  };
  for (const auto& s : steps) {
    events.Senders.clear();
    module.SetReferenceImpedance(s.set);
    EXPECT_EQ(module.GetReferenceImpedance(), s.stored) << "set " << s.set;
    // Only the module fires here. The kit list is not involved in a direct impedance change.
    EXPECT_EQ(events.Senders, s.fires ? std::vector<TFObject*>{&module} : std::vector<TFObject*>{}) << "set " << s.set;
  }
}

// ---------------------------------------------------------------------------------------------
// Standards

TEST_F(CalKits, SettersStoreAnyFiniteValueAndFireWithTheStandard) {
  TCalKitsModule module(TestFolder());
  TCalStd& open = *module.GetKits().GetItem(3)->GetStandard(1);
  ChangeRecorder events(module);

  // C and L take indices 0..3. Offset index 0 is delay, 1 is Z0 and 2 is loss, as the getters
  // below confirm.
  open.SetC(2, -1.5e-34);
  open.SetL(3, 2e-42);
  open.SetOffset(0, -3e-12);
  open.SetOffset(1, -10);  // stored as given; the models cope
  open.SetOffset(2, 5e9);
  // Unlike the reference impedance, the standard setters do not compare: six calls give six
  // events, and the sender of each is the standard itself.
  open.SetOffset(2, 5e9);  // the same value fires again
  EXPECT_EQ(open.GetC(2), -1.5e-34);
  EXPECT_EQ(open.GetL(3), 2e-42);
  EXPECT_EQ(open.GetOffsetDelay(), -3e-12);
  EXPECT_EQ(open.GetOffsetZ0(), -10);
  EXPECT_EQ(open.GetOffsetLoss(), 5e9);
  EXPECT_EQ(events.Senders, std::vector<TFObject*>(6, &open));
  // The built-in copy stays.
  EXPECT_EQ(open.GetDefaults().C[2], -2.1797e-34);
  EXPECT_EQ(open.GetDefaults().OffsetZ0, 50);

  events.Senders.clear();
  const TCalStdValues before = open.GetValues();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Non-finite values and indices outside C/L 0..3 or offset 0..2 are ignored. They neither throw
  // nor fire, unlike GetStandard with a bad index.
  open.SetC(0, nan);
  open.SetC(4, 1.0);
  open.SetC(-1, 1.0);
  open.SetL(1, -inf);
  open.SetL(4, 1.0);
  open.SetOffset(1, inf);
  open.SetOffset(3, 1.0);
  open.SetOffset(-1, 1.0);
  EXPECT_TRUE(events.Senders.empty());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(open.GetValues().C[k], before.C[k]);
    EXPECT_EQ(open.GetValues().L[k], before.L[k]);
  }
  EXPECT_EQ(open.GetOffsetZ0(), before.OffsetZ0);

  TCalKit& kit = *module.GetKits().GetItem(3);
  // SetName fires with the kit as sender. Assigning Name directly, as other tests do, fires
  // nothing.
  kit.SetName("Mine");
  EXPECT_EQ(kit.Name, "Mine");
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&kit});
}

TEST_F(CalKits, DatabaseFlagNeedsTouchstoneData) {
  const std::string folder = TestFolder();
  const std::string s1p = folder + "/thru.S1P";
  const std::string s2p = folder + "/open.s2p";
  // The upper-case .S1P extension must still be read as a one-port file, as the reads below
  // confirm.
  ASSERT_TRUE(platform::AtomicFile::write(s1p, "# MHz S RI R 50\n100 0.5 0.25\n200 0.4 0.2\n").ok);
  ASSERT_TRUE(platform::AtomicFile::write(s2p, "# MHz S RI R 50\n100 0.1 0 0.2 0 0.3 0 0.4 0\n"
                                               "200 0.1 0 0.2 0 0.3 0 0.4 0\n")
                  .ok);
  TCalKitsModule module(folder);
  TCalKit& kit = *module.GetKits().GetItem(0);
  TCalStd& open = *kit.GetStandard(1);
  TCalStd& thru = *kit.GetStandard(3);
  ChangeRecorder events(module);

  // With no Touchstone data the flag stays off, and the refused set fires nothing.
  open.SetUseDatabaseStd(true);
  EXPECT_FALSE(open.GetUseDatabaseStd());
  EXPECT_TRUE(events.Senders.empty());

  // The port is chosen by the standard's name. For "Thru" the single column goes to S21 and S11
  // stays zero.
  thru.SetTouchstoneFile(s1p);  // a one-port file on the standard named "Thru": S21
  ASSERT_EQ(thru.TouchstoneData.GetCount(), 2);
  EXPECT_EQ(thru.TouchstoneData.GetS21(0), (TComplex{0.5, 0.25}));
  EXPECT_EQ(thru.TouchstoneData.GetS11(0), (TComplex{0, 0}));
  EXPECT_FALSE(thru.GetUseDatabaseStd());

  kit.GetStandard(0)->SetTouchstoneFile(s1p);  // any other name: S11
  EXPECT_EQ(kit.GetStandard(0)->TouchstoneData.GetS11(1), (TComplex{0.4, 0.2}));
  EXPECT_EQ(kit.GetStandard(0)->TouchstoneData.GetS21(1), (TComplex{0, 0}));

  // A file whose extension is not s1p is read as two-port; the third pair lands in S12.
  open.SetTouchstoneFile(s2p);  // any other extension: two-port
  EXPECT_EQ(open.TouchstoneData.GetS12(0), (TComplex{0.3, 0}));
  EXPECT_EQ(events.Senders, (std::vector<TFObject*>{&thru, kit.GetStandard(0), &open}));

  events.Senders.clear();
  // Selecting the same file again neither rereads it nor fires. Setting the flag to true twice
  // fires only once, because the flag does compare.
  open.SetTouchstoneFile(s2p);  // the same file: nothing
  open.SetUseDatabaseStd(true);
  open.SetUseDatabaseStd(true);
  EXPECT_TRUE(open.GetUseDatabaseStd());
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&open});

  TCalStd& load = *kit.GetStandard(2);
  // A missing file does not throw. Its name is stored, and the data are empty, so the flag below
  // stays off.
  load.SetTouchstoneFile(folder + "/missing.s1p");  // stored, read as nothing
  EXPECT_EQ(load.GetTouchstoneFile(), folder + "/missing.s1p");
  EXPECT_EQ(load.TouchstoneData.GetCount(), 0);
  load.SetUseDatabaseStd(true);
  EXPECT_FALSE(load.GetUseDatabaseStd());
}

// A separate fixture only so that these tests get their own suite name. It adds nothing to
// KitTest.
class TouchstoneLoadRefusedKit : public KitTest {};

// A file with a line that is no point, or without any point, is refused when chosen for a
// standard, with the file and the line named; the standard keeps its file and its data.
TEST_F(TouchstoneLoadRefusedKit, TheStandardKeepsItsFileAndData) {
  const std::string folder = TestFolder();
  const std::string good = folder + "/good.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(good, "# MHz S RI R 50\n100 0.5 0.25\n200 0.4 0.2\n").ok);
  const std::string line = folder + "/line.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(line, "# MHz S RI R 50\n100 0.5 0.25\n150 0.4\n200 0.4 0.2\n").ok);
  const std::string empty = folder + "/empty.s1p";
  // A comment and a header but no data line: the file is refused for holding no data.
  ASSERT_TRUE(platform::AtomicFile::write(empty, "! nothing\n# MHz S RI R 50\n").ok);
  TCalKitsModule module(folder);
  TCalStd& open = *module.GetKits().GetItem(0)->GetStandard(1);
  open.SetTouchstoneFile(good);
  ChangeRecorder events(module);
  for (const auto& [path, why] : {std::pair{line, "line 3"}, std::pair{empty, "holds no usable data"}}) {
    SCOPED_TRACE(path);
    try {
      open.SetTouchstoneFile(path);
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
    // After each refusal the earlier good file and its two points remain. The throw happens before
    // anything is replaced.
    EXPECT_EQ(open.GetTouchstoneFile(), good);
    ASSERT_EQ(open.TouchstoneData.GetCount(), 2);
    EXPECT_EQ(open.TouchstoneData.GetS11(1), (TComplex{0.4, 0.2}));
  }
  EXPECT_TRUE(events.Senders.empty());
}

// A kit standard's file whose frequencies fall (two points swapped, as real files have them) is
// refused with the line where it falls; the standard keeps its file, its data and its values.
TEST_F(TouchstoneLoadRefusedKit, TouchstoneFallingKeepsTheStandard) {
  const std::string folder = TestFolder();
  const std::string good = folder + "/good.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(good, "# MHz S RI R 50\n100 0.5 0.25\n200 0.4 0.2\n").ok);
  const std::string swapped = folder + "/swapped.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(swapped, "! swapped\n# MHz S RI R 50\n100 0.5 0\n300 0.3 0\n200 0.4 0\n"
                                                    "400 0.2 0\n").ok);
  TCalKitsModule module(folder);
  TCalKit& kit = *module.GetKits().GetItem(0);
  TCalStd& open = *kit.GetStandard(1);
  open.SetTouchstoneFile(good);
  open.SetUseDatabaseStd(true);
  // 150 MHz lies between the good file's two points, so this value comes from the Touchstone
  // table, not from the model.
  const TComplex before = kit.GetOpenGamma(150e6);
  ChangeRecorder events(module);
  try {
    open.SetTouchstoneFile(swapped);
    ADD_FAILURE() << "no error";
  } catch (const EAbort& e) {
    // The path is followed by a closing quote and the reason, so the message quotes the path
    // itself.
    EXPECT_NE(std::string(e.what()).find(swapped + "\" is refused: line 5: the frequency falls"), std::string::npos) << e.what();
  }
  EXPECT_EQ(open.GetTouchstoneFile(), good);
  EXPECT_EQ(open.TouchstoneData.Frequencies, (std::vector<double>{100, 200}));
  EXPECT_TRUE(open.GetUseDatabaseStd());
  EXPECT_EQ(kit.GetOpenGamma(150e6), before);
  EXPECT_TRUE(events.Senders.empty());
}

// A Touchstone name that leads to no network file at all is refused unread and never waited
// on: when it is set, with a message and no change; when a kit file names it, the standard
// keeps its model.
TEST_F(CalKits, ATouchstoneFileThatIsNoFileIsRefusedUnread) {
  const std::string folder = TestFolder();
  const std::string s1p = folder + "/open.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(s1p, "# MHz S RI R 50\n100 0.5 0.25\n200 0.4 0.2\n").ok);
  // Opening a FIFO for reading blocks until a writer appears. The refusal must therefore come from
  // inspecting the path before it is opened.
  ASSERT_EQ(::mkfifo((folder + "/pipe.s1p").c_str(), 0600), 0);
  std::filesystem::create_directories(folder + "/folder.s1p");
  {
    const int fd = ::open((folder + "/huge.s1p").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // 300 << 20 bytes is 300 MiB, above the 64 MB limit. ftruncate only extends the size, so no
    // data are written.
    ASSERT_EQ(::ftruncate(fd, 300ll << 20), 0);  // sparse: no disk used
    ::close(fd);
  }
  TCalKitsModule module(folder);
  TCalStd& open = *module.GetKits().GetItem(0)->GetStandard(1);
  open.SetTouchstoneFile(s1p);
  ChangeRecorder events(module);
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"pipe.s1p", "not a regular file"}, Case{"folder.s1p", "folder"},
                        Case{"huge.s1p", "larger than 64 MB"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    try {
      open.SetTouchstoneFile(path);
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(open.GetTouchstoneFile(), s1p);
    EXPECT_EQ(open.TouchstoneData.GetCount(), 2);
    EXPECT_TRUE(events.Senders.empty());

    TMemIniFile file;
    file.WriteString("Open", "UseDatabaseStd", "1");
    file.WriteString("Open", "TouchstoneFile", path);
    // A standalone standard with no owner, so its read reaches no kit or module.
    TCalStd read(nullptr, "Open", TCalStdValues{});
    read.ReadIni(file, "Open");
    // A kit file naming such a path does not throw. The flag stays off, no data are kept, and the
    // reason is recorded in LoadError.
    EXPECT_FALSE(read.GetUseDatabaseStd());
    EXPECT_EQ(read.TouchstoneData.GetCount(), 0);
    EXPECT_FALSE(read.TouchstoneData.LoadError.English.empty());
  }
}

// A Touchstone file that cannot stand for the standard over a sweep (one point, or points that
// do not rise) is refused when it is chosen, with a message: the standard keeps its file, its
// table, its flag and so its values. A kit file naming such a file leaves the flag off.
TEST_F(CalKits, KitStandardFileRefused) {
  const std::string folder = TestFolder();
  const std::string good = folder + "/open.s1p";
  ASSERT_TRUE(platform::AtomicFile::write(good, "# MHz S RI R 50\n100 0.5 0.25\n200 0.4 0.2\n").ok);
  const struct {
    const char* name;
    const char* text;
    const char* why;
  } cases[] = {
      {"one.s1p", "# MHz S RI R 50\n1000 1 0\n", "1 point"},
      {"falling.s1p", "# MHz S RI R 50\n200 1 0\n100 0.9 0\n", "line 3: the frequency falls"},
      {"one.s2p", "# MHz S RI R 50\n1000 1 0 0 0 0 0 1 0\n", "1 point"},
  };
  TCalKitsModule module(folder);
  TCalKit& kit = *module.GetKits().GetItem(0);
  TCalStd& open = *kit.GetStandard(1);
  TCalStd& load = *kit.GetStandard(2);
  open.SetTouchstoneFile(good);
  open.SetUseDatabaseStd(true);
  ASSERT_TRUE(open.GetUseDatabaseStd());
  const TComplex openAt150 = kit.GetOpenGamma(150e6);
  const TComplex loadAt150 = kit.GetLoadGamma(150e6);  // the model: a perfect load
  ChangeRecorder events(module);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    ASSERT_TRUE(platform::AtomicFile::write(path, c.text).ok);
    // Open already has a good file and the flag on; Load has neither. The refusal must leave each
    // in its own earlier state.
    for (TCalStd* s : {&open, &load}) {
      const std::string fileBefore = s->GetTouchstoneFile();
      const int countBefore = s->TouchstoneData.GetCount();
      const bool flagBefore = s->GetUseDatabaseStd();
      try {
        s->SetTouchstoneFile(path);
        ADD_FAILURE() << "no error";
      } catch (const EAbort& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      }
      EXPECT_EQ(s->GetTouchstoneFile(), fileBefore);
      EXPECT_EQ(s->TouchstoneData.GetCount(), countBefore);
      // Asking again for the flag shows the refused file left no data to enable it. Open stays on
      // and Load stays off.
      s->SetUseDatabaseStd(true);
      EXPECT_EQ(s->GetUseDatabaseStd(), flagBefore);
    }
    EXPECT_EQ(kit.GetOpenGamma(150e6), openAt150);
    // The gammas at 150 MHz are bit-identical, so neither the table nor the model switch changed.
    EXPECT_EQ(kit.GetLoadGamma(150e6), loadAt150);
    EXPECT_TRUE(events.Senders.empty());

    TMemIniFile file;
    file.WriteString("Load", "UseDatabaseStd", "1");
    file.WriteString("Load", "TouchstoneFile", path);
    TCalStd read(nullptr, "Load", TCalStdValues{});
    read.ReadIni(file, "Load");
    // Read from a kit file, the bad path turns the flag off even though the file asks for it.
    EXPECT_FALSE(read.GetUseDatabaseStd());
  }
}

TEST_F(CalKits, ModuleDataFlagNeedsModuleDataAndFiresNothing) {
  TCalKitsModule module(TestFolder());
  TCalStd& load = *module.GetKits().GetItem(0)->GetStandard(2);
  ChangeRecorder events(module);
  // Refused because ModuleData is still empty.
  load.SetUseModuleData(true);
  EXPECT_FALSE(load.GetUseModuleData());
  // Two one-port points are enough for the flag to be accepted.
  load.ModuleData.SetOnePortData({{0.1, 0}, {0.2, 0}}, 200, 100);
  load.SetUseModuleData(true);
  EXPECT_TRUE(load.GetUseModuleData());
  load.SetUseModuleData(false);
  EXPECT_FALSE(load.GetUseModuleData());
  // The module-data flag never fires, whether it is refused, set or cleared.
  EXPECT_TRUE(events.Senders.empty());
}

// ---------------------------------------------------------------------------------------------
// Temporary kit and index checks

TEST_F(CalKits, TemporaryKitIsAddedOnceAndRemovedWithoutImpedanceChange) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  kits.SelectKit(1);  // 75 ohm
  ChangeRecorder events(module);

  // Removing when no temporary kit exists changes nothing and fires nothing.
  kits.RemoveTemporaryKit();  // none there
  EXPECT_EQ(kits.GetCount(), 16);
  EXPECT_TRUE(events.Senders.empty());

  kits.AddTemporaryKit("Module 1234");
  // A second add is ignored: the count stays 17, the first name is kept, and only one list event
  // is fired.
  kits.AddTemporaryKit("Module 5678");
  ASSERT_EQ(kits.GetCount(), 17);
  EXPECT_TRUE(kits.GetHasTemporaryKit());
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&kits});
  const TCalKit& temporary = *kits.GetItem(16);
  EXPECT_EQ(temporary.Name, "Module 1234");
  // The temporary kit has six standards, Open2 and Load2 added to the usual four. All of them
  // start with zero values and a 50-ohm Z0.
  EXPECT_EQ(StandardNames(temporary), (std::vector<std::string>{"Short", "Open", "Load", "Thru", "Open2", "Load2"}));
  for (int i = 0; i < 6; ++i) {
    const TCalStd& s = *temporary.GetStandard(i);
    EXPECT_EQ(s.GetOffsetZ0(), 50);
    EXPECT_EQ(s.GetOffsetDelay(), 0);
    EXPECT_EQ(s.GetOffsetLoss(), 0);
    EXPECT_EQ(s.GetC(0), 0);
    EXPECT_EQ(s.GetL(0), 0);
  }
  EXPECT_EQ(kits.GetSelectedIndex(), 1);  // not selected by adding

  kits.SelectKit(16);
  // Its Load is 50 ohm, so selecting it moves the reference like any kit.
  EXPECT_EQ(module.GetReferenceImpedance(), 50.0);
  kits.SelectKit(1);
  events.Senders.clear();
  kits.RemoveTemporaryKit();
  EXPECT_EQ(kits.GetCount(), 16);
  EXPECT_FALSE(kits.GetHasTemporaryKit());
  // Removal resets the selection to 0 without going through SelectKit. The 75 ohm set while kit 1
  // was selected stays, and only the list fires.
  EXPECT_EQ(kits.GetSelectedIndex(), 0);
  EXPECT_EQ(module.GetReferenceImpedance(), 75.0);  // selected directly, impedance kept
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&kits});
}

TEST_F(CalKits, IndexOutsideTheListIsAnIllegalParameterValue) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  kits.AddTemporaryKit("Module");
  auto expectIllegal = [](auto&& call, const char* what) {
    try {
      call();
      ADD_FAILURE() << what << " did not throw";
    } catch (const EAbort& e) {
      // Every bad index throws the same EAbort, with this help context and message, whether it
      // comes from GetItem or from GetStandard.
      EXPECT_EQ(e.HelpContext, 224) << what;
      EXPECT_STREQ(e.what(), "Illegal parameter value") << what;
    }
  };
  expectIllegal([&] { kits.GetItem(-1); }, "GetItem(-1)");
  expectIllegal([&] { kits.GetItem(17); }, "GetItem(17)");
  expectIllegal([&] { kits.GetItem(0)->GetStandard(-1); }, "GetStandard(-1)");
  expectIllegal([&] { kits.GetItem(0)->GetStandard(4); }, "GetStandard(4)");
  // The temporary kit accepts indices 0..5, so 6 is its first illegal one.
  expectIllegal([&] { kits.GetItem(16)->GetStandard(6); }, "GetStandard(6) of the temporary kit");
  EXPECT_EQ(kits.GetItem(16)->GetStandard(5)->Name, "Load2");
  EXPECT_EQ(kits.GetItem(16)->GetStandard(4)->Name, "Open2");

  const struct {
    int i;
    const char* name;
  } scpi[] = {{0, "SHORt"}, {1, "OPEN"}, {2, "LOAD"}, {3, "THRU"}, {4, "NONE"}, {-1, "NONE"}};
  for (const auto& s : scpi) EXPECT_EQ(TCalKit::GetStandardScpiName(s.i), s.name) << s.i;
}

// ---------------------------------------------------------------------------------------------
// Unchanged, restore, reset

TEST_F(CalKits, UnchangedWithinAThousandthOfTheEditorUnit) {
  TCalKitsModule module(TestFolder());
  // Each case is paired with one just over the bound. For Z0, 0.0005 ohm passes and 0.002 fails,
  // which fits a bound of a thousandth of the unit the editor shows.
  TCalKit& kit = *module.GetKits().GetItem(10);  // 85032F -F-: every kind of value is used
  struct Case {
    const char* what;
    void (*change)(TCalKit&);
    bool unchanged;
  };
  // Loss is compared relatively, 5e-13 passing and 2e-12 failing. At zero, the same figures apply
  // in absolute terms. Names and the Touchstone file are compared exactly, so even a trailing
  // space counts as a change.
  const Case cases[] = {
      {"OffsetZ0 +0.0005", [](TCalKit& k) { k.GetStandard(2)->SetOffset(1, 50.0005); }, true},
      {"OffsetZ0 +0.002", [](TCalKit& k) { k.GetStandard(2)->SetOffset(1, 50.002); }, false},
      {"C0 +5e-19", [](TCalKit& k) { k.GetStandard(1)->SetC(0, 8.9939e-14 + 5e-19); }, true},
      {"C0 +2e-18", [](TCalKit& k) { k.GetStandard(1)->SetC(0, 8.9939e-14 + 2e-18); }, false},
      {"C3 +2e-48", [](TCalKit& k) { k.GetStandard(1)->SetC(3, 1.34e-44 + 2e-48); }, false},
      {"L0 +5e-16", [](TCalKit& k) { k.GetStandard(0)->SetL(0, 3.3998e-12 + 5e-16); }, true},
      {"L3 +2e-45", [](TCalKit& k) { k.GetStandard(0)->SetL(3, -7.847e-43 + 2e-45); }, false},
      {"delay +5e-16", [](TCalKit& k) { k.GetStandard(0)->SetOffset(0, 4.5955e-11 + 5e-16); }, true},
      {"delay +2e-15", [](TCalKit& k) { k.GetStandard(0)->SetOffset(0, 4.5955e-11 + 2e-15); }, false},
      {"loss relative 5e-13", [](TCalKit& k) { k.GetStandard(0)->SetOffset(2, 1.087e9 * (1 + 5e-13)); }, true},
      {"loss relative 2e-12", [](TCalKit& k) { k.GetStandard(0)->SetOffset(2, 1.087e9 * (1 + 2e-12)); }, false},
      {"zero loss +5e-13", [](TCalKit& k) { k.GetStandard(3)->SetOffset(2, 5e-13); }, true},
      {"zero loss +2e-12", [](TCalKit& k) { k.GetStandard(3)->SetOffset(2, 2e-12); }, false},
      {"standard name", [](TCalKit& k) { k.GetStandard(3)->Name = "Thru "; }, false},
      {"kit name", [](TCalKit& k) { k.Name = "Agilent 85032F"; }, false},
      {"Touchstone file", [](TCalKit& k) { k.GetStandard(2)->SetTouchstoneFile("x.s1p"); }, false},
  };
  for (const Case& c : cases) {
    // Restore runs before each case, so every case starts from the built-in kit and is judged
    // alone.
    kit.Restore();
    ASSERT_TRUE(kit.IsUnchanged());
    c.change(kit);
    EXPECT_EQ(kit.IsUnchanged(), c.unchanged) << c.what;
  }
}

TEST_F(CalKits, RestoreAndResetBringBackTheBuiltInKit) {
  TCalKitsModule module(TestFolder());
  TCalKits& kits = module.GetKits();
  kits.SelectKit(4);
  TCalKit& kit = *kits.GetSelected();
  TCalStd& open = *kit.GetStandard(1);
  // Direct assignments fire nothing, so the recorder is attached only after all the edits.
  kit.Name = "Renamed";
  open.Name = "My open";
  open.SetC(1, 1e-20);
  open.SetOffset(1, 60);
  open.ModuleData.SetOnePortData({{0.1, 0}, {0.2, 0}}, 200, 100);
  open.SetUseModuleData(true);

  ChangeRecorder events(module);
  // Restore brings back names and values, including the 60-ohm Z0, without firing any event.
  kit.Restore();  // no event
  EXPECT_TRUE(events.Senders.empty());
  EXPECT_TRUE(kit.IsUnchanged());
  EXPECT_EQ(kit.Name, "QN4.2 Type-N -F-");
  EXPECT_EQ(open.Name, "Open -F-");
  EXPECT_EQ(open.GetC(1), -3.7e-26);
  EXPECT_EQ(open.GetOffsetZ0(), 50);
  // The module's data are not the user's: they stay.
  EXPECT_TRUE(open.GetUseModuleData());
  EXPECT_EQ(open.ModuleData.GetCount(), 2);

  open.SetOffset(0, 1e-9);
  kit.SetName("Again");
  events.Senders.clear();
  module.ResetSelectedKit();
  EXPECT_TRUE(kit.IsUnchanged());
  // The reset makes the kit unchanged again. Its only recorded sender is the module: neither the
  // kit nor its standards fire.
  EXPECT_EQ(events.Senders, std::vector<TFObject*>{&module});
}

}  // namespace
