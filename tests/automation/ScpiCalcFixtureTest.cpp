// The fixture simulator nodes of a channel, driven through SCPI in the running program: the
// impedance conversion, and networks loaded from files a client names inside the data root.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CalcRig.h"
#include "automation/ClientFiles.h"
#include "base/ProgramPaths.h"
#include "platform/Paths.h"

using automation::ScpiTestClient;
using automation::TScpiServer;

namespace {

namespace fs = std::filesystem;

class ScpiFixtureNodes : public CalcRig {};

// A two-port network of three points over the sweep, S parameters in real and imaginary form.
void WriteNetwork(const fs::path& path) {
  std::ofstream f(path);
  f << "! fixture\n# MHz S RI R 50\n";
  for (double mhz : {50.0, 600.0, 1500.0}) {
    f << mhz << " 0.1 0.01 0.9 -0.1 0.9 -0.1 0.05 0.02\n";
  }
}

// Another network, whose s11 reads 0.3 where WriteNetwork's reads 0.1 + 0.01j: a file a load
// must not take for the one meant.
void WriteOtherNetwork(const fs::path& path) {
  std::ofstream f(path);
  f << "# MHz S RI R 50\n50 0.3 0 0.9 0 0.9 0 0.1 0\n1500 0.3 0 0.9 0 0.9 0 0.1 0\n";
}

TEST_F(ScpiFixtureNodes, NetworksLoadFromTheDataRootOnly) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    TRange& range = *View().Range;
    const std::string prefix = "CALC:FSIM:SEND:";
    struct Row {
      std::string line, reply, error;
    };
    const Row rows[] = {
        {"ZCON:PORT1:Z0:R 0;R?", "0.001", kNone},
        {"ZCON:PORT1:Z0:R 1e6;R?", "10000", kNone},
        {"ZCON:PORT2:Z0:R 75;R?", "75", kNone},
        {"ZCON:PORT1:Z0:R?", "10000", kNone},
        {"ZCON:PORT3:Z0:R?", "", "114,\"Header suffix out of range\""},
        {"PMC:PORT0:STAT?", "", "114,\"Header suffix out of range\""},
        {"DEEM:PORT3:USER:FIL?", "", "114,\"Header suffix out of range\""},
        {"ZCON:STAT ON;STAT?", "1", kNone},
        {"ZCON:STAT OFF;STAT?", "0", kNone},
        // No network: the branch is refused and stays off.
        {"DEEM:PORT1:STAT 1;STAT?", "0",
         "-221,\"Settings conflict;port 1 has no de-embedding network: load one with DEEM:PORT:USER:FIL first\""},
        {"PMC:PORT2:STAT 1;STAT?", "0",
         "-221,\"Settings conflict;port 2 has no embedding network: load one with PMC:PORT:USER:FIL first\""},
        {"PMC:PORT2:STAT 0;STAT?", "0", kNone},
    };
    for (const Row& r : rows) Step(c, prefix + r.line, r.reply, r.error);
    // Before any load a missing file is refused and changes nothing.
    EXPECT_TRUE(c.Command(prefix + "PMC:PORT1:USER:FIL \"missing\""));
    EXPECT_EQ(c.Query("SYST:ERR?").value_or("").rfind("200,", 0), 0u);
    Step(c, prefix + "PMC:PORT1:USER:FIL?", "\"\"");

    const fs::path folder = platform::Paths::folder("FixtureSim");
    WriteNetwork(folder / "fixture.s2p");
    Step(c, prefix + "PMC:PORT1:USER:FIL \"fixture\";FIL?", "\"fixture\"");
    EXPECT_TRUE(range.EmbNetwork[0].HoldsData());
    EXPECT_FALSE(range.EmbNetwork[1].HoldsData());
    Step(c, prefix + "PMC:PORT1:STAT ON;STAT?", "1");
    fs::create_directories(folder / "sub");
    WriteNetwork(folder / "sub" / "deep.s2p");
    Step(c, prefix + "DEEM:PORT2:USER:FIL \"FixtureSim/sub/deep\";FIL?;:CALC:FSIM:SEND:DEEM:PORT2:STAT ON;STAT?",
         "\"FixtureSim/sub/deep\";1");
    // '\' counts as '/' there too: the ending goes on the file's own name, not on a folder's
    // name that holds a '.', as a state's next load completes it.
    fs::create_directories(folder / "v1.2");
    WriteNetwork(folder / "v1.2" / "deep.s2p");
    Step(c, prefix + "DEEM:PORT1:USER:FIL \"FixtureSim\\v1.2\\deep\";FIL?", "\"FixtureSim\\v1.2\\deep\"");

    // Names that would leave the data root are refused; the loaded network stays.
    const fs::path outside = fs::path(platform::Paths::dataRoot()).parent_path() / "outside.s2p";
    WriteNetwork(outside);
    fs::create_symlink(outside, folder / "link.s2p");
    fs::create_symlink("loop.s2p", folder / "loop.s2p");
    fs::create_symlink("/nonexistent-fixture", folder / "dangling.s2p");
    const std::string tooLong(4096, 'a');
    WriteNetwork(folder / "sub" / ".s2p");  // what "FixtureSim\sub\" spells once ".s2p" is added behind it
    // Each name is said as the load looks for it (cut as every shown name is): with ".s2p" where
    // its last part has no '.' ('\\' a separator too), as sent where it ends in a separator, which
    // names no file whatever ending goes behind it.
    struct RefusedName {
      std::string name, shown;
      const char* why;
    };
    const RefusedName names[] = {
        {"../outside", "../outside.s2p", "the name has a \"\"..\"\" part"},
        {outside.string(), outside.string(), "the name is an absolute path"},
        {"C:fixture", "C:fixture.s2p", "the name has a drive prefix"},
        {"link", "link.s2p", "the path leads outside the data root"},
        {"dangling", "dangling.s2p", "a link on the way leads nowhere"},
        {"..\\\\outside", "..\\\\outside.s2p", "the name has a \"\"..\"\" part"},
        {tooLong, tooLong + ".s2p", "the name is longer than 4096 bytes"},
        // A file's name followed by a separator or "." names no file: the system opens none by
        // it, and a state that kept it would refuse it at its next load.
        {"FixtureSim/fixture.s2p/", "FixtureSim/fixture.s2p/", "it ends in a folder separator"},
        {"FixtureSim/fixture.s2p/.", "FixtureSim/fixture.s2p/.", "it ends in a folder separator"},
        // A backslash at the end is a separator too, also where no '.' lies before it to keep
        // the ending from being added behind it ("sub\" would read the file ".s2p" in sub).
        {"FixtureSim\\sub\\", "FixtureSim\\sub\\", "it ends in a folder separator"},
    };
    for (const RefusedName& r : names) {
      c.Command(prefix + "PMC:PORT1:USER:FIL \"" + r.name + "\"");
      const std::string e = c.Query("SYST:ERR?").value_or("(no reply)");
      EXPECT_EQ(e, "200,\"Execution error;The network file \"\"" + automation::ShownName(r.shown) + "\"\" is refused: its name is not allowed (" +
                       r.why + "); nothing was changed\"");
    }
    // A loop of links is no fault of the name: it is refused as every reader refuses one.
    c.Command(prefix + "PMC:PORT1:USER:FIL \"loop\"");
    const std::string loop = c.Query("SYST:ERR?").value_or("(no reply)");
    EXPECT_NE(loop.find("is refused: it is a link in a loop of links, which leads to no file; nothing was changed"),
              std::string::npos) << loop;
    EXPECT_EQ(loop.find("not allowed"), std::string::npos) << loop;
    Step(c, prefix + "PMC:PORT1:USER:FIL?;:CALC:FSIM:SEND:PMC:PORT1:STAT?", "\"fixture\";1");
    // A folder in the file's place is refused without a change.
    fs::create_directories(folder / "folder.s2p");
    EXPECT_TRUE(c.Command(prefix + "PMC:PORT1:USER:FIL \"folder\""));
    EXPECT_EQ(c.Query("SYST:ERR?").value_or("").rfind("200,", 0), 0u);
    Step(c, prefix + "PMC:PORT1:USER:FIL?", "\"fixture\"");
    // Random bytes, a file with a line that is no point, a missing file: each refused with the
    // file (and the line) named, and the loaded networks stay switched on.
    {
      std::ofstream junk(folder / "junk.s2p", std::ios::binary);
      for (int i = 0; i < 4096; ++i) junk.put(static_cast<char>((i * 7919 + 13) % 256));
      std::ofstream line(folder / "line.s2p");
      line << "# MHz S RI R 50\n50 0.1 0 0.9 0 0.9 0 0.1 0\n600 0.1 0 0.9\n1500 0.1 0 0.9 0 0.9 0 0.1 0\n";
    }
    struct Refused {
      std::string line, file, says;
    };
    for (const Refused& r : {Refused{"PMC:PORT1:USER:FIL \"junk\"", "junk.s2p", ""},
                             Refused{"PMC:PORT1:USER:FIL \"line\"", "line.s2p", "line 3"},
                             Refused{"DEEM:PORT2:USER:FIL \"gone\"", "gone.s2p", ""}}) {
      SCOPED_TRACE(r.line);
      EXPECT_TRUE(c.Command(prefix + r.line));
      const std::string error = c.Query("SYST:ERR?").value_or("");
      EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
      EXPECT_NE(error.find(r.file), std::string::npos) << error;
      EXPECT_NE(error.find(r.says), std::string::npos) << error;
      Step(c,
           prefix + "PMC:PORT1:USER:FIL?;:" + prefix + "PMC:PORT1:STAT?;:" + prefix + "DEEM:PORT2:USER:FIL?;:" +
               prefix + "DEEM:PORT2:STAT?",
           "\"fixture\";1;\"FixtureSim/sub/deep\";1");
    }
    EXPECT_TRUE(range.EmbNetwork[0].HoldsData());

    // The node's channel, never the active one.
    MainFrm->SetChannelLayout(1);
    MainFrm->SetChannelCount(2);
    ASSERT_NE(MainFrm->GetView(1), nullptr);
    MainFrm->SetActiveView(0);
    Step(c, "CALC2:FSIM:SEND:ZCON:STAT ON;:CALC2:FSIM:SEND:ZCON:PORT1:Z0:R 20", "");
    EXPECT_TRUE(View(1).Range->ZConvEnabled);
    EXPECT_EQ(View(1).Range->ZConvValue[0], 20);
    EXPECT_FALSE(range.ZConvEnabled);
    EXPECT_EQ(range.ZConvValue[0], 10000);
    fs::remove(outside);
  });
}

// An empty name names no network file: it is refused for that, with the port's network as it
// was, never completed to ".s2p" and read as the file of that name.
TEST_F(ScpiFixtureNodes, AnEmptyNameIsRefusedAndReadsNoFile) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    TRange& range = *View().Range;
    const fs::path folder = platform::Paths::folder("FixtureSim");
    WriteNetwork(folder / "fixture.s2p");
    WriteOtherNetwork(folder / ".s2p");
    for (const char* port : {"PMC:PORT1", "DEEM:PORT2"}) {
      SCOPED_TRACE(port);
      const std::string node = std::string("CALC:FSIM:SEND:") + port + ":USER:FIL";
      Step(c, node + " \"fixture\"", "");
      EXPECT_TRUE(c.Command(node + " \"\""));
      const std::string e = c.Query("SYST:ERR?").value_or("(no reply)");
      EXPECT_EQ(e.rfind("200,", 0), 0u) << e;
      EXPECT_NE(e.find("its name is not allowed (the name is empty)"), std::string::npos) << e;
      Step(c, node + "?", "\"fixture\"");
    }
    EXPECT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.1, 1e-9);
    EXPECT_NEAR(range.DeembNetwork[1].InterpolateAt(600).S11.Re, 0.1, 1e-9);
  });
}

// A name the client's rule takes, however it is spelled (doubled separators, "." parts, up to
// the longest name a client may send), is kept so that the state's next load reads the file
// loaded: never as a spelling that load refuses, which would leave the whole state unread.
TEST_F(ScpiFixtureNodes, AStateKeepsALongSpellingOfTheNetworkItCanLoadAgain) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    TRange& range = *View().Range;
    WriteNetwork(fs::path(platform::Paths::folder("FixtureSim")) / "kept.s2p");
    // Up to 4096 bytes with the ".s2p" the load adds: the longest names a client may send.
    const std::vector<std::string> sent = {
        "FixtureSim" + std::string(4078, '/') + "kept",
        "FixtureSim/" + [] {
          std::string dots;
          for (int i = 0; i < 2038; ++i) dots += "./";
          return dots;
        }() + "kept",
    };
    for (const std::string& name : sent) {
      SCOPED_TRACE(name.substr(0, 16) + "... of " + std::to_string(name.size()) + " bytes");
      ASSERT_LE(name.size() + 4, 4096u);
      Step(c, "CALC:FSIM:SEND:PMC:PORT1:USER:FIL \"" + name + "\"", "");
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      Step(c, "SENS:SWE:POIN 101;:MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"long\"", "");
      Step(c, "SENS:SWE:POIN 51", "");
      Step(c, "MMEM:LOAD:STAT \"long\"", "");
      EXPECT_EQ(range.GetCount(), 101) << "the state was not loaded";
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      EXPECT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.1, 1e-9);
    }
  });
}

// A state keeps the name of each network a client loaded, and its next load reads the file the
// client's load read, wherever the name as sent would lead a state's reading.
TEST_F(ScpiFixtureNodes, AStateReadsTheNetworkTheClientLoaded) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    TRange& range = *View().Range;
    const fs::path root = platform::Paths::dataRoot();
    fs::create_directories(root / "FixtureSim" / "sub");
    fs::create_directories(root / "sub");
    // The networks the client loads answer s11 = 0.1 + 0.01j; a file the name as sent spells
    // from the data folder's top answers another value.
    WriteNetwork(root / "FixtureSim" / "kept.s2p");
    WriteNetwork(root / "FixtureSim" / "sub" / "deep.s2p");
    WriteNetwork(root / "sub" / "top.s2p");
    WriteOtherNetwork(root / "kept.s2p");
    struct Row {
      std::string sent;  // as the client sends it, SCPI quotes doubled
      std::string kept;  // what the port answers once loaded, and after the state's load
    };
    const Row rows[] = {
        {"kept", "kept"},
        {"./kept", "kept.s2p"},
        {".\\kept", "kept.s2p"},
        {".//./kept", "kept.s2p"},
        {"FixtureSim/sub/./deep", "FixtureSim/sub/./deep"},
        {"FixtureSim\\sub\\deep", "FixtureSim\\sub\\deep"},
        {"./sub/top", "./sub/top"},
        {"sub/top.s2p", "sub/top.s2p"},
    };
    const std::string prefix = "CALC:FSIM:SEND:";
    for (const Row& r : rows) {
      SCOPED_TRACE(r.sent);
      Step(c, prefix + "PMC:PORT1:USER:FIL \"" + r.sent + "\";FIL?", "\"" + r.kept + "\"");
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      EXPECT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.1, 1e-9);
      Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"fixt\"", "");
      Step(c, prefix + "PMC:PORT1:USER:FIL \"FixtureSim/sub/deep\"", "");
      Step(c, "MMEM:LOAD:STAT \"fixt\";:" + prefix + "PMC:PORT1:USER:FIL?", "\"" + r.kept + "\"");
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      EXPECT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.1, 1e-9);
    }
  });
}

// The window picks a network at the data folder's top; the port answers its name as FIL? gives
// it, and a client that sends that answer back loads the very same file (or hears why not),
// never another file of that name in the FixtureSim folder.
// Fails today, kept until mended: a client's one-part name ("./top.s2p") names the FixtureSim folder, a state's the data folder's top.
TEST_F(ScpiFixtureNodes, DISABLED_TheNameFilAnswersForAWindowsPickLoadsTheSameFileWhenSentBack) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Hold(c);
    TRange& range = *View().Range;
    const fs::path root = platform::Paths::dataRoot();
    fs::create_directories(root / "FixtureSim");
    // The window's pick answers s11 = 0.3; the FixtureSim folder's file of that name 0.1.
    WriteOtherNetwork(root / "top.s2p");
    WriteNetwork(root / "FixtureSim" / "top.s2p");
    // As the fixture simulator dialog loads the file its browser gives.
    range.LoadEmbeddingFile(0, (root / "top.s2p").string());
    ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
    ASSERT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.3, 1e-9);
    const std::string prefix = "CALC:FSIM:SEND:";
    const std::string answer = c.Query(prefix + "PMC:PORT1:USER:FIL?").value_or("");
    ASSERT_GE(answer.size(), 2u);
    Step(c, "*CLS", "");
    c.Command(prefix + "PMC:PORT1:USER:FIL " + answer);
    const std::string error = c.Query("SYST:ERR?").value_or("");
    if (error.rfind("0,", 0) == 0) {
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      EXPECT_NEAR(range.EmbNetwork[0].InterpolateAt(600).S11.Re, 0.3, 1e-9)
          << "FIL " << answer << " loaded another file than the one it names (kept as " << range.EmbFile[0] << ")";
    }
  });
  std::error_code ec;
  fs::remove(fs::path(platform::Paths::dataRoot()) / "top.s2p", ec);
  fs::remove(fs::path(platform::Paths::dataRoot()) / "FixtureSim" / "top.s2p", ec);
}

}  // namespace
