// The print picture of a two-channel main window: colours, header and the look put back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "shell/PrintRig.h"
#include "ui/ImageCanvas.h"
#include "ui/Panel.h"

namespace {

// The most frequent colour of the picture.
QRgb Dominant(const QImage& image) {
  // Counts each colour with alpha masked off (& 0xFFFFFF), so the result compares directly with
  // plain 0xRRGGBB values; the image must not be empty, since max_element on an empty map returns
  // end().
  std::map<QRgb, int> count;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y) & 0xFFFFFF];
  // On a tie, max_element keeps the first maximum, and the map is ordered by key, so the smaller
  // RGB value wins.
  return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// True when every pixel has equal red, green and blue; alpha is not looked at, and an empty image
// gives true.
bool AllGrey(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
    }
  return true;
}

class PrintImage : public PrintRig {
 protected:
  // Each test starts from the two-channel demo window with a 640x480 graph area and no time stamp.
  void SetUp() override { BuildTwoChannels(640, 480); }
  // The chart of channel i within the picture, below a header of the given height.
  QImage Chart(const QImage& picture, int i, int header) {
    TRangeView* view = frm->GetView(i);
    // The plane's top-left corner in graph-area coordinates; the print picture shares that origin,
    // and a header only shifts it down.
    const QPoint at = view->DrawingPlane->mapTo(frm->plGraphArea, QPoint(0, 0));
    // Cuts out exactly the plane's width and height, so the chart colours are measured without the
    // area around the planes.
    return picture.copy(at.x(), at.y() + header, view->DrawingPlane->Width(), view->DrawingPlane->Height());
  }
};

TEST_F(PrintImage, BlackAndWhiteFollowsInversion) {
  // Scheme 2 is black and white; the keyword test below maps "bw" to 2.
  frm->PrintColor = 2;
  for (bool inverted : {true, false}) {
    SCOPED_TRACE(inverted ? "inverted" : "not inverted");
    frm->PrintInverted = inverted;
    const QImage picture = frm->CreatePrintImage();
    // With no time stamp there is no header, so the picture is exactly the graph area's size.
    ASSERT_EQ(picture.size(), QSize(frm->plGraphArea->Width(), frm->plGraphArea->Height()));
    for (int i = 0; i < 2; ++i) {
      const QImage chart = Chart(picture, i, 0);
      EXPECT_TRUE(AllGrey(chart));
      // The background dominates the chart: white when inverted, black otherwise.
      EXPECT_EQ(Dominant(chart), inverted ? 0xFFFFFFu : 0x000000u);
    }
  }
}

TEST_F(PrintImage, GreyScaleLeavesOnlyGreys) {
  frm->PrintColor = 1;
  frm->PrintInverted = false;
  const QImage picture = frm->CreatePrintImage();
  EXPECT_TRUE(AllGrey(picture));
  // The expected background is the grey that ColorToGray makes of the look's UndegroundColor.
  const TColor background = ColorToGray(ViewProperties->UndegroundColor);
  const QImage chart = Chart(picture, 0, 0);
  // TColor keeps red in its low byte.
  EXPECT_EQ(Dominant(chart), qRgb(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF) & 0xFFFFFF);
}

TEST_F(PrintImage, HeaderAddsTextHeightPlusTwoAndIsRightAligned) {
  frm->PrintColor = 2;
  frm->PrintInverted = false;
  const QImage plain = frm->CreatePrintImage();
  frm->PrintTime = true;
  const QImage headed = frm->CreatePrintImage();
  ui::ImageCanvas measure(1, 1);
  measure.SetFont(ViewProperties->ChartFont());
  // The header's height is the chart font's text height plus 2; for a text height of 14, the
  // headed picture is 480 + 16 = 496 high.
  const int header = measure.TextHeight("0") + 2;
  ASSERT_EQ(headed.height(), plain.height() + header);
  EXPECT_EQ(headed.width(), plain.width());
  // The header's text ends within a few pixels of the right edge and starts well right of the
  // middle; its background is the chart's (black here).
  int leftmost = headed.width(), rightmost = -1;
  for (int y = 0; y < header; ++y)
    for (int x = 0; x < headed.width(); ++x)
      if ((headed.pixel(x, y) & 0xFFFFFF) != 0) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  ASSERT_GE(rightmost, 0) << "no header text";
  // With width 640, the text must reach column 636 or further right.
  EXPECT_GE(rightmost, headed.width() - 4);
  // For 640 wide, the text must start right of column 320.
  EXPECT_GT(leftmost, headed.width() / 2);
  // The header only shifts the charts down; the chart content stays the same as in the plain
  // picture.
  EXPECT_EQ(Chart(headed, 0, header), Chart(plain, 0, 0));
}

TEST_F(PrintImage, LookClosureAndWindowColoursComeBack) {
  ViewProperties->SetInverseColor(true);
  const std::string before = LookText();
  const TColor color0 = frm->GetView(0)->Color(), color1 = frm->GetView(1)->Color();
  for (int scheme : {0, 1, 2}) {
    frm->PrintColor = scheme;
    // The time stamp is on for schemes 0 and 2 and off for 1, so both paths are checked for
    // putting the look back.
    frm->PrintTime = scheme != 1;
    (void)frm->CreatePrintImage();
    EXPECT_EQ(LookText(), before);
    // The look's change handler must still be installed after printing.
    EXPECT_TRUE(static_cast<bool>(ViewProperties->OnChange));
    EXPECT_EQ(frm->GetView(0)->Color(), color0);
    EXPECT_EQ(frm->GetView(1)->Color(), color1);
  }
}

TEST_F(PrintImage, LookComesBackAfterAThrowingChartPaint) {
  ViewProperties->SetInverseColor(true);
  const std::string before = LookText();
  const TColor color0 = frm->GetView(0)->Color(), color1 = frm->GetView(1)->Color();
  // The real hook is kept so it can be restored after the failure.
  const auto channelInfo = TDrawingPlane::ChannelInfoHook;
  // The charts ask for the channels while they paint; a failure there ends the picture.
  TDrawingPlane::ChannelInfoHook = []() -> TDrawingPlane::TChannelInfo { throw EAbort("chart paint failed"); };
  frm->PrintColor = 2;
  frm->PrintTime = true;
  EXPECT_THROW((void)frm->CreatePrintImage(), EAbort);
  // The hook is restored before the checks; otherwise the final CreatePrintImage would throw
  // again.
  TDrawingPlane::ChannelInfoHook = channelInfo;
  EXPECT_EQ(LookText(), before);
  EXPECT_TRUE(static_cast<bool>(ViewProperties->OnChange));
  EXPECT_EQ(frm->GetView(0)->Color(), color0);
  EXPECT_EQ(frm->GetView(1)->Color(), color1);
  // And the next picture is made as usual.
  EXPECT_NO_THROW((void)frm->CreatePrintImage());
}

TEST_F(PrintImage, ScreenPictureHasTheAreaSize) {
  const QImage picture = frm->CreateGraphImage();
  EXPECT_EQ(picture.size(), QSize(frm->plGraphArea->Width(), frm->plGraphArea->Height()));
}

TEST_F(PrintImage, SaveImageChoosesTheFormatByName) {
  QImage picture(7, 5, QImage::Format_RGB32);
  picture.fill(0xFF336699u);
  // The extension is matched without regard to case, and a name with no extension is saved as BMP.
  const std::pair<std::string, const char*> cases[] = {{"x.PNG", "PNG"}, {"x.bmp", "BMP"}, {"x", "BMP"}};
  for (const auto& [bare, format] : cases) {
    std::string name = bare;
    // SaveImage rewrites `name` in place to the full path in the Image folder.
    frm->SaveImage(name, picture);
    EXPECT_EQ(name, platform::Paths::folder("Image") + "/" + bare);
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(name), format)) << bare;
    // The loaded format may differ, so both sides are compared as RGB32.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
  }
}

TEST_F(PrintImage, FailedWriteKeepsTheOldFile) {
  QImage picture(3, 3, QImage::Format_RGB32);
  picture.fill(0xFF000000u);
  std::string name = "keep.png";
  frm->SaveImage(name, picture);
  // `name` now holds the full path that SaveImage wrote, not "keep.png".
  const auto size = std::filesystem::file_size(name);
  std::string bad = platform::Paths::folder("Image") + "/missing-folder/keep.png";
  // The folder does not exist, so the write fails with EAbort and must leave the earlier file
  // alone.
  EXPECT_THROW(frm->SaveImage(bad, picture), EAbort);
  EXPECT_EQ(std::filesystem::file_size(name), size);
}

TEST_F(PrintImage, ScreenShotsAreNumberedAndThePanelHidden) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::Paths::folder("Image");
  // The folder is emptied so that only the files made here decide the numbering.
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  std::ofstream(dir / "scrABCDE.png") << "x";
  std::ofstream(dir / "SCR00002.PNG") << "x";
  // "scrABCDE" has no number and is ignored; "SCR00002.PNG" counts despite its case, so the next
  // shot is 3.
  EXPECT_EQ(frm->SaveScreenShot(), (dir / "scr00003.png").string());
  // After the shot, the save panel is hidden.
  EXPECT_FALSE(frm->pnSaveScreen->Visible());
  EXPECT_EQ(frm->SaveScreenShot(), (dir / "scr00004.png").string());
  QImage back;
  EXPECT_TRUE(back.load(QString::fromStdString((dir / "scr00004.png").string())));
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

// A folder named like the next shot takes that name as a file would: the shot goes to the
// number after it instead of failing at every press.
TEST_F(PrintImage, ShotNameTakenByFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::Paths::folder("Image");
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  std::ofstream(dir / "scr00004.png") << "x";
  fs::create_directory(dir / "scr00005.png");
  // The file holds 4 and the folder holds 5, so the next free number is 6.
  EXPECT_EQ(frm->SaveScreenShot(), (dir / "scr00006.png").string());
  EXPECT_EQ(frm->SaveScreenShot(), (dir / "scr00007.png").string());
  EXPECT_TRUE(fs::is_directory(dir / "scr00005.png"));
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

// While it lives, the calling thread works without the capabilities that let root read any
// folder, so a folder of mode 0300 is unlistable for it too; their bits come back at the end.
// Other users have nothing to drop.
class TFolderPermissionsApply {
 public:
  TFolderPermissionsApply() {
    // A non-root user has no override capabilities to drop, so Ok() is true and the destructor
    // restores nothing.
    if (::geteuid() != 0) {
      ok_ = true;
      return;
    }
    // Version 3 uses two data structs (64 capability bits), which is why saved_ has two elements.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    // If capget fails, ok_ stays false and the test skips.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Both capabilities are numbered below 32, so they sit in element 0. Only the effective set is
    // cleared; the permitted set keeps them, so they can be raised again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ok_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    // The destructor restores the saved set only when capset actually changed it.
    dropped_ = ok_;
  }
  ~TFolderPermissionsApply() {
    if (dropped_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  bool Ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
  bool dropped_ = false;
};

// A picture folder that can be written but not listed (mode 0300) gives a message and no shot:
// guessing the number would overwrite "scr00000.png".
TEST_F(PrintImage, ShotFolderUnlistable) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::Paths::folder("Image");
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  const std::string precious = "the first shot of the day";
  std::ofstream(dir / "scr00000.png") << precious;
  // Mode 0300 gives the owner write and search but not read, so the folder cannot be listed.
  fs::permissions(dir, fs::perms::owner_write | fs::perms::owner_exec);
  std::string message;
  bool unlistable = false;
  {
    TFolderPermissionsApply apply;
    // The fixture stands only when the folder really cannot be listed here.
    DIR* probe = apply.Ok() ? ::opendir(dir.c_str()) : nullptr;
    unlistable = apply.Ok() && probe == nullptr;
    if (probe != nullptr) ::closedir(probe);
    if (unlistable) {
      try {
        frm->SaveScreenShot();
      } catch (const EAbort& e) {
        message = e.what();
      }
    }
  }
  // Full rights come back before reading, counting and cleaning up, so cleanup happens even when
  // the test then skips.
  fs::permissions(dir, fs::perms::owner_all);
  std::ifstream in(dir / "scr00000.png");
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  // The skip comes only after cleanup, so the folder is not left locked or filled.
  if (!unlistable) GTEST_SKIP() << "a folder of mode 0300 stays listable for this process (root could not drop its right to read any folder)";
  EXPECT_NE(message.find("cannot be listed"), std::string::npos) << message;
  EXPECT_EQ(kept, precious);
  // The only entry is the old scr00000.png, so no shot was written.
  EXPECT_EQ(entries, 1u) << "no shot was written";
  EXPECT_FALSE(frm->pnSaveScreen->Visible());
}

class PrintBitmap : public PrintImage {
 protected:
  // The printer hook is a static, so it is cleared so that later tests get the real printer
  // source.
  void TearDown() override {
    TMainFrm::PrinterHook = nullptr;
    PrintImage::TearDown();
  }
};

// The picture is fitted into the page less 118 on each side, keeping its aspect ratio: 800x600
// scales by 2244/800 = 2.805 to 2244x1683, and 400x2000 is bound by height, 3508-236 = 3272,
// giving width 400*3272/2000 = 654.
TEST(PrintBitmapRect, PrintRectTable) {
  struct Case { int w, h; ui::Rect expected; };
  const Case cases[] = {
      {800, 600, ui::Rect(118, 118, 118 + 2244, 118 + 1683)},
      {400, 2000, ui::Rect(118, 118, 118 + 654, 118 + 3272)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMainFrm::PrintRect(2480, 3508, 300, 300, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST_F(PrintBitmap, PrintsIntoAPdf) {
  const std::string pdf = platform::Paths::folder("Image") + "/print.pdf";
  // The hook returns a full-page A4 PDF printer at 300 dpi, so the output can be read back from a
  // file.
  TMainFrm::PrinterHook = [pdf] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setFullPage(true);
    printer->setResolution(300);
    return printer;
  };
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(0xFF204060u);
  frm->PrintBitmap(picture);
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  size_t pages = 0;
  for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos; at = bytes.find("/Type /Page\n", at + 1)) ++pages;
  size_t pageObjects = 0;
  // "/Type /Page" also matches "/Type /Pages", the page tree node, so those matches are not
  // counted.
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pageObjects;
  EXPECT_EQ(pageObjects, 1u);
  // The picture is embedded at its own 800x600 pixel size.
  EXPECT_NE(bytes.find("/Width 800"), std::string::npos);
  EXPECT_NE(bytes.find("/Height 600"), std::string::npos);
  (void)pages;
}

TEST_F(PrintBitmap, NoPrinterSaysSo) {
  // An empty pointer from the hook stands for no printer installed.
  TMainFrm::PrinterHook = [] { return std::unique_ptr<QPrinter>(); };
  try {
    frm->PrintToPrinter();
    ADD_FAILURE() << "printed without a printer";
  } catch (const EAbort& e) {
    EXPECT_STREQ(e.what(), "No printer is installed");
  }
}

}  // namespace

namespace {

class PrintKeywords : public PrintImage {};

TEST_F(PrintKeywords, ColourAndInversionTexts) {
  // Keywords match without regard to case, a first letter is enough ("G"), and unknown text falls
  // back to 0.
  const std::pair<const char*, int> colours[] = {{"gray", 1}, {"G", 1}, {"bw", 2}, {"Colour", 0}, {"xyz", 0}};
  frm->PrintColor = 1;
  for (auto [text, expected] : colours) {
    frm->SetPrintColorText(text);
    EXPECT_EQ(frm->PrintColor, expected) << text;
  }
  frm->PrintColor = 1;
  EXPECT_EQ(frm->GetPrintColorText(), "GRAY");
  // A value of 7, outside the schemes set here, reads back as "BW".
  frm->PrintColor = 7;
  EXPECT_EQ(frm->GetPrintColorText(), "BW");
  frm->SetPrintInvertText("norm");
  EXPECT_FALSE(frm->PrintInverted);
  EXPECT_EQ(frm->GetPrintInvertText(), "NORM");
  // "in" does not turn inversion on; only "Inverted" does.
  frm->SetPrintInvertText("in");
  EXPECT_FALSE(frm->PrintInverted);
  frm->SetPrintInvertText("Inverted");
  EXPECT_TRUE(frm->PrintInverted);
  EXPECT_EQ(frm->GetPrintInvertText(), "INV");
}

TEST_F(PrintKeywords, TouchstoneOfTheActiveChannelGoesToItsFolder) {
  // With touch type 0, the export gets the .s1p extension checked below.
  frm->TouchType = 0;
  // Points a sweep measured.
  TRange& channel = *frm->GetActiveChannel();
  // Every point of sweep 0 is given data, so the exported file has values to write.
  for (int i = 0; i < channel.GetCount(); ++i) channel.SetPointData(0, i, {0.5, 0.25});
  frm->SaveTouchstone("bench-export");
  const std::string path = platform::Paths::folder("Touchstone") + "/bench-export.s1p";
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  std::filesystem::remove(path);
}

}  // namespace
