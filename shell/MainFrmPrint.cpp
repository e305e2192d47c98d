// The main window's pictures: the print picture, screen shots, plain pictures, printing.
#include "shell/MainFrm.h"

#include "base/AsciiCase.h"
#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/TranslationKey.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "model/ICalibrationFacade.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "shell/BmpEncoder.h"
#include "shell/DocxReport.h"
#include "shell/PngEncoder.h"
#include "shell/ScreenShotNumber.h"
#include "shell/ShortDate.h"
#include "ui/DesktopOpener.h"
#include "ui/ImageCanvas.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <filesystem>
#include <string_view>

// When set, PrintBitmap takes its printer from here instead of the system's default printer.
std::function<std::unique_ptr<QPrinter>()> TMainFrm::PrinterHook;

namespace {

// Runs a closure when the scope ends, however it ends.
class TScopeGuard {
 public:
  explicit TScopeGuard(std::function<void()> f) : f_(std::move(f)) {}
  ~TScopeGuard() {
    // Exceptions are swallowed because a destructor that throws while another exception unwinds
    // the stack ends the program.
    try {
      f_();
    } catch (...) {
    }
  }
  // Not copyable, so the closure runs exactly once.
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

 private:
  std::function<void()> f_;
};


}  // namespace

// Builds a picture the size of the graph area. It fills the area's colour, then each shown
// window's background at its place. Each window's drawing plane is painted into a canvas of its
// own and drawn at the plane's position. Sizes are at least 1, so an unsized area still gives a
// valid image.
QImage TMainFrm::CreateGraphImage() {
  if (!plGraphArea)
    throw AbortWith("No channel area to picture", {});
  QImage image(std::max(1, plGraphArea->Width()), std::max(1, plGraphArea->Height()), QImage::Format_RGB32);
  ui::ImageCanvas canvas(&image);
  canvas.SetBrushColor(plGraphArea->Color());
  canvas.FillRect(ui::Rect(0, 0, image.width(), image.height()));
  for (int i = 0; i < kViewCount; ++i) {
    TRangeView* view = GetView(i);
    if (!view || view->isHidden())
      continue;
    // Mapping to the graph area gives the window's place within the picture, wherever the window
    // is nested.
    const QPoint at = view->mapTo(plGraphArea, QPoint(0, 0));
    canvas.SetBrushColor(view->Color());
    canvas.FillRect(ui::Rect(at.x(), at.y(), at.x() + view->Width(), at.y() + view->Height()));
    TDrawingPlane* plane = view->DrawingPlane;
    if (!plane || plane->Width() <= 0 || plane->Height() <= 0)
      continue;
    const QPoint planeAt = plane->mapTo(plGraphArea, QPoint(0, 0));
    ui::ImageCanvas chart(plane->Width(), plane->Height());
    view->BeginSnapshot();
    // Declared inside the loop, so each window's snapshot ends before the next window begins, also
    // when Paint throws.
    TScopeGuard endSnapshot([view] { view->EndSnapshot(); });
    plane->Paint(chart);
    chart.Flush();
    canvas.Draw(planeAt.x(), planeAt.y(), chart.Image());
  }
  canvas.Flush();
  return image;
}

// Recolours the display look for paper, takes the graph picture, and may add a time line above it.
// The guard restores the look, the handler and the window colours even when a step throws. Without
// ViewProperties, the plain graph picture is returned.
QImage TMainFrm::CreatePrintImage() {
  if (!plGraphArea)
    throw AbortWith("No channel area to picture", {});
  if (!ViewProperties)
    return CreateGraphImage();
  TViewProperties& look = *ViewProperties;
  TMemIniFile saved("");
  look.SaveToIni(saved);
  std::array<std::optional<TColor>, kViewCount> viewColors;
  // The change handler is moved out so the many setters below fire no change events. The guard
  // puts it back after the look is reloaded.
  TViewProperties::TChangeEvent change = std::move(look.OnChange);
  look.OnChange = nullptr;
  TScopeGuard restore([&] {
    for (int i = 0; i < kViewCount; ++i)
      if (viewColors[i] && GetView(i))
        GetView(i)->SetColor(*viewColors[i]);
    look.LoadFromIni(saved);
    look.OnChange = change;
    RedrawVisibleViews(nullptr);
  });

  // The screen's inversion is read before it is cleared, so PrintInverted can flip it. An inverted
  // screen with PrintInverted set prints non-inverted.
  const bool inverse = look.InverseColor;
  look.SetInverseColor(false);
  // PrintColor 1 (GRAY) turns each colour into its gray. PrintColor 2 (BW) uses white traces, text
  // and limits, gray grid and auxiliary colours, and 0 for the background and axis. PrintColor 0
  // keeps the colours.
  if (PrintColor == 1) {
    for (int i = 0; i < 4; ++i) {
      look.SetMainColor(i, ColorToGray(look.MainColor[i]));
      look.SetAuxColor(i, ColorToGray(look.AuxColor[i]));
    }
    look.UndegroundColor = ColorToGray(look.UndegroundColor);
    look.SetGridColor(ColorToGray(look.GridColor));
    look.SetXAxisColor(ColorToGray(look.XAxisColor));
    look.SetFontColor(ColorToGray(look.FontColor));
    look.SetLimitColor(ColorToGray(look.LimitColor));
    look.SetLimitPassColor(ColorToGray(look.LimitPassColor));
  } else if (PrintColor == 2) {
    for (int i = 0; i < 4; ++i) {
      look.SetMainColor(i, ui::clWhite);
      look.SetAuxColor(i, 0x808080);
    }
    look.UndegroundColor = 0;
    look.SetGridColor(0x808080);
    look.SetXAxisColor(0);
    look.SetFontColor(ui::clWhite);
    look.SetLimitColor(ui::clWhite);
    look.SetLimitPassColor(ui::clWhite);
  }
  look.SetInverseColor(PrintInverted ? !inverse : inverse);
  // Each channel window below ChannelCount gets a white frame colour. viewColors records the ones
  // to restore.
  for (int i = 0; i < ChannelCount && i < kViewCount; ++i)
    if (TRangeView* view = GetView(i)) {
      viewColors[i] = view->Color();
      view->SetColor(ui::clWhite);
    }
  // The redraw puts the new colours into the windows before they are pictured.
  RedrawVisibleViews(nullptr);

  const QImage area = CreateGraphImage();
  int header = 0;
  std::string headerText;
  ui::Font font = look.ChartFont();
  font.Color = look.GetFontColor();
  if (PrintTime) {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    headerText = (ShortDateText(now.date()) + " " +
                  locale.toString(now.time(), QLocale::LongFormat)).toStdString();
    // A 1x1 canvas serves only to measure the height of the time text in the chart font; 2 pixels
    // of space are added.
    ui::ImageCanvas measure(1, 1);
    measure.SetFont(font);
    header = measure.TextHeight(headerText) + 2;
  }
  QImage image(area.width(), area.height() + header, QImage::Format_RGB32);
  ui::ImageCanvas canvas(&image);
  canvas.SetBrushColor(look.GetUndegroundColor());
  canvas.FillRect(ui::Rect(0, 0, image.width(), image.height()));
  if (PrintTime) {
    canvas.SetFont(font);
    canvas.SetBrushStyle(ui::BrushStyle::Clear);
    // The time is right-aligned at the top; the clear brush draws the text with no box behind it.
    canvas.TextOut(image.width() - canvas.TextWidth(headerText), 0, headerText);
  }
  canvas.Draw(0, header, area);
  canvas.Flush();
  return image;
}

// A name with no '/' is placed in the Image folder, and name is updated so the caller learns the
// full path. A name ending in .png, in any case, gives PNG; any other name gives BMP. The file is
// written atomically, and a failure aborts with the reason.
void TMainFrm::SaveImage(std::string& name, const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    throw AbortWith("The picture is empty", {});
  if (name.find('/') == std::string::npos)
    name = platform::Paths::folder("Image") + "/" + name;
  // After conversion, each pixel is one 32-bit word, and rows are bytesPerLine apart.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const auto* pixels = reinterpret_cast<const uint32_t*>(rgb.constBits());
  const auto stride = static_cast<size_t>(rgb.bytesPerLine());
  const std::vector<uint8_t> bytes = EndsWithAsciiNoCase(name, ".png")
                                         ? EncodePng(rgb.width(), rgb.height(), pixels, stride)
                                         : EncodeBmp(rgb.width(), rgb.height(), pixels, stride);
  const platform::FileResult result = platform::AtomicFile::write(
      name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!result)
    throw AbortWith("Cannot write %1: %2", {name, FileReason(result)});
}

int TMainFrm::GetNextScreenShotNumber() {
  // The number is chosen from the names already in the Image folder; if none is left, the call
  // aborts.
  const std::optional<int> n = ChooseScreenShotNumber(TakenNames(platform::Paths::folder("Image")));
  if (!n)
    throw AbortWith("Every screen-shot number is taken: move or delete screen shots from the Image folder", {});
  return *n;
}

std::string TMainFrm::SaveScreenShot() {
  if (pnSaveScreen)
    pnSaveScreen->SetVisible(true);
  // The notice panel is hidden by the guard even when choosing, picturing or saving fails.
  TScopeGuard hide([this] {
    if (pnSaveScreen)
      pnSaveScreen->SetVisible(false);
  });
  // Shown now, painted in place: handling the pending events here would let a click or a
  // client's command run in the middle of the screen shot.
  if (pnSaveScreen) {
    FitStatusPanels();
    pnSaveScreen->Repaint();
  }
  // Returns the name with its folder, as completed by SaveImage.
  std::string name = ScreenShotName(GetNextScreenShotNumber());
  const QImage image = CreatePrintImage();
  SaveImage(name, image);
  return name;
}

// Saves the graph picture as the screen shows it, without the print colours or the time line.
void TMainFrm::SaveGraphImage(std::string name) { SaveImage(name, CreateGraphImage()); }

ui::Rect TMainFrm::PrintRect(int pageWidth, int pageHeight, double hdpi, double vdpi, int imageWidth, int imageHeight) {
  constexpr double kInchPerCm = 0.3937007874;
  // The margins are 1 cm on each side, in device pixels, rounded. At 600 dpi, that is 236.
  const int left = static_cast<int>(std::floor(hdpi * kInchPerCm + 0.5));
  const int top = static_cast<int>(std::floor(vdpi * kInchPerCm + 0.5));
  // Bad sizes or resolutions give an empty rectangle at the margin corner, so nothing is drawn.
  if (imageWidth <= 0 || imageHeight <= 0 || hdpi <= 0 || vdpi <= 0)
    return ui::Rect(left, top, left, top);
  int w = pageWidth - 2 * left;
  // The width fills the page between the margins, and the height keeps the image's proportions.
  // For example, a page of 4960 by 7016 at 600 dpi with an 800 by 600 image gives w 4488 and h
  // 3366, which fits under 6544.
  int h = static_cast<int>(std::floor(vdpi * (imageHeight * (w / hdpi) / imageWidth) + 0.5));
  const int maxH = pageHeight - 2 * top;
  // If the height is too tall, it is capped and the width is worked out again from it, keeping the
  // proportions.
  if (h > maxH) {
    h = maxH;
    w = static_cast<int>(std::floor(hdpi * (imageWidth * (h / vdpi) / imageHeight) + 0.5));
  }
  return ui::Rect(left, top, left + w, top + h);
}

void TMainFrm::PrintBitmap(const QImage& image) {
  std::unique_ptr<QPrinter> printer;
  if (PrinterHook) {
    printer = PrinterHook();
  } else {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull())
      printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  if (!printer)
    throw AbortWith("No printer is installed", {});
  // With full page, the painter's coordinates start at the paper's corner, matching fullRectPixels
  // and the 1 cm margins.
  printer->setFullPage(true);
  QPainter painter;
  if (!painter.begin(printer.get()))
    throw AbortWith("The printer cannot print", {});
  const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
  const ui::Rect r = PrintRect(page.width(), page.height(), printer->logicalDpiX(), printer->logicalDpiY(),
                               image.width(), image.height());
  // Without smooth transform, the scaled pixels keep hard edges.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), image);
  // end() can fail after drawing, for example when the print job is refused, and that failure is
  // reported too.
  if (!painter.end())
    throw AbortWith("The printer cannot print", {});
}

void TMainFrm::PrintToPrinter() { PrintBitmap(CreatePrintImage()); }

void TMainFrm::PrintWithWindows() {
  // The same name in the Image folder is overwritten on each call.
  std::string name = "$temp.png";
  SaveImage(name, CreatePrintImage());
  if (!ui::OpenWithDesktop(name))
    ui::MessageBox::Get().Show(
        TranslateFormat("The picture was saved as %1, but no program to open it was found.", {name}));
}

// Builds a .docx report holding the print picture as PNG, the model name and the serial number. It
// uses a PrintTemplate.dotx from the Image folder when one is present. It returns the saved path,
// or an empty string after a template refusal is shown.
std::string TMainFrm::PrintWithWord() {
  namespace fs = std::filesystem;
  TDocxReport report;
  {
    // The block scope frees the picture once it is encoded.
    const QImage image = CreatePrintImage().convertToFormat(QImage::Format_RGB32);
    report.Png = EncodePng(image.width(), image.height(), reinterpret_cast<const uint32_t*>(image.constBits()),
                           static_cast<size_t>(image.bytesPerLine()));
    report.ImageWidth = image.width();
    report.ImageHeight = image.height();
  }
  if (IDeviceModel* device = Services().Device) report.Model = device->GetModelName();
  if (ICalibrationFacade* calibrator = Services().CalibratorModule)
    report.SerialNumber = std::to_string(calibrator->GetSerialNumber());

  // ".dotx" before ".dot": the older binary template cannot be read here, so it is refused, with
  // that reason.
  const std::string folder = platform::Paths::folder("Image");
  const std::string dotx = folder + "/PrintTemplate.dotx", dot = folder + "/PrintTemplate.dot";
  std::error_code ec;
  std::string templateName, templateBytes;
  const char* refusal = nullptr;  // what is wrong with the template, as the user is told it
  std::string readRefusal;        // why the template file itself was refused, shown
  bool haveTemplate = false;
  // With symlink_status, a link counts as present even if it leads nowhere, so it reaches the
  // reader, which says why it is refused. A status error counts as absent.
  if (fs::exists(fs::symlink_status(dotx, ec))) {
    templateName = dotx;
    try {
      templateBytes = TFileReadContract::ReadBytes(TReadKind::ReportTemplate, dotx);
      haveTemplate = true;
    } catch (const std::exception& e) {
      readRefusal = ShownMessage(e);
    }
  } else if (fs::exists(fs::symlink_status(dot, ec))) {
    templateName = dot;
    refusal = TranslationKey("it is a .dot template; only .dotx templates are read");
  }
  // A read refusal is shown as the reader worded it, and no report is made.
  if (!readRefusal.empty()) {
    ui::MessageBox::Get().Ask(readRefusal, TranslateText("Print Template Error"), ui::MessageBox::Buttons::Ok,
                              ui::MessageBox::Icon::Error);
    return {};
  }
  std::vector<uint8_t> package;
  if (!refusal) {
    try {
      package = report.Build(haveTemplate ? &templateBytes : nullptr);
    } catch (const EDocxTemplate& e) {
      refusal = e.Reason();
    } catch (const std::exception& e) {
      throw AbortWith("Cannot make the report: %1", {e});
    }
  }
  if (refusal) {
    ui::MessageBox::Get().Ask(
        TFileReadContract::RefusalReason(TReadKind::ReportTemplate, templateName, TReason{refusal, TranslateText(refusal)})
            .OnScreen(),
        TranslateText("Print Template Error"), ui::MessageBox::Buttons::Ok, ui::MessageBox::Icon::Error);
    return {};
  }

  // A report never replaces another, not even one made within the same second.
  const std::string stamp = QLocale::c().toString(QDateTime::currentDateTime(), "yyyyMMdd-hhmmss").toStdString();
  std::string path = folder + "/Report_" + stamp + ".docx";
  // Suffixes count up from 2 until a name is free: Report_<stamp>.docx, then
  // Report_<stamp>-2.docx, and so on.
  for (int k = 2; fs::exists(fs::symlink_status(path, ec)); ++k)
    path = folder + "/Report_" + stamp + "-" + std::to_string(k) + ".docx";
  const platform::FileResult written = platform::AtomicFile::write(
      path, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
  if (!written)
    throw AbortWith("Cannot write %1: %2", {path, FileReason(written)});
  if (!ui::OpenWithDesktop(path))
    ui::MessageBox::Get().Show(
        TranslateFormat("The report was saved as %1, but no program to open it was found.", {path}));
  return path;
}

void TMainFrm::SaveTouchstone(const std::string& name) {
  TRange* channel = GetActiveChannel();
  if (!channel)
    throw AbortWith("No channel to write", {});
  // The active channel is written, with the path chosen by TouchType and the format and port
  // settings.
  channel->SaveTouchstone(TouchstoneFilePath(name, TouchType), TouchType, TouchFormat, SPort);
}

std::string TMainFrm::GetPrintColorText() const {
  // 0 reads COL, 1 reads GRAY, and any other value reads BW.
  return PrintColor == 0 ? "COL" : PrintColor == 1 ? "GRAY" : "BW";
}

void TMainFrm::SetPrintColorText(const std::string& text) {
  // Matching is by prefix in any case, so "gray scale" gives 1. Text that matches no word leaves
  // the setting unchanged.
  if (StartsWithAsciiNoCase(text, "COL"))
    PrintColor = 0;
  else if (StartsWithAsciiNoCase(text, "GRAY"))
    PrintColor = 1;
  else if (StartsWithAsciiNoCase(text, "BW"))
    PrintColor = 2;
}

std::string TMainFrm::GetPrintInvertText() const { return PrintInverted ? "INV" : "NORM"; }

void TMainFrm::SetPrintInvertText(const std::string& text) {
  // Matching is by prefix in any case, as in SetPrintColorText. Other text leaves the setting
  // unchanged.
  if (StartsWithAsciiNoCase(text, "INV"))
    PrintInverted = true;
  else if (StartsWithAsciiNoCase(text, "NORM"))
    PrintInverted = false;
}
