// Every kind of file the program reads, as the program saved it and then cut short: each cut is
// refused and changes nothing, or loads exactly what the whole file loads. The kinds come from
// the readers' own list, so a reader added without a way to save and load it here fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "base/ProgramPaths.h"
#include "calibration/CalKit.h"
#include "calibration/CalStd.h"
#include "calibration/Calibr.h"
#include "display/RangeView.h"
#include "display/RangeViewSupport.h"
#include "instrument/CableStds.h"
#include "model/FileReadContract.h"
#include "model/FixtParam.h"
#include "model/Range.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "shell/DocxFixtures.h"
#include "shell/DocxReport.h"
#include "shell/MainFrmRig.h"
#include "traces/LimitLine.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/MemoryList.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"

namespace {

namespace fs = std::filesystem;

// How a load ended.
enum class TLoadEnd { Taken, Said };

// One kind of file: how the program saves a whole one, loads one, and what a load changes.
struct TKindRig {
  std::function<std::string()> Save;  // saves a whole file; its path
  // Throws when the file is refused; Said when it was taken in part and said so.
  std::function<TLoadEnd(const std::string& path)> Load;
  std::function<std::string()> Snapshot;  // everything a load of the kind may change
  std::function<void()> Disturb;          // makes the target differ from the saved file
  bool LineBreakCuts = true;  // a text: cut at its line ends; else at bytes all through it
  // A foreign text (no count, no final line break asked): a cut at a line end may load what its
  // whole lines hold, the whole file's first lines of the snapshot; a value cut in two is not
  // told from a shorter one there.
  bool MayLoadLeadingLines = false;
  // Where the cuts at every line end begin (before it only the ends of sections are cut): a
  // state names its sections from the start, and its hard cuts lie in its last sections, which
  // must be refused by what they hold.
  std::function<size_t(const std::string& whole)> EveryLineFrom = [](const std::string&) { return size_t{0}; };
};

std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::AtomicFile::read(path, bytes)) << path;
  return bytes;
}

// Where a file is cut: before and after every line break from byte `from` on, and before that
// at the line ends between sections; with insideLastValue also one character before the end of
// its last line. UTF-16 files are cut between units.
std::vector<size_t> TextCuts(const std::string& bytes, bool insideLastValue, size_t from) {
  const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const size_t unit = utf16 ? 2 : 1;
  std::vector<size_t> cuts;
  size_t lastLineEnd = 0;
  for (size_t at = utf16 ? 2 : 0; at + unit <= bytes.size(); at += unit) {
    const char c = bytes[at];
    if (utf16 && bytes[at + 1] != '\0') continue;
    if (c == '\r' || c == '\n') {
      if (at > 0 && bytes[at - unit] != '\r' && bytes[at - unit] != '\n') lastLineEnd = at;
      cuts.push_back(at);
      cuts.push_back(at + unit);
    }
  }
  if (insideLastValue && lastLineEnd > unit) cuts.push_back(lastLineEnd - unit);
  std::erase_if(cuts, [&](size_t at) {
    return at == 0 || at >= bytes.size() || (at < from && !(bytes[at] == '[' && bytes[at - unit] == '\n'));
  });
  return cuts;
}

// Where a binary file is cut: at fifty places through it and in its last bytes.
std::vector<size_t> ByteCuts(const std::string& bytes) {
  std::vector<size_t> cuts;
  for (size_t k = 1; k < 50; ++k) cuts.push_back(bytes.size() * k / 50);
  for (size_t back = 1; back <= 4 && back < bytes.size(); ++back) cuts.push_back(bytes.size() - back);
  return cuts;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return lines;
}

std::string CalibrationBytes(TCalibr& cal) {
  std::vector<uint8_t> stream;
  cal.WriteToStream(stream);
  return std::string(stream.begin(), stream.end());
}

// A kit of four standards of its own, like one of the module's.
struct TLooseKit {
  TLooseKit() : Kit(nullptr, "Cut kit") {
    for (const char* name : {"Short", "Open", "Load", "Thru"}) new TCalStd(&Kit, name, TCalStdValues{});
  }
  std::string Text() const {
    TMemIniFile ini;
    Kit.WriteIni(ini);
    return ini.GetText();
  }
  TCalKit Kit;
};

class FileReadersRefuseEveryCut : public MainFrmRig {
 protected:
  void SetUp() override {
    BuildOnHold();
    fs::create_directories(Folder());
  }

  static std::string Folder() { return platform::Paths::dataRoot() + "/cuts"; }
  TMeasurement& Trace() { return *frm->GetView(0)->Measurements->GetMeasurement(0); }
  TRange& Channel() { return *frm->GetView(0)->Range; }

  // The layouts of a state: as the program saves it, as the version before the ripple lines
  // saved it (no ripple key anywhere), and as the version before the limit lines (its trace
  // sections end with "DataMath").
  enum class TStateLayout { Current, BeforeRipple, BeforeLimit };

  // The state as the program saves it, in the layout asked for. The file ends with the last
  // window's trace, its marker and its memory, away from their defaults: a part of them missing
  // would load otherwise.
  TKindRig StateRig(TStateLayout layout) {
    TKindRig rig;
    rig.Save = [this, layout] {
      Trace().SetScaleDiv(0.25);
      TRangeView& view = *frm->GetView(3);
      for (int i = 0; i < view.Range->GetCount(); ++i) view.Range->SetPointData(0, i, TComplex{0.25 + 0.001 * i, -0.125});
      TMeasurement& last = *view.Measurements->GetMeasurement(view.Measurements->GetCount() - 1);
      last.SetScaleDiv(0.25);
      last.Markers->AddMarker();
      last.Memories->StoreData();
      // The layout before the limit lines had none to keep.
      if (layout == TStateLayout::BeforeLimit) {
        last.LimitLine->Clear();
      } else {
        last.LimitLine->ReplaceSegments({TLimitSegment{100.0, 900.0, -3.0, -4.0, 2}});
      }
      frm->SaveState("whole");
      const std::string path = platform::Paths::dataRoot() + "/State/whole.cfg";
      if (layout != TStateLayout::Current) {
        TMemIniFile ini;
        ini.LoadFromBytes(ReadAll(path));
        std::vector<std::string> sections;
        ini.ReadSections(sections);
        for (const std::string& section : sections) {
          for (const char* key : {"RippleTest", "ShowRippleLimit", "ShowRippleFailSign", "RippleSegmentCount"})
            ini.DeleteKey(section, key);
          const bool trace = section.rfind("RangeView", 0) == 0 && section.find("Measurement") != std::string::npos &&
                             section.find("Marker") == std::string::npos && section.find("Memory") == std::string::npos;
          if (layout != TStateLayout::BeforeLimit || !trace) continue;
          std::vector<std::string> keys;
          ini.ReadSection(section, keys);
          const auto dataMath = std::find(keys.begin(), keys.end(), "DataMath");
          EXPECT_NE(dataMath, keys.end()) << section;
          for (auto key = dataMath == keys.end() ? keys.end() : dataMath + 1; key != keys.end(); ++key)
            ini.DeleteKey(section, *key);
        }
        EXPECT_TRUE(platform::AtomicFile::write(path, ini.SaveToBytes()));
      }
      return path;
    };
    rig.Load = [this](const std::string& path) {
      frm->LoadState(path);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return frm->StateBytes(); };
    rig.Disturb = [this] { Trace().SetScaleDiv(0.5); };
    rig.EveryLineFrom = [](const std::string& whole) {
      std::string mark;
      for (char c : std::string("[RangeView3")) mark += {c, '\0'};
      const size_t at = whole.find(mark);
      EXPECT_NE(at, std::string::npos);
      return at;
    };
    return rig;
  }

  // A limit or ripple line of three segments, through the trace's own file commands.
  TKindRig LineRig(const std::string& name, const std::function<void()>& fill,
                   void (TMeasurement::*save)(const std::string&) const, void (TMeasurement::*load)(const std::string&),
                   const std::function<void()>& clear) {
    TKindRig rig;
    rig.Save = [this, name, fill, save] {
      fill();
      const std::string path = Folder() + "/" + name;
      (Trace().*save)(path);
      return path;
    };
    rig.Load = [this, load](const std::string& path) {
      (Trace().*load)(path);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return frm->StateBytes(); };
    rig.Disturb = clear;
    return rig;
  }

  TKindRig LimitRig() {
    const auto fill = [this] {
      std::vector<TLimitSegment> segments(3);
      for (int i = 0; i < 3; ++i) segments[i] = {100.0 + 300 * i, 350.0 + 300 * i, -10.0 - i, -1000.0 + i, 1 + i % 2};
      Trace().LimitLine->ReplaceSegments(segments);
    };
    return LineRig("whole.lim", fill, &TMeasurement::SaveLimitFile, &TMeasurement::LoadLimitFile,
                   [this] { Trace().LimitLine->Clear(); });
  }

  TKindRig RippleRig() {
    const auto fill = [this] {
      std::vector<TRippleSegment> segments(3);
      for (int i = 0; i < 3; ++i) {
        segments[i].BegArgument = 100.0 + 300 * i;
        segments[i].EndArgument = 350.0 + 300 * i;
        segments[i].RippleLimit = 1.5 + i;
        segments[i].RippleType = 1;
      }
      Trace().RippleLine->ReplaceSegments(segments);
    };
    return LineRig("whole.rlm", fill, &TMeasurement::SaveRippleFile, &TMeasurement::LoadRippleFile,
                   [this] { Trace().RippleLine->Clear(); });
  }

  TKindRig SegmentRig() {
    TKindRig rig;
    rig.Save = [this] {
      Channel().InsertSegment(0);
      const std::string path = Folder() + "/whole.seg";
      Channel().SaveSegmentTable(path);
      return path;
    };
    rig.Load = [this](const std::string& path) {
      Channel().LoadSegmentTable(path);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return frm->StateBytes(); };
    rig.Disturb = [this] { Channel().DeleteSegment(1); };
    return rig;
  }

  TKindRig KitRig() {
    TKindRig rig;
    rig.Save = [this] {
      for (int i = 0; i < 4; ++i) {
        kit_.Kit.GetStandard(i)->SetOffset(2, 1.25e9 + i);
        kit_.Kit.GetStandard(i)->SetC(1, 3.5e-26 * (i + 1));
      }
      const std::string path = Folder() + "/whole.dat";
      kit_.Kit.WriteFile(path, true);
      return path;
    };
    rig.Load = [this](const std::string& path) {
      kit_.Kit.ReadFile(path);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return kit_.Text(); };
    rig.Disturb = [this] {
      for (int i = 0; i < 4; ++i) kit_.Kit.GetStandard(i)->SetOffset(2, 7e8);
    };
    return rig;
  }

  TKindRig CableRig() {
    TKindRig rig;
    auto text = [] {
      TMemIniFile ini;
      ScannerModule->CableStds.SaveToIni(ini);
      return ini.GetText();
    };
    rig.Save = [] {
      ScannerModule->CableStds.Add(TCableStd("Mine", 0.8, 0.3));
      ScannerModule->SaveCableList("whole");
      return ScannerModule->CableListFile;
    };
    rig.Load = [](const std::string& path) {
      ScannerModule->LoadCableList(path);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = text;
    rig.Disturb = [] { ScannerModule->CableStds.Delete(ScannerModule->CableStds.Count() - 1); };
    return rig;
  }

  // A calibration of five points, as text and in its own form.
  void Calibrate(TCalibr& cal) {
    rangeview::SetCalibration(*frm->GetView(0), 5, 100.0, 900.0);
    std::vector<uint8_t> stream;
    frm->GetView(0)->UserCalibration->WriteToStream(stream);
    ASSERT_TRUE(cal.ReadFromStream(stream));
  }

  TKindRig CalibrationTextRig() {
    TKindRig rig;
    rig.Save = [this] {
      TCalibr source;
      Calibrate(source);
      const std::string path = Folder() + "/whole.txt";
      source.ExportToIni(path, "Channel0\\Correction\\11", "High");
      return path;
    };
    rig.Load = [this](const std::string& path) {
      const TCalibrationForm::TResult r = cal_->ImportFromIni(path);
      if (!r) throw EAbort(r.Reason);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return CalibrationBytes(*cal_); };
    rig.Disturb = [this] { cal_ = std::make_unique<TCalibr>(); };
    return rig;
  }

  TKindRig CalibrationRig() {
    TKindRig rig;
    rig.Save = [this] {
      TCalibr source;
      Calibrate(source);
      const std::string path = Folder() + "/whole.cal";
      source.SaveToFile(path);
      return path;
    };
    rig.Load = [this](const std::string& path) {
      const TCalibrationForm::TResult r = cal_->LoadFromFile(path);
      if (!r) throw EAbort(r.Reason);
      if (r.Status == TCalibrationForm::TStatus::LoadedWithoutExtension) {
        EXPECT_FALSE(r.Reason.empty()) << "taken in part without a word";
        return TLoadEnd::Said;
      }
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return CalibrationBytes(*cal_); };
    rig.Disturb = [this] { cal_ = std::make_unique<TCalibr>(); };
    rig.LineBreakCuts = false;
    return rig;
  }

  TKindRig NetworkRig() {
    TKindRig rig;
    rig.Save = [this] {
      for (int i = 0; i < Channel().GetCount(); ++i) Channel().SetPointData(0, i, TComplex{0.25 + 0.01 * i, -0.125});
      const std::string path = Folder() + "/whole.s1p";
      Channel().SaveTouchstone(path, 0, 0, 0);
      return path;
    };
    rig.Load = [this](const std::string& path) {
      network_.LoadByExtension(path);
      if (!network_.LoadError.empty()) throw EAbort(network_.LoadError);
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] {
      std::string text;
      for (int i = 0; i < network_.GetCount(); ++i) {
        text += FloatToText(network_.GetFrequency(i)) + " " + FloatToText(network_.GetS11(i).Re) + " " +
                FloatToText(network_.GetS11(i).Im) + "\n";
      }
      return text;
    };
    rig.Disturb = [this] { network_.Clear(); };
    rig.MayLoadLeadingLines = true;
    return rig;
  }

  TKindRig ReportTemplateRig() {
    TKindRig rig;
    rig.Save = [] {
      const std::string path = Folder() + "/whole.dotx";
      EXPECT_TRUE(platform::AtomicFile::write(path, docxfix::Fixtures().front().Template));
      return path;
    };
    rig.Load = [this](const std::string& path) {
      const std::string bytes = TFileReadContract::ReadBytes(TReadKind::ReportTemplate, path);
      TDocxReport report;
      report.Png = docxfix::PicturePng(64, 48);
      report.ImageWidth = 64;
      report.ImageHeight = 48;
      try {
        const std::vector<uint8_t> built = report.Build(&bytes);
        report_ = std::string(built.begin(), built.end());
      } catch (const EDocxTemplate& e) {
        // The window says it in a box that names the file.
        throw EAbort(path + ": " + e.what());
      }
      return TLoadEnd::Taken;
    };
    rig.Snapshot = [this] { return report_; };
    rig.Disturb = [this] { report_.clear(); };
    rig.LineBreakCuts = false;
    return rig;
  }

  // Saves a whole file with rig, then loads every cut of it over a target that differs.
  void CutEveryWay(const char* what, TKindRig rig) {
    SCOPED_TRACE(what);
    const std::string path = rig.Save();
    const std::string whole = ReadAll(path);
    ASSERT_FALSE(whole.empty());
    rig.Disturb();
    const std::string before = rig.Snapshot();
    ASSERT_EQ(rig.Load(path), TLoadEnd::Taken);
    const std::string loaded = rig.Snapshot();
    ASSERT_NE(loaded, before) << "the whole file changes nothing the test sees";
    rig.Disturb();
    ASSERT_EQ(rig.Snapshot(), before);

    const std::string cutPath = path.substr(0, path.rfind('.')) + "-cut" + path.substr(path.rfind('.'));
    const std::vector<std::string> loadedLines = Lines(loaded);
    const std::vector<size_t> cuts =
        rig.LineBreakCuts ? TextCuts(whole, !rig.MayLoadLeadingLines, rig.EveryLineFrom(whole)) : ByteCuts(whole);
    ASSERT_GT(cuts.size(), 3u);
    for (size_t at : cuts) {
      {
        // Written plainly: thousands of cuts need not wait for the disk.
        std::ofstream out(cutPath, std::ios::binary | std::ios::trunc);
        out.write(whole.data(), static_cast<std::streamsize>(at));
        ASSERT_TRUE(out.good());
      }
      const std::string where = "cut at byte " + std::to_string(at) + " of " + std::to_string(whole.size());
      TLoadEnd end = TLoadEnd::Taken;
      try {
        end = rig.Load(cutPath);
      } catch (const EAbort& e) {
        // Refused, naming the file, and nothing changed.
        EXPECT_NE(std::string(e.what()).find(fs::path(cutPath).filename().string()), std::string::npos)
            << where << ": " << e.what();
        ASSERT_TRUE(rig.Snapshot() == before) << where << ": refused, but the target changed";
        continue;
      }
      const std::string after = rig.Snapshot();
      if (end == TLoadEnd::Taken && after != loaded) {
        bool leading = rig.MayLoadLeadingLines;
        const std::vector<std::string> lines = Lines(after);
        for (size_t i = 0; leading && i < lines.size(); ++i) leading = i < loadedLines.size() && lines[i] == loadedLines[i];
        ASSERT_TRUE(leading) << where << ": loaded, but not what the whole file loads";
      }
      rig.Disturb();
      ASSERT_TRUE(rig.Snapshot() == before) << where;
    }
  }

  TLooseKit kit_;
  std::unique_ptr<TCalibr> cal_ = std::make_unique<TCalibr>();
  TFixtParam network_;
  std::string report_;
};

TEST_F(FileReadersRefuseEveryCut, EveryKindTheProgramReads) {
  const std::map<TReadKind, std::function<void()>> runs = {
      {TReadKind::State,
       [&] {
         CutEveryWay("state", StateRig(TStateLayout::Current));
         CutEveryWay("state of the layout before the ripple lines", StateRig(TStateLayout::BeforeRipple));
         CutEveryWay("state of the layout before the limit lines", StateRig(TStateLayout::BeforeLimit));
       }},
      {TReadKind::LimitLine, [&] { CutEveryWay("limit line", LimitRig()); }},
      {TReadKind::RippleLine, [&] { CutEveryWay("ripple line", RippleRig()); }},
      {TReadKind::SegmentTable, [&] { CutEveryWay("segment table", SegmentRig()); }},
      {TReadKind::CalKit, [&] { CutEveryWay("calibration kit", KitRig()); }},
      {TReadKind::CableList, [&] { CutEveryWay("cable list", CableRig()); }},
      {TReadKind::CalibrationText, [&] { CutEveryWay("calibration text", CalibrationTextRig()); }},
      {TReadKind::Calibration, [&] { CutEveryWay("calibration", CalibrationRig()); }},
      {TReadKind::Network, [&] { CutEveryWay("network", NetworkRig()); }},
      {TReadKind::ReportTemplate, [&] { CutEveryWay("report template", ReportTemplateRig()); }},
  };
  ASSERT_FALSE(TFileReadContract::Kinds().empty());
  for (const TReadKindRule& rule : TFileReadContract::Kinds()) {
    const auto run = runs.find(rule.Kind);
    ASSERT_NE(run, runs.end()) << "no way to save and load a " << rule.Name << " here";
    run->second();
  }
}

}  // namespace

namespace {

// A state that names a fixture file which has gone since loads the rest, says which file it
// left out, and the de-embedding it named reads off; back in place, the file is taken again.
class StateMissingFixtureFileIsSaid : public MainFrmRig {
 protected:
  void SetUp() override { BuildOnHold(); }
  static void WritePad(const std::string& path) {
    std::ofstream out(path);
    out << "# MHz S RI R 50\n";
    for (double mhz : {50.0, 600.0, 20000.0}) out << mhz << " 0 0 0.5 0 0.5 0 0 0\n";
  }
};

TEST_F(StateMissingFixtureFileIsSaid, TheLoadNamesItAndTheSwitchReadsOff) {
  const std::string pad = GetFixtureFilePath("pad.s2p");
  fs::create_directories(fs::path(pad).parent_path());
  WritePad(pad);
  TRange& channel = *frm->GetView(0)->Range;
  channel.LoadDeembeddingFile(0, "pad.s2p");
  channel.SetDeembeddingEnabled(0, true);
  ASSERT_TRUE(channel.GetDeembeddingEnabled(0));
  frm->SaveState("fixture");

  fs::remove(pad);
  channel.SetDeembeddingEnabled(0, false);
  std::vector<std::string> notes;
  frm->LoadState("fixture", &notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(pad), std::string::npos) << notes[0];
  EXPECT_FALSE(channel.GetDeembeddingEnabled(0));
  EXPECT_FALSE(channel.IsDeembeddingActive());

  // Loaded from the window, the same is said in a box.
  const size_t shownBefore = driver.Box().Shown().size();
  frm->LoadState("fixture");
  queue.runPending();
  ASSERT_EQ(driver.Box().Shown().size(), shownBefore + 1);
  EXPECT_NE(driver.Box().Shown().back().find(pad), std::string::npos) << driver.Box().Shown().back();

  WritePad(pad);
  notes.clear();
  frm->LoadState("fixture", &notes);
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_TRUE(channel.GetDeembeddingEnabled(0));
  EXPECT_TRUE(channel.IsDeembeddingActive());
}

}  // namespace
