// The files the program keeps for the user in its data folder and writes or deletes on its own
// (the kits' files and the autosave at shut-down, the cable list an autosave names): one that
// the start refuses is still on disk, byte for byte, after a whole run of the program, at its
// name or set aside beside it, and the window said which file and why. A file such a file
// names that is away for a run is written back as the user set it, and taken again once back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "instrument/CableStds.h"
#include "model/RunMode.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "shell/StateFileSample.h"
#include "ui/Application.h"
#include "ui/ScriptedMessageBox.h"

namespace {

namespace fs = std::filesystem;

std::string KeptFileBytes(const std::string& path) {
  std::string bytes;
  platform::AtomicFile::read(path, bytes);
  return bytes;
}

// UTF-16LE as the program's ini files are written, without the mark: for finding a line.
std::string Utf16Text(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// Every box the program shows, kept; none waits for a press, and a question is a failure.
struct KeptBoxes : ui::ScriptedMessageBox {
  KeptBoxes() : ui::ScriptedMessageBox([](const std::string& message) { ADD_FAILURE() << message; }) {}
};

// A file the user has in the data folder that the start will refuse.
struct TKeptFile {
  const char* what;
  std::function<std::string()> write;  // writes it (and what it needs); its path
  const char* why;                     // a word of the reason, as the window says it in Russian
  std::function<void()> alsoKept = [] {};  // what else must stay as it was
};

// A kit file as the kit module writes it for a changed built-in kit at shut-down.
std::string KitFileBytes(int index) {
  const std::string folder = platform::Paths::dataRoot() + "/kit-source";
  fs::remove_all(folder);
  {
    TCalKitsModule module(folder);
    TCalKit& kit = *module.GetKits().GetItem(index);
    kit.SetName("Mine");
    for (int i = 0; i < 4; ++i) kit.GetStandard(i)->SetOffset(2, 1.5e9 + i);
  }
  const std::string bytes = KeptFileBytes(folder + "/CalKit" + std::string(index < 9 ? "0" : "") + std::to_string(index + 1) + ".dat");
  fs::remove_all(folder);
  return bytes;
}

std::string KitPath(int index) {
  return platform::Paths::folder("CalKit") + "/CalKit" + std::string(index < 9 ? "0" : "") + std::to_string(index + 1) + ".dat";
}

class KeptFileRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Application::ForTests();
    Clean();
  }
  void TearDown() override {
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
    Clean();
  }
  static void Clean() {
    std::error_code ec;
    for (const char* folder : {"State", "CalKit", "Cable", "away"}) fs::remove_all(fs::path(platform::Paths::dataRoot()) / folder, ec);
  }

  // One whole run of the program: started, its windows made, body run, then closed as the user
  // closes it.
  static void RunOnce(const std::function<void()>& body = [] {}) {
    QObject context;
    bool ran = false;
    const auto started = std::chrono::steady_clock::now();
    TProgramStart::OnRunning = [&] {
      auto* poll = new QTimer(&context);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(20);
        if (!late && (MainFrm == nullptr || MainFrm->GetActiveView() == nullptr)) return;
        poll->stop();
        // What the start posted reaches the screen before the window closes.
        QTimer::singleShot(200, &context, [&, late] {
          if (!late) {
            ran = true;
            body();
          }
          if (MainFrm != nullptr && !MainFrm->IsShutDown()) MainFrm->Close();
        });
      });
      poll->start(10);
    };
    EXPECT_EQ(RunWithSwitches({"DemoMode"}), 0);
    TProgramStart::OnRunning = nullptr;
    EXPECT_TRUE(ran) << "the program did not make its windows";
  }
};

class RefusedOwnFileIsNeverDeleted : public KeptFileRig {};

TEST_F(RefusedOwnFileIsNeverDeleted, EveryFileTheProgramKeepsSurvivesARunThatRefusedIt) {
  // A set-aside autosave of an earlier run, which a later refusal must not replace.
  const std::string earlierBad = "an autosave refused by an earlier run\n";
  const TKeptFile files[] = {
      {"an edited built-in kit cut before its last standard",
       [] {
         const std::string whole = KitFileBytes(4);
         const size_t at = whole.find(Utf16Text("[Thru]"));
         EXPECT_NE(at, std::string::npos);
         platform::AtomicFile::write(KitPath(4), whole.substr(0, at));
         return KitPath(4);
       },
       "обрезан"},
      {"an edited built-in kit larger than a kit can be",
       [] {
         std::string text = "[CalKit]\r\nName=Huge\r\n";
         while (text.size() < (2u << 20)) text += "; " + std::string(1000, 'x') + "\r\n";
         platform::AtomicFile::write(KitPath(6), text);
         return KitPath(6);
       },
       "больше"},
      {"an autosave cut before its last window",
       [&] {
         TMemIniFile state;
         state.LoadFromBytes("[Network analyzer]\r\nChannelLayout=0\r\nChannelCount=1\r\n" + statefile::FixedSections());
         const std::string whole = state.SaveToBytes();
         const size_t at = whole.find(Utf16Text("[RangeView3"));
         EXPECT_NE(at, std::string::npos);
         const std::string autosave = TMainFrm::AutosavePath();
         platform::AtomicFile::write(autosave + ".bad", earlierBad);
         platform::AtomicFile::write(autosave, whole.substr(0, at));
         return autosave;
       },
       "обрезан",
       [&] { EXPECT_EQ(KeptFileBytes(TMainFrm::AutosavePath() + ".bad"), earlierBad) << "a file set aside before was replaced"; }},
      {"the cable list an autosave names, cut inside its entries",
       [] {
         TCableStds cables = TCableStds::BuiltIn("User Defined");
         cables.Add(TCableStd("Mine", 0.8, 0.3, 2000));
         TMemIniFile list;
         cables.SaveToIni(list);
         const std::string whole = list.SaveToBytes();
         const size_t at = whole.find(Utf16Text("CableName14="));
         EXPECT_NE(at, std::string::npos);
         const std::string path = platform::Paths::folder("Cable") + "/mine.cbl";
         platform::AtomicFile::write(path, whole.substr(0, at));
         TMemIniFile state;
         state.LoadFromBytes(statefile::Sample(0, 1));
         state.WriteString("ScannerModule", "CableListFile", path);
         platform::AtomicFile::write(TMainFrm::AutosavePath(), state.SaveToBytes());
         return path;
       },
       "обрезан"},
  };
  for (const TKeptFile& file : files) {
    SCOPED_TRACE(file.what);
    Clean();
    const std::string path = file.write();
    const std::string refused = KeptFileBytes(path);
    ASSERT_FALSE(refused.empty());
    KeptBoxes boxes;
    RunOnce();

    // Still on disk, whole: at its name, or set aside beside it.
    std::vector<std::string> holding;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(path).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(fs::path(path).filename().string(), 0) == 0 && KeptFileBytes(entry.path().string()) == refused)
        holding.push_back(entry.path().string());
    }
    ASSERT_EQ(holding.size(), 1u) << "the refused bytes are gone";
    file.alsoKept();

    // The window said which file, why, and where it is now.
    bool said = false;
    for (const std::string& text : boxes.Shown()) {
      said = said || (text.find(path) != std::string::npos && text.find(file.why) != std::string::npos &&
                      text.find(holding[0]) != std::string::npos);
    }
    std::string all;
    for (const std::string& text : boxes.Shown()) all += "\n---\n" + text;
    EXPECT_TRUE(said) << "the window did not say it:" << all;
    // A file set aside is said so, once, and never also as left unchanged.
    if (holding[0] != path) {
      for (const std::string& text : boxes.Shown()) {
        if (text.find(holding[0]) == std::string::npos) continue;
        EXPECT_EQ(text.find("ничего не изменено"), std::string::npos) << text;
        EXPECT_EQ(text.find(holding[0]), text.rfind(holding[0])) << text;
      }
    }
  }
}

// A kit standard set to take its Touchstone file, whose file is away for one run: that run the
// standard takes its model and the window says so; the kit file the shut-down rewrites keeps
// the standard set as the user set it, and the next run, with the file back, takes the file.
class MissingCompanionKeptAsSet : public KeptFileRig {};

TEST_F(MissingCompanionKeptAsSet, AKitStandardsFileAwayForOneRun) {
  const std::string network = platform::Paths::dataRoot() + "/away/open.s1p";
  const std::string networkText = "# MHz S RI R 50\n1 0.5 0.25\n50000 0.25 -0.5\n";
  fs::create_directories(fs::path(network).parent_path());
  platform::AtomicFile::write(network, networkText);
  {
    // As the user leaves it: the kit's Open takes the file; the module's end writes the kit.
    TCalKitsModule module(platform::Paths::folder("CalKit"));
    TCalStd& open = *module.GetKits().GetItem(0)->GetStandard(1);
    open.SetTouchstoneFile(network);
    open.SetUseDatabaseStd(true);
    ASSERT_TRUE(open.GetUseDatabaseStd());
  }
  const std::string kitFile = KitPath(0);
  ASSERT_TRUE(fs::exists(kitFile));

  const auto openNow = [] { return CalKitsModule->GetKits().GetItem(0)->GetStandard(1); };
  fs::rename(network, network + ".away");
  {
    KeptBoxes boxes;
    bool modelUsed = false;
    RunOnce([&] {
      modelUsed = !openNow()->GetUseDatabaseStd() &&
                  std::fabs(CalKitsModule->GetKits().GetItem(0)->GetOpenGamma(25e9).Re - 1.0) < 1e-9;
    });
    EXPECT_TRUE(modelUsed) << "while the file is away the model stands in";
    bool said = false;
    for (const std::string& text : boxes.Shown()) said = said || text.find(network) != std::string::npos;
    EXPECT_TRUE(said) << "the window did not name the file";
  }
  // The file the shut-down rewrote keeps the standard set to take its file.
  TMemIniFile written;
  written.LoadFromBytes(KeptFileBytes(kitFile));
  EXPECT_EQ(written.ReadString("Open", "UseDatabaseStd", "?"), "1");
  // By its place in the data folder, so that a moved data folder still finds it.
  EXPECT_EQ(written.ReadString("Open", "TouchstoneFile", "?"), "away/open.s1p");

  fs::rename(network + ".away", network);
  bool fileUsed = false;
  RunOnce([&] {
    const TCalStd& open = *openNow();
    const double gamma = CalKitsModule->GetKits().GetItem(0)->GetOpenGamma(25e9).Re;
    fileUsed = open.GetUseDatabaseStd() && open.TouchstoneData.GetCount() == 2 &&
               gamma == open.TouchstoneData.InterpolateAt(25e3).S11.Re && std::fabs(gamma - 1.0) > 0.1;
  });
  EXPECT_TRUE(fileUsed) << "the file back in place is taken again";
}

}  // namespace
