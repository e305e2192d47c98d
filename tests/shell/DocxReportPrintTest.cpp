// The report from the main window: the print picture into the template of the "Image" folder,
// saved under a fresh name and handed to the desktop; a template that cannot be used gives the
// template box and no file, and the screen's look comes back either way.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/MemIniFile.h"
#include "model/ICalibrationFacade.h"
#include "model/IDeviceModel.h"
#include "model/ITranslation.h"
#include "model/Services.h"
#include "shell/DocxFixtures.h"
#include "shell/LangModule.h"
#include "shell/PrintRig.h"
#include "ui/DesktopOpener.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the message box, keeping each question as a (caption, text) pair and each notice
// as text instead of showing them.
class RecordingBox : public ui::MessageBox {
 public:
  // Answers every question with 1.
  int Ask(const std::string& text, const std::string& caption, Buttons, Icon) override {
    Asked.emplace_back(caption, text);
    return 1;
  }
  void Show(const std::string& text) override { Shown.push_back(text); }
  std::vector<std::pair<std::string, std::string>> Asked;
  std::vector<std::string> Shown;
};

class DocxReportPrint : public PrintRig {
 protected:
  // Two channels of 320 x 240; the previous box is kept so TearDown can restore it, and the
  // desktop hook records each path and answers with `opens`, so a test can act as if no program
  // opens reports. The "Image" folder is emptied so Reports sees only this test's files.
  void SetUp() override {
    BuildTwoChannels(320, 240);
    previousBox = ui::MessageBox::Install(&box);
    ui::OpenWithDesktopHook = [this](const std::string& path) {
      opened.push_back(path);
      return opens;
    };
    dir = platform::Paths::folder("Image");
    Clear();
  }
  // Undoes SetUp in reverse before the rig's own teardown, so no hook or box outlives the test.
  void TearDown() override {
    ui::OpenWithDesktopHook = nullptr;
    ui::MessageBox::Install(previousBox);
    Clear();
    PrintRig::TearDown();
  }
  // The error_code overloads keep a missing folder or a failed removal from throwing.
  void Clear() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  }
  // Files whose names begin with "Report_": rfind from position 0 is a prefix test.
  std::vector<fs::path> Reports() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("Report_", 0) == 0) out.push_back(e.path());
    return out;
  }
  // Reads the whole report in binary mode, then unpacks it into parts by name.
  static std::map<std::string, std::string> PartsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return docxfix::Parts(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }

  RecordingBox box;
  ui::MessageBox* previousBox = nullptr;
  std::vector<std::string> opened;
  // What the desktop hook returns; false acts as if no program could open the report.
  bool opens = true;
  fs::path dir;
};

TEST_F(DocxReportPrint, WithoutTemplateAPlainReportIsSavedAndOpened) {
  const std::string first = frm->PrintWithWord();
  // Report_, eight digits, a dash, six digits, then an optional dash and a number that tells apart
  // reports made in the same second.
  EXPECT_TRUE(std::regex_match(fs::path(first).filename().string(), std::regex(R"(Report_\d{8}-\d{6}(-\d+)?\.docx)")))
      << first;
  EXPECT_EQ(fs::path(first).parent_path(), dir);
  ASSERT_EQ(opened, std::vector<std::string>{first});
  EXPECT_TRUE(box.Asked.empty());
  EXPECT_TRUE(box.Shown.empty());
  const auto parts = PartsOf(first);
  std::string png;
  // Takes the picture under word/media/; a report without a template holds only the one picture.
  for (const auto& [name, data] : parts)
    if (name.rfind("word/media/", 0) == 0) png = data;
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  // The picture is the graph area's size, one picture pixel per screen pixel.
  EXPECT_EQ(picture.size(), QSize(frm->plGraphArea->Width(), frm->plGraphArea->Height()));
  // Both sides are turned into RGB32 so only pixel values, not storage formats, are compared.
  EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), frm->CreatePrintImage().convertToFormat(QImage::Format_RGB32));

  // A second report within the same second takes the next free name.
  const std::string second = frm->PrintWithWord();
  EXPECT_NE(second, first);
  // Both reports remain in the folder: the second never overwrote the first.
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(DocxReportPrint, TheTemplateGetsTheModelAndTheSerialNumber) {
  // Fixtures().front() is split_runs, whose placeholders are split across runs.
  const docxfix::Fixture f = docxfix::Fixtures().front();
  std::ofstream(dir / "PrintTemplate.dotx", std::ios::binary) << f.Template;
  // The older binary template only gives the box; the .dotx beside it is taken first.
  std::ofstream(dir / "PrintTemplate.dot", std::ios::binary) << "\xD0\xCF\x11\xE0";
  const std::string path = frm->PrintWithWord();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(box.Asked.empty());
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text nodes that are only spaces, so the joined text keeps the spaces
  // around inserted values.
  ASSERT_TRUE(doc.load_string(PartsOf(path)["word/document.xml"].c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  std::string text;
  // Joined over every text element in document order, so a value split across runs is checked
  // whole.
  for (const pugi::xpath_node& t : doc.select_nodes("//w:t")) text += t.node().text().get();
  const std::string model = Services().Device->GetModelName();
  const std::string serial = std::to_string(Services().CalibratorModule->GetSerialNumber());
  // No "<" left in the text means no placeholder, whole or partial, is left.
  EXPECT_EQ(text.find("<"), std::string::npos) << text;
  EXPECT_NE(text.find("Model: " + model + " S/N " + serial), std::string::npos) << text;
  // Exactly one drawing: the picture put where "<Image>" stood.
  EXPECT_EQ(doc.select_nodes("//w:drawing").size(), 1u);
}

TEST_F(DocxReportPrint, UnusableTemplatesGiveTheBoxAndNoFile) {
  // The inverted colours give a look that differs from the default, so the check after each
  // refusal shows the print's own look was undone.
  ViewProperties->SetInverseColor(true);
  const std::string look = LookText();
  const std::string dotx = (dir / "PrintTemplate.dotx").string(), dot = (dir / "PrintTemplate.dot").string();
  const docxfix::Fixture f = docxfix::Fixtures().front();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string name;
    const char* why;
  };
  // `name` is the path the box must name: the .dot itself in the first case, since no .dotx is
  // there, and the .dotx in the others.
  const Case cases[] = {
      {"a .dot", [&] { std::ofstream(dot, std::ios::binary) << "\xD0\xCF\x11\xE0 binary"; }, dot,
       "it is a .dot template; only .dotx templates are read"},
      // A file refused before it is read is said by the reader's own message, which names it.
      {"a folder", [&] { fs::create_directory(dotx); }, dotx, "it is a folder"},
      {"an empty file", [&] { std::ofstream(dotx, std::ios::binary); }, dotx, "it is empty"},
      {"a cut .dotx", [&] { std::ofstream(dotx, std::ios::binary) << f.Template.substr(0, f.Template.size() / 3); }, dotx,
       "it is a damaged or unknown package"},
      {"a text file", [&] { std::ofstream(dotx) << "not a template"; }, dotx, "it is a damaged or unknown package"},
      {"a text element holding a paragraph",
       [&] {
         std::ofstream(dotx, std::ios::binary) << docxfix::Zip(docxfix::TemplateEntries(
             "<w:p><w:r><w:t>&lt;Model&gt;<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r></w:p></w:t></w:r></w:p>"));
       },
       dotx, "a text element in it holds elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case so the previous case's file cannot be found instead.
    Clear();
    box.Asked.clear();
    opened.clear();
    c.make();
    // An empty path is how PrintWithWord reports that nothing was saved.
    EXPECT_EQ(frm->PrintWithWord(), "");
    ASSERT_EQ(box.Asked.size(), 1u);
    EXPECT_EQ(box.Asked[0].first, "Print Template Error");
    // Every refusal of a template reads as the refusals of every other kind of file.
    EXPECT_EQ(box.Asked[0].second, "The report template \"" + c.name + "\" is refused: " + c.why + "; nothing was changed");
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(LookText(), look);
    // The colour-change handler is in place again after the refused print.
    EXPECT_TRUE(static_cast<bool>(ViewProperties->OnChange));
  }
}

// The box says what is wrong in the user's language.
TEST_F(DocxReportPrint, TemplateRefusalReasonIsTranslated) {
  // A language module loaded from the Translation_RU table, swapped in for the service's current
  // one.
  TLangModule::TSetup setup;
  setup.TableResource = "Translation_RU";
  TLangModule russian(setup);
  ITranslation* const previous = Services().LangModule;
  Services().LangModule = &russian;
  const std::string dotx = (dir / "PrintTemplate.dotx").string();
  std::ofstream(dotx, std::ios::binary) << docxfix::Zip(docxfix::TemplateEntries(
      "<w:p><w:r><w:t>&lt;Model&gt;<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r></w:p></w:t></w:r></w:p>"));
  const std::string path = frm->PrintWithWord();
  // Restored before any assertion, so a failing assertion cannot leave the swapped module
  // installed for later tests.
  Services().LangModule = previous;
  EXPECT_EQ(path, "");
  ASSERT_EQ(box.Asked.size(), 1u);
  // The whole box in the user's language: what is wrong, and why.
  EXPECT_EQ(box.Asked[0].second, "Файл «" + dotx + "» (шаблон отчёта) не принят: текст в нём содержит элементы; ничего не изменено");
  EXPECT_EQ(box.Asked[0].first, "Ошибка шаблона печати");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DocxReportPrint, WithoutAnOpenerTheUserLearnsWhereTheReportIs) {
  // The desktop hook now reports that no program opened the file.
  opens = false;
  const std::string path = frm->PrintWithWord();
  // The report is still saved; only opening it failed.
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(box.Shown, std::vector<std::string>{"The report was saved as " + path +
                                                ", but no program to open it was found."});
}

}  // namespace
