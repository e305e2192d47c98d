// The cable list a state names is one of the program's own files: a state save writes it only
// while it is the file this run read or wrote, and writes back only what this run changed, the
// rest of the file byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"

namespace fs = std::filesystem;

namespace {

using testenv::ReadBytes;
using testenv::WriteBytes;

fs::path Cable() { return testenv::Root() / "home" / "Cable"; }

std::unique_ptr<TScannerModule> Module(std::vector<std::string>& logged) {
  auto m = std::make_unique<TScannerModule>();
  m->Log = [&logged](const std::string& s) { logged.push_back(s); };
  return m;
}

// Another copy of the program loads the shared list, sets a velocity and saves it.
void AnotherCopysSave(std::vector<std::string>& log) {
  const std::unique_ptr<TScannerModule> other = Module(log);
  ASSERT_TRUE(other->LoadCableList("shared"));
  other->SetVelocityFactor(0.61);
  other->SaveCableList(other->CableListFile);
}

class CableListOwnFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(Cable()); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Cable(), ec);
  }
  std::vector<std::string> logged;
};

// Copy 1 of the program saved the list (so it is the file this run wrote); then something
// happens to the file on disk; then copy 1 changes the cable loss and saves a state.
TEST_F(CableListOwnFile, CableListTakesNoChangeMadeOnDisk) {
  const fs::path shared = Cable() / "shared.cbl";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    bool written;  // the state save writes the list
  };
  std::vector<std::string> otherLog;
  const std::vector<Case> cases = {
      {"nothing", [] {}, true},
      {"another copy's explicit save", [&] { AnotherCopysSave(otherLog); },
       false},
      {"another program's added cable",
       [&] {
         TMemIniFile ini(shared.string());
         ini.WriteInteger("CableList", "CableCount", 15);
         ini.WriteString("CableList", "CableName14", "added elsewhere");
         ini.WriteString("CableList", "Velocity14", "0.7");
         ini.WriteString("CableList", "CableLoss14", "0.1");
         ini.WriteString("CableList", "Frequency14", "1000");
         ini.UpdateFile();
       },
       false},
      {"the file removed", [&] { fs::remove(shared); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cable());
    logged.clear();
    const std::unique_ptr<TScannerModule> first = Module(logged);
    first->SaveCableList("shared");
    c.meanwhile();
    const std::string before = fs::exists(shared) ? ReadBytes(shared) : std::string();
    first->SetCableLoss(0.25);
    TMemIniFile state;
    const platform::FileResult saved = first->SaveState(state);
    EXPECT_EQ(state.ReadString("ScannerModule", "CableListFile", ""), "Cable/shared.cbl");
    if (c.written) {
      EXPECT_TRUE(saved.ok) << saved.message;
      EXPECT_TRUE(logged.empty()) << logged[0];
      TMemIniFile onDisk(shared.string());
      EXPECT_EQ(onDisk.ReadString("CableList", "CableLoss0", ""), "0.25");
    } else {
      EXPECT_FALSE(saved.ok);
      EXPECT_EQ(ReadBytes(shared), before) << "the file on disk was written over";
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find("changed on disk"), std::string::npos) << logged[0];
      EXPECT_NE(logged[0].find(shared.string()), std::string::npos) << logged[0];
    }
  }
}

// The explicit save of a list (a client's save, the window's) names the file, but the file it
// names is the list this run read: written only while it is still that file, and left as it is,
// with the reason, once another copy or another program changed it. A list that is gone, and a
// name this run did not read, are written.
TEST_F(CableListOwnFile, ExplicitSaveTakesNoChangeMadeOnDisk) {
  const fs::path shared = Cable() / "shared.cbl";
  const std::string hand =
      "; kept by the lab\r\n[CableList]\r\nCableCount=2\r\nCableName0=User Defined\r\nVelocity0=1\r\n"
      "CableLoss0=0\r\nCableName1=Odd\r\nVelocity1=1.7\r\nCableLoss1=-5\r\nOwner1=lab\r\n";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::string savedAs;  // the name the save is given
    bool written;
  };
  std::vector<std::string> otherLog;
  const std::vector<Case> cases = {
      {"nothing", [] {}, "shared", true},
      {"nothing, the name spelled as a path", [] {}, (Cable() / "shared.cbl").string(), true},
      {"its mode changed and changed back",
       [&] {
         fs::permissions(shared, fs::perms::owner_read);
         fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write);
       },
       "shared", true},
      {"another copy's explicit save", [&] { AnotherCopysSave(otherLog); },
       "shared", false},
      {"another program's added cable",
       [&] { WriteBytes(shared, hand + "CableName2=added elsewhere\r\nVelocity2=0.7\r\n"); },
       "shared", false},
      {"another program's added cable, the name spelled as a path",
       [&] { WriteBytes(shared, hand + "CableName2=added elsewhere\r\nVelocity2=0.7\r\n"); },
       (Cable() / "shared.cbl").string(), false},
      {"the file removed", [&] { fs::remove(shared); }, "shared", true},
      {"another program's added cable, saved under a new name",
       [&] { WriteBytes(shared, hand + "CableName2=added elsewhere\r\nVelocity2=0.7\r\n"); },
       "fresh", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cable());
    fs::create_directories(Cable());
    WriteBytes(shared, hand);
    logged.clear();
    const std::unique_ptr<TScannerModule> m = Module(logged);
    ASSERT_TRUE(m->LoadCableList("shared"));
    c.meanwhile();
    const std::string before = fs::exists(shared) ? ReadBytes(shared) : std::string();
    m->SetVelocityFactor(0.8);
    const fs::path target = c.savedAs == "fresh" ? Cable() / "fresh.cbl" : shared;
    if (!c.written) {
      try {
        m->SaveCableList(c.savedAs);
        ADD_FAILURE() << "the save went ahead";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("changed on disk"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(shared.string()), std::string::npos) << e.what();
      }
      EXPECT_EQ(ReadBytes(shared), before) << "the file on disk was written over";
      continue;
    }
    ASSERT_NO_THROW(m->SaveCableList(c.savedAs));
    TMemIniFile onDisk(target.string());
    EXPECT_EQ(onDisk.ReadString("CableList", "Velocity0", ""), "0.8");
    if (target == shared && fs::exists(shared) && c.savedAs == "shared") {
      // Over the list as read: every other byte stays.
      std::string expected = hand;
      expected.replace(expected.find("Velocity0=1"), 11, "Velocity0=0.8");
      if (!before.empty()) {
        EXPECT_EQ(ReadBytes(shared), expected);
      }
    }
    if (c.savedAs == "fresh") {
      EXPECT_EQ(ReadBytes(shared), before) << "the list read was written over";
    }
  }
}

// A list written by hand: the change of one value rewrites that value's line only.
TEST_F(CableListOwnFile, UntouchedEntriesAreWrittenBackByteForByte) {
  const std::string longName(300, 'L');
  auto list = [&](const std::string& br, const std::string& velocity0, const std::string& count,
                  const std::string& added) {
    return "; the lab's cables" + br + "[CableList]" + br + "Version=1" + br + "CableCount=" + count + br +
           "CableName0=User Defined" + br + "Velocity0=" + velocity0 + br + "CableLoss0=0" + br + "Frequency0=1000" + br +
           "; bench 3 only" + br + "CableName1=" + longName + br + "Velocity1=0.66" + br + "CableLoss1=0.2" + br +
           "Frequency1=1000" + br + "CableName2=odd" + br + "Velocity2=1.7" + br + "CableLoss2=-5" + br +
           "Frequency2=1000" + br + "CableName3=RG58" + br + "Velocity3=0.659" + br + "CableLoss3=1.574" + br +
           "Frequency3=1000" + br + "Owner3=lab" + br + added + br + "[Other]" + br + "Kept=yes" + br;
  };
  auto utf16 = [](const std::string& text) { return EncodeUtf16LE(text, true); };
  auto same = [](const std::string& text) { return text; };
  // A single-byte Windows-1251 file (a comment in Cyrillic), as older editors save it.
  auto cp1251 = [](std::string text) {
    return text.replace(text.find("the lab's cables"), 16, "\xEA\xE0\xE1\xE5\xEB\xE8 \xEB\xE0\xE1\xEE\xF0\xE0\xF2\xEE\xF0\xE8\xE8");
  };
  // The section broken in two by another one; the reader takes both as one.
  auto split = [](std::string text) {
    return text.insert(text.find("; bench 3 only"), "[Notes]\r\nBench=3\r\n\r\n[CableList]\r\n");
  };
  struct Case {
    const char* what;
    std::string br;
    std::function<std::string(const std::string&)> encode;
    bool addCable;
    std::string addedName = "New";
    std::string writtenName = "New";  // as the file's bytes; empty: the file cannot hold it
  };
  const std::vector<Case> cases = {
      {"UTF-8, CR LF", "\r\n", same, false},
      {"UTF-8, LF", "\n", same, false},
      {"UTF-16, CR LF", "\r\n", utf16, false},
      {"UTF-8, a cable added", "\r\n", same, true},
      {"UTF-16, a cable added", "\r\n", utf16, true},
      {"Windows-1251", "\r\n", cp1251, false},
      {"Windows-1251, a cable added", "\r\n", cp1251, true},
      {"the section in two parts", "\r\n", split, false},
      {"the section in two parts, a cable added", "\r\n", split, true},
      {"Windows-1251, a cable with a Cyrillic name added", "\r\n", cp1251, true, "\xD0\x9A\xD0\xB0", "\xCA\xE0"},
      // A name Windows-1251 cannot hold: the file stays, and that is said.
      {"Windows-1251, a cable with a Chinese name added", "\r\n", cp1251, true, "\xE5\xA5\x97", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cable());
    const fs::path path = Cable() / "hand.cbl";
    WriteBytes(path, c.encode(list(c.br, "1", "4", "")));
    logged.clear();
    const std::unique_ptr<TScannerModule> m = Module(logged);
    ASSERT_TRUE(m->LoadCableList("hand"));
    // The load says the values the table takes otherwise than written (the long name, entry 2's
    // velocity and loss); what follows is the save's to say.
    EXPECT_EQ(logged.size(), 3u);
    logged.clear();
    m->SetVelocityFactor(0.8);
    if (c.addCable) {
      ASSERT_TRUE(m->CableStds.Add(TCableStd(c.addedName, 0.7, 0.5)));
    }
    TMemIniFile state;
    if (c.writtenName.empty()) {
      EXPECT_FALSE(m->SaveState(state).ok);
      EXPECT_EQ(ReadBytes(path), c.encode(list(c.br, "1", "4", ""))) << "the list was written over";
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find(path.string()), std::string::npos) << logged[0];
      EXPECT_NE(logged[0].find("left as it is"), std::string::npos) << logged[0];
      continue;
    }
    EXPECT_TRUE(m->SaveState(state).ok);
    const std::string added =
        c.addCable ? "CableName4=" + c.writtenName + c.br + "Velocity4=0.7" + c.br + "CableLoss4=0.5" + c.br + "Frequency4=1000" + c.br
                   : std::string();
    // The new entry follows the section's last line, before the blank line that ends it.
    const std::string expected = c.encode(
        c.addCable ? list(c.br, "0.8", "5", "").insert(list(c.br, "0.8", "5", "").find("Owner3=lab") + 10 + c.br.size(), added)
                   : list(c.br, "0.8", "4", ""));
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_TRUE(logged.empty());
  }
}

}  // namespace
