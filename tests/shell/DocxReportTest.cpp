// The report package: placeholders of the body replaced (split runs, tables), the picture in
// place as a PNG part with its relationship and content type, every other part of the template
// kept; templates that cannot be used are refused, whatever their bytes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <random>
#include <set>

#include "base/AsciiCase.h"
#include "shell/DocxFixtures.h"
#include "shell/DocxReport.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The model begins with a space and goes in as it stands, so "Model: " before it gives two spaces
// in the expected texts; the PNG is PicturePng of the same size as the stated width and height.
TDocxReport MakeReport(int w = kWidth, int h = kHeight) {
  TDocxReport r;
  r.Model = " TERVAN K30";
  r.SerialNumber = "1234";
  r.Png = docxfix::PicturePng(w, h);
  r.ImageWidth = w;
  r.ImageHeight = h;
  return r;
}

std::vector<uint8_t> Build(const TDocxReport& report, const docxfix::Fixture& f) {
  // Fixtures without a template pass nullptr, so Build makes its report from nothing.
  return report.Build(f.HasTemplate ? &f.Template : nullptr);
}

bool Is(const pugi::xml_node& n, const char* name) { return std::string(n.name()) == name; }

// The text of a paragraph's own runs, split at its drawing (before, after).
std::pair<std::string, std::string> TextAround(const pugi::xml_node& paragraph) {
  // Walks every descendant in document order: text before the first drawing goes to first, text
  // after it to second, and the drawing's own contents are skipped.
  std::pair<std::string, std::string> out;
  bool after = false;
  std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
    for (pugi::xml_node c : n.children()) {
      if (Is(c, "w:drawing")) {
        after = true;
        continue;
      }
      if (Is(c, "w:t")) (after ? out.second : out.first) += c.text().get();
      walk(c);
    }
  };
  walk(paragraph);
  return out;
}

// Only text elements under the body, in document order, so header text never counts.
std::string BodyText(const pugi::xml_document& doc) {
  std::string text;
  for (const pugi::xpath_node& t : doc.select_nodes("/w:document/w:body//w:t")) text += t.node().text().get();
  return text;
}

// Starts from the parent, so n itself never matches; returns a null node when no ancestor has that
// name.
pugi::xml_node Ancestor(pugi::xml_node n, const char* name) {
  for (n = n.parent(); n; n = n.parent())
    if (Is(n, name)) return n;
  return {};
}

// Four bytes from `at`, most significant first, as PNG stores its numbers.
uint32_t BigEndian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// What every report must be, whatever its template.
void CheckPackage(const std::vector<uint8_t>& bytes, const TDocxReport& report, const docxfix::Fixture& f,
                  int64_t textWidthEmu) {
  SCOPED_TRACE(f.Name);
  const docxfix::Entries entries = docxfix::Unzip(std::string(bytes.begin(), bytes.end()));
  ASSERT_FALSE(entries.empty());
  // The content types part must still come first in the package.
  EXPECT_EQ(entries.front().first, "[Content_Types].xml");
  std::map<std::string, std::string> parts(entries.begin(), entries.end());
  // A name given twice collapses in the map, so the sizes differ.
  ASSERT_EQ(parts.size(), entries.size()) << "a part twice";

  // Content types: the main part is a document now, PNG is known once.
  pugi::xml_document types;
  ASSERT_TRUE(types.load_string(parts["[Content_Types].xml"].c_str()));
  int png = 0, main = 0;
  for (pugi::xml_node c : types.document_element().children()) {
    // Lowercased because a template may declare the extension in capitals, as the old-picture
    // template does.
    const std::string ext = LowerAscii(c.attribute("Extension").value());
    if (Is(c, "Default") && ext == "png") {
      ++png;
      EXPECT_STREQ(c.attribute("ContentType").value(), "image/png");
    }
    if (Is(c, "Override") && std::string(c.attribute("PartName").value()) == "/word/document.xml") {
      ++main;
      // The main part's type has changed from the template's to a document's.
      EXPECT_STREQ(c.attribute("ContentType").value(),
                   "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    }
  }
  EXPECT_EQ(png, 1);
  EXPECT_EQ(main, 1);

  // The body: no placeholder left, the texts in.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(parts["word/document.xml"].c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  const std::string text = BodyText(doc);
  // No placeholder may be left in any report, even one without a template.
  for (const char* placeholder : {"<Model>", "<SerialNum>", "<Image>"})
    EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder << " in " << text;
  // The model and serial only appear when the body had placeholders for them.
  if (f.PlaceholderInBody) {
    EXPECT_NE(text.find("TERVAN K30"), std::string::npos) << text;
    EXPECT_NE(text.find("1234"), std::string::npos) << text;
  }

  // One drawing; its relationship names a PNG part of the picture's size: ours.
  const pugi::xpath_node_set drawings = doc.select_nodes("//w:drawing");
  ASSERT_EQ(drawings.size(), 1u);
  const pugi::xml_node drawing = drawings.first().node();
  // The blip's r:embed attribute is the id of the relationship that names the picture part.
  const std::string embed = drawing.select_node(".//a:blip").node().attribute("r:embed").value();
  pugi::xml_document rels;
  ASSERT_TRUE(rels.load_string(parts["word/_rels/document.xml.rels"].c_str()));
  std::set<std::string> ids;
  std::string target;
  for (pugi::xml_node r : rels.document_element().children("Relationship")) {
    // insert returns false on a repeated id, which fails the check.
    EXPECT_TRUE(ids.insert(r.attribute("Id").value()).second) << "id twice: " << r.attribute("Id").value();
    if (embed == r.attribute("Id").value()) {
      EXPECT_STREQ(r.attribute("Type").value(), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
      target = r.attribute("Target").value();
    }
  }
  ASSERT_FALSE(target.empty()) << "no relationship " << embed;
  // Relationship targets are relative to word/, where the main document sits.
  const std::string& picture = parts["word/" + target];
  // 24 bytes reach the end of the IHDR height: 8 of signature, 4 of length, 4 of chunk type, then
  // width at 16 and height at 20.
  ASSERT_GE(picture.size(), 24u) << target;
  // Bytes 1 to 3 of the signature spell PNG.
  EXPECT_EQ(picture.compare(1, 3, "PNG"), 0);
  EXPECT_EQ(BigEndian(picture, 16), static_cast<uint32_t>(report.ImageWidth));
  EXPECT_EQ(BigEndian(picture, 20), static_cast<uint32_t>(report.ImageHeight));
  // The part is byte for byte the PNG the report was given.
  EXPECT_EQ(picture, std::string(report.Png.begin(), report.Png.end()));

  // Its size on the page: 9525 EMU per pixel, shrunk to the text width, never enlarged.
  const pugi::xml_node extent = drawing.select_node(".//wp:extent").node();
  // For 640 x 480: 640 x 9525 = 6,096,000 EMU, above 5,731,510, so cy = llround(480 x 5,731,510 /
  // 640) = 4,298,633 and cx becomes the text width.
  int64_t cx = int64_t{report.ImageWidth} * 9525, cy = int64_t{report.ImageHeight} * 9525;
  if (cx > textWidthEmu) {
    cy = std::llround(static_cast<double>(report.ImageHeight) * textWidthEmu / report.ImageWidth);
    cx = textWidthEmu;
  }
  EXPECT_EQ(extent.attribute("cx").as_llong(), cx);
  EXPECT_EQ(extent.attribute("cy").as_llong(), cy);

  // Where it went.
  const pugi::xml_node paragraph = Ancestor(drawing, "w:p");
  if (f.ImageInTable) {
    EXPECT_TRUE(Ancestor(drawing, "w:tc"));
  }
  // The picture's paragraph is the body's last, with no text after the drawing.
  if (f.ImageAtEnd) {
    pugi::xml_node last;
    for (pugi::xml_node p : doc.document_element().child("w:body").children("w:p")) last = p;
    EXPECT_EQ(paragraph, last);
    EXPECT_EQ(TextAround(paragraph).second, "");
  }

  // Every other part of the template as it was.
  if (f.HasTemplate) {
    for (const auto& [name, data] : docxfix::Unzip(f.Template)) {
      // These three parts are rewritten by the report; all the others must come through unchanged.
      if (name == "word/document.xml" || name == "[Content_Types].xml" || name == "word/_rels/document.xml.rels")
        continue;
      EXPECT_EQ(parts[name], data) << name;
    }
  }
}

TEST(DocxReport, EveryFixtureGivesAWholeReport) {
  const TDocxReport report = MakeReport();
  for (const docxfix::Fixture& f : docxfix::Fixtures()) {
    std::vector<uint8_t> bytes;
    ASSERT_NO_THROW(bytes = Build(report, f)) << f.Name;
    // Without a template the report's text width is 9638 twips, so 9638 x 635 EMU.
    CheckPackage(bytes, report, f, f.HasTemplate ? docxfix::kTemplateTextWidthEmu : 9638LL * 635);
  }
}

// A part that fails to parse gives an empty document, so the assertions after it fail instead of
// throwing.
pugi::xml_document Body(const std::vector<uint8_t>& bytes) {
  pugi::xml_document doc;
  doc.load_string(docxfix::Parts(bytes)["word/document.xml"].c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
  return doc;
}

// An unknown name throws, so a mistyped name stops the test.
docxfix::Fixture Named(const std::string& name) {
  for (const docxfix::Fixture& f : docxfix::Fixtures())
    if (f.Name == name) return f;
  throw std::logic_error(name);
}

TEST(DocxReport, SplitRunsKeepTheFirstRunsFormatting) {
  const pugi::xml_document doc = Body(Build(MakeReport(), Named("split_runs")));
  const pugi::xpath_node_set paragraphs = doc.select_nodes("/w:document/w:body/w:p");
  ASSERT_EQ(paragraphs.size(), 2u);
  const pugi::xml_node first = paragraphs[0].node();
  // Two spaces after "Model:": the template's own space and the model's first character.
  EXPECT_EQ(TextAround(first).first, "Model:  TERVAN K30 S/N 1234");
  // The model went into the bold run, where "<Mo" began; the italic run lost its part.
  const pugi::xml_node bold = first.select_node("w:r[w:rPr/w:b]").node();
  EXPECT_STREQ(bold.child("w:t").text().get(), "Model:  TERVAN K30");
  EXPECT_STREQ(bold.child("w:t").attribute("xml:space").value(), "preserve");
  // The italic run remains, with its text emptied, as its part of the placeholder went into the
  // bold run.
  EXPECT_STREQ(first.select_node("w:r[w:rPr/w:i]/w:t").node().text().get(), "");
  // The picture stands where "<Image>" began; the underlined rest follows it.
  const pugi::xml_node second = paragraphs[1].node();
  // The picture replaced the whole "<Image>" placeholder, so nothing is before it and " tail"
  // follows.
  EXPECT_EQ(TextAround(second), std::make_pair(std::string(), std::string(" tail")));
  EXPECT_STREQ(second.select_node("w:r[w:rPr/w:u]/w:t").node().text().get(), " tail");
  // The template's own picture and relationship are kept; ours takes new names.
  const auto parts = docxfix::Parts(Build(MakeReport(), Named("split_runs")));
  EXPECT_TRUE(parts.count("word/media/report_picture1.png"));
  EXPECT_TRUE(parts.count("word/media/report_picture2.png"));
  // The template's own image relationship rId3 is kept unchanged.
  EXPECT_NE(parts.at("word/_rels/document.xml.rels").find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
                                                            "officeDocument/2006/relationships/image\" Target=\"media/"
                                                            "report_picture1.png\""),
            std::string::npos);
}

TEST(DocxReport, TwoSerialNumbersAndTheTableCell) {
  {
    const pugi::xml_document doc = Body(Build(MakeReport(), Named("two_serials")));
    // Both serial numbers are replaced; the leading space is the model's.
    EXPECT_EQ(BodyText(doc), " TERVAN K30 1234 / 1234");
  }
  const pugi::xml_document doc = Body(Build(MakeReport(), Named("image_in_table")));
  // The cell that holds the drawing is the one that held "<Image>".
  const pugi::xml_node cell = doc.select_node("//w:tc[.//w:drawing]").node();
  ASSERT_TRUE(cell);
  EXPECT_EQ(TextAround(cell.child("w:p")), std::make_pair(std::string("left "), std::string(" right")));
  // The serial number in the second cell is replaced as well.
  EXPECT_STREQ(doc.select_node("//w:tc[2]//w:t").node().text().get(), "1234");
}

TEST(DocxReport, HeadersStayAsTheyAre) {
  const docxfix::Fixture f = Named("header_placeholder");
  const auto parts = docxfix::Parts(Build(MakeReport(), f));
  EXPECT_EQ(parts.at("word/header1.xml"), docxfix::HeaderPart());
  const pugi::xml_document doc = Body(Build(MakeReport(), f));
  // The body's placeholders are replaced even though the header's stay; the trailing space stood
  // before "<Image>".
  EXPECT_EQ(TextAround(doc.select_node("//w:p[.//w:drawing]").node()).first, " TERVAN K30 1234 ");
}

TEST(DocxReport, OnlyTheFirstImagePlaceholderTakesThePicture) {
  const std::string t = docxfix::Zip(docxfix::TemplateEntries(
      "<w:p><w:r><w:t>&lt;Image&gt;</w:t></w:r></w:p><w:p><w:r><w:t>&lt;Image&gt; again</w:t></w:r></w:p>"));
  const pugi::xml_document doc = Body(MakeReport().Build(&t));
  EXPECT_EQ(doc.select_nodes("//w:drawing").size(), 1u);
  // The second "<Image>" stays as literal text.
  EXPECT_EQ(BodyText(doc), "<Image> again");
  // A placeholder broken by a paragraph counts as absent: the picture ends the body.
  const std::string broken = docxfix::Zip(docxfix::TemplateEntries(
      "<w:p><w:r><w:t>&lt;Ima</w:t></w:r></w:p><w:p><w:r><w:t>ge&gt;</w:t></w:r></w:p>"));
  const pugi::xml_document end = Body(MakeReport().Build(&broken));
  // With the placeholder split across two paragraphs it is not found, so the drawing goes at the
  // end, in the second paragraph, and "<Image>" stays as text.
  EXPECT_TRUE(end.select_node("/w:document/w:body/w:p[2]//w:drawing"));
  EXPECT_EQ(BodyText(end), "<Image>");
}

TEST(DocxReport, PictureShrinksToTheTextWidthButNeverGrows) {
  const std::string t = docxfix::Zip(docxfix::TemplateEntries("<w:p><w:r><w:t>&lt;Image&gt;</w:t></w:r></w:p>"));
  struct Case {
    int w, h;
    int64_t cx, cy;
  };
  // 40 x 30 gives 381,000 x 285,750 EMU at 9525 each. 601 x 9525 = 5,724,525, still under the
  // 5,731,510 text width, so it is kept. 2000 x 100 gives 19,050,000, over it, so cx = 5,731,510
  // and cy = llround(100 x 5,731,510 / 2000) = llround(286,575.5) = 286,576.
  const Case cases[] = {
      {40, 30, 381000, 285750},
      {601, 10, 601 * 9525, 95250},
      {2000, 100, docxfix::kTemplateTextWidthEmu, 286576},
  };
  for (const Case& c : cases) {
    const pugi::xml_document doc = Body(MakeReport(c.w, c.h).Build(&t));
    const pugi::xml_node extent = doc.select_node("//wp:extent").node();
    EXPECT_EQ(extent.attribute("cx").as_llong(), c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(extent.attribute("cy").as_llong(), c.cy) << c.w << "x" << c.h;
    // The a:ext of the picture must carry the same width as wp:extent.
    EXPECT_EQ(doc.select_node("//a:ext").node().attribute("cx").as_llong(), c.cx);
  }
}

// ---- Templates that cannot be used ---------------------------------------------------------------

// Sets bits in the general-purpose flags of every header of an entry.
std::string WithFlags(std::string zip, const std::string& name, uint16_t bits) {
  // The local file header (PK 3 4) keeps its flags at offset 6 and its name at offset 30; the
  // central directory header (PK 1 2) keeps them at 8 and 46. Only the low byte of `bits` is set.
  for (const auto& [signature, flagsAt] : {std::pair<std::string, size_t>{std::string("PK\x03\x04", 4), 6},
                                           std::pair<std::string, size_t>{std::string("PK\x01\x02", 4), 8}}) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      const size_t nameAt = signature[2] == '\x03' ? at + 30 : at + 46;
      // A header whose name does not begin with `name` is left unchanged.
      if (zip.compare(nameAt, name.size(), name) != 0) continue;
      zip[at + flagsAt] = static_cast<char>(static_cast<uint8_t>(zip[at + flagsAt]) | (bits & 0xFF));
    }
  }
  return zip;
}

// Writes a claimed uncompressed size into every header of an entry.
std::string WithClaimedSize(std::string zip, const std::string& name, uint32_t size) {
  // The uncompressed size lies at offset 22 in local headers and 24 in central ones, written
  // little-endian, so 0xFFFFFFF0 becomes F0 FF FF FF; the compressed data stays as it was.
  for (const auto& [signature, sizeAt] : {std::pair<std::string, size_t>{std::string("PK\x03\x04", 4), 22},
                                          std::pair<std::string, size_t>{std::string("PK\x01\x02", 4), 24}}) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      const size_t nameAt = signature[2] == '\x03' ? at + 30 : at + 46;
      if (zip.compare(nameAt, name.size(), name) != 0) continue;
      for (int k = 0; k < 4; ++k) zip[at + sizeAt + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    }
  }
  return zip;
}

docxfix::Entries Without(docxfix::Entries e, const std::string& name) {
  // Drops every entry with that name; the others keep their order.
  e.erase(std::remove_if(e.begin(), e.end(), [&](const auto& p) { return p.first == name; }), e.end());
  return e;
}

docxfix::Entries WithPart(docxfix::Entries e, const std::string& name, const std::string& data) {
  // Replaces the content of each entry of that name; an absent name leaves the list unchanged.
  for (auto& p : e)
    if (p.first == name) p.second = data;
  return e;
}

// Each pair is a label and template bytes that Build must refuse with EDocxTemplate.
std::vector<std::pair<std::string, std::string>> BadTemplates() {
  const docxfix::Entries good = docxfix::TemplateEntries("<w:p><w:r><w:t>&lt;Model&gt; &lt;Image&gt;</w:t></w:r></w:p>");
  const std::string goodZip = docxfix::Zip(good);
  std::vector<std::pair<std::string, std::string>> bad;
  bad.emplace_back("not a zip", "This is a text file, not a template.\n");
  bad.emplace_back("empty", "");
  // Half a package: the central directory at the end is missing.
  bad.emplace_back("truncated", goodZip.substr(0, goodZip.size() / 2));
  // Only the last 10 bytes are lost, cutting the end of the archive's final record.
  bad.emplace_back("end cut off", goodZip.substr(0, goodZip.size() - 10));
  {
    docxfix::Entries many = good;
    // A package still valid but with more entries than the report accepts.
    for (int i = 0; i < 10000; ++i) many.emplace_back("custom/item" + std::to_string(i) + ".xml", "<a/>");
    bad.emplace_back("10,000 entries", docxfix::Zip(many));
  }
  // The headers claim 0xFFFFFFF0 bytes, about 4 GB, for the main document while its data stays
  // small.
  bad.emplace_back("claims 4 GB", WithClaimedSize(goodZip, "word/document.xml", 0xFFFFFFF0u));
  {
    docxfix::Entries bomb = good;
    // 65 << 20 zero bytes, 68,157,440: they compress to little, yet unpack beyond 64 MB.
    bomb.emplace_back("word/media/huge.bin", std::string(65u << 20, '\0'));
    bad.emplace_back("unpacks beyond 64 MB", docxfix::Zip(bomb));
  }
  // Bit 0 of the general-purpose flags marks an entry as encrypted.
  bad.emplace_back("encrypted entry", WithFlags(goodZip, "word/document.xml", 1));
  bad.emplace_back("no main document", docxfix::Zip(Without(good, "word/document.xml")));
  bad.emplace_back("no content types", docxfix::Zip(Without(good, "[Content_Types].xml")));
  bad.emplace_back("malformed XML",
                   docxfix::Zip(WithPart(good, "word/document.xml",
                                         std::string("<w:document xmlns:w=\"") + docxfix::kW + "\"><w:body><w:p></w:body>")));
  // A DOCTYPE whose entities expand, b to ten copies of a; the template must be refused whatever
  // its size after expansion.
  bad.emplace_back("DOCTYPE",
                   docxfix::Zip(WithPart(good, "word/document.xml",
                                         std::string("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
                                                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><w:document xmlns:w=\"") +
                                             docxfix::kW + "\"><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>")));
  {
    std::string body;
    const std::string paragraph = "<w:p><w:r><w:t>" + std::string(1000, 'x') + "</w:t></w:r></w:p>";
    while (body.size() < (20u << 20)) body += paragraph;
    bad.emplace_back("20 MB document", docxfix::Zip(WithPart(good, "word/document.xml", docxfix::Document(body))));
  }
  bad.emplace_back("not a word document",
                   docxfix::Zip(WithPart(good, "word/document.xml", "<html><body><p>&lt;Image&gt;</p></body></html>")));
  bad.emplace_back("no body", docxfix::Zip(WithPart(good, "word/document.xml",
                                                   std::string("<w:document xmlns:w=\"") + docxfix::kW + "\"/>")));
  bad.emplace_back("malformed relationships",
                   docxfix::Zip(WithPart(good, "word/_rels/document.xml.rels", "<Relationships><Relationship")));
  return bad;
}

// Building must throw EDocxTemplate; success or any other exception is a failure.
TEST(DocxReport, UnusableTemplatesAreRefused) {
  const TDocxReport report = MakeReport(8, 6);
  for (const auto& [what, bytes] : BadTemplates()) {
    try {
      (void)report.Build(&bytes);
      ADD_FAILURE() << what << ": a report was made";
    } catch (const EDocxTemplate&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": " << e.what();
    }
  }
}

// A paragraph of runs, text elements and paragraphs nested at random, up to four deep, with
// placeholders in the text: text elements hold elements in most of them.
std::string RandomNesting(std::mt19937& rng) {
  static const char* const kTexts[] = {"&lt;Model&gt;", "&lt;SerialNum&gt;", "&lt;Image&gt;", "&lt;Mo", "del&gt;", "x"};
  std::function<std::string(int)> element = [&](int depth) -> std::string {
    static const char* const kNames[] = {"w:p", "w:r", "w:t", "w:sdt"};
    const char* name = kNames[rng() % 4];
    std::string out = std::string("<") + name + ">";
    // At most two children at each level and none once depth reaches 4; depth starts at 1.
    const int children = depth >= 4 ? 0 : static_cast<int>(rng() % 3);
    for (int k = 0; k < children; ++k) {
      out += kTexts[rng() % 6];
      out += element(depth + 1);
    }
    out += kTexts[rng() % 6];
    return out + "</" + name + ">";
  };
  // Placed inside the first w:t, right after its "<Model>", so the element is nested in text.
  const std::string inText = rng() % 3 != 0 ? element(1) : std::string();
  return "<w:p><w:r><w:t>&lt;Model&gt;" + inText + "</w:t></w:r>" + element(1) + "</w:p>";
}

// Random bytes, cut templates, main documents with characters changed, templates with bytes
// changed and text elements holding elements: each is refused or gives a package that reads
// back whole; nothing else happens.
TEST(DocxReport, FuzzedTemplatesAreRefusedOrRead) {
  const TDocxReport report = MakeReport(8, 6);
  const std::string good = Named("split_runs").Template;
  // A fixed seed makes each of the 750 cases, 150 of each kind, the same on every run.
  std::mt19937 rng(29);
  int refused = 0, made = 0;
  for (int i = 0; i < 750; ++i) {
    std::string t;
    bool textHoldsElements = false;
    switch (i % 5) {
      case 0: {
        t.resize(rng() % 2048);
        for (char& c : t) c = static_cast<char>(rng());
        // When i is a multiple of both 5 and 8, so 19 times from 0 to 720, the bytes begin with a
        // zip local header signature to get past a first check on the signature.
        if (i % 8 == 0) t.replace(0, std::min<size_t>(4, t.size()), std::string("PK\x03\x04", 4));
        break;
      }
      case 1:
        // A prefix from 0 up to one byte short of the whole template, never all of it.
        t = good.substr(0, rng() % good.size());
        break;
      case 2: {
        // The main document's XML with characters changed, in a whole zip: the parser's turn.
        docxfix::Entries entries = docxfix::TemplateEntries(
            "<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r><w:r><w:t>&lt;Image&gt; &lt;SerialNum&gt;</w:t></w:r></w:p>");
        // Index 2 is word/document.xml in TemplateEntries' order.
        std::string& xml = entries[2].second;
        // Thirteen usable characters, including the NUL written as \0; sizeof - 1 leaves out only
        // the string's terminator.
        const char alphabet[] = "<>&;/=\"' ax:\0";
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < changes; ++k) xml[rng() % xml.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        t = docxfix::Zip(entries);
        break;
      }
      case 3: {
        t = good;
        const int changes = 1 + static_cast<int>(rng() % 8);
        // Random bytes overwritten anywhere in the zipped template: headers, compressed data or
        // directory.
        for (int k = 0; k < changes; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        break;
      }
      default: {
        // Paragraphs, runs and text elements nested at random, text elements holding elements
        // among them: those are refused for that.
        const std::string body = RandomNesting(rng);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(docxfix::Document(body).c_str())) << body;
        // Found on the unzipped body: any element directly inside a w:t.
        textHoldsElements = !doc.select_nodes("//w:t/*").empty();
        t = docxfix::Zip(docxfix::TemplateEntries(body));
        break;
      }
    }
    try {
      const std::vector<uint8_t> out = report.Build(&t);
      ++made;
      // A template whose text holds elements must never give a report.
      EXPECT_FALSE(textHoldsElements) << "case " << i;
      // A report that was made must unpack again as a zip.
      EXPECT_NO_THROW((void)docxfix::Parts(out)) << "case " << i;
    } catch (const EDocxTemplate& e) {
      if (textHoldsElements) {
        EXPECT_STREQ(e.Reason(), "a text element in it holds elements") << "case " << i;
      }
      ++refused;
    } catch (const std::exception& e) {
      // Any exception other than EDocxTemplate is a failure.
      ADD_FAILURE() << "case " << i << ": " << e.what();
    }
  }
  // Both outcomes must occur for the fuzzing to reach the code paths of refusal and of building.
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 0);
}

// ---- Hostile templates ---------------------------------------------------------------------------

// One paragraph holding the model placeholder inside `depth` nested elements.
std::string NestedTemplate(size_t depth) {
  std::string body = "<w:p>";
  // About 15 bytes per level for the opening and closing tag, plus the fixed parts.
  body.reserve(depth * 15 + 64);
  for (size_t i = 0; i < depth; ++i) body += "<w:sdt>";
  body += "<w:r><w:t>&lt;Model&gt;</w:t></w:r>";
  for (size_t i = 0; i < depth; ++i) body += "</w:sdt>";
  body += "</w:p>";
  return docxfix::Zip(docxfix::TemplateEntries(body));
}

// 200,000 nested elements would overflow the stack of any recursive walk; a document
// path of kMaxDepth nodes is still read, one more is refused.
TEST(DocxReport, TemplateDeepNestingIsRefusedAndTheLimitRead) {
  const TDocxReport report = MakeReport(8, 6);
  // The deepest path is document, body, paragraph, the nested elements, run, text element and
  // its characters.
  const size_t fits = TDocxReport::kMaxDepth - 6;
  const std::string atLimit = NestedTemplate(fits);
  pugi::xml_document doc;
  ASSERT_NO_THROW(doc = Body(report.Build(&atLimit)));
  EXPECT_EQ(BodyText(doc), " TERVAN K30");
  // One level over the limit and 200,000 levels are both refused.
  for (const size_t depth : {fits + 1, size_t{200000}}) {
    const std::string deep = NestedTemplate(depth);
    EXPECT_THROW((void)report.Build(&deep), EDocxTemplate) << depth;
  }
}

// 200,000 placeholders in one paragraph, half of them split across runs: each replaced where it
// began. Quadratic replacement would take hours here.
TEST(DocxReport, TemplateManyPlaceholdersInOneParagraph) {
  const int units = 100000;
  std::string body = "<w:p>";
  body.reserve(static_cast<size_t>(units) * 90);
  // Each unit holds two placeholders, "<Mo" + "del>" split over two runs and "<SerialNum>" whole:
  // 200,000 in all.
  for (int i = 0; i < units; ++i)
    body += "<w:r><w:t>&lt;Mo</w:t></w:r><w:r><w:t>del&gt;-&lt;SerialNum&gt;;</w:t></w:r>";
  body += "</w:p>";
  const std::string t = docxfix::Zip(docxfix::TemplateEntries(body));
  const pugi::xml_document doc = Body(MakeReport(8, 6).Build(&t));
  std::string expected;
  for (int i = 0; i < units; ++i) expected += " TERVAN K30-1234;";
  EXPECT_EQ(BodyText(doc), expected);
  const pugi::xpath_node_set texts = doc.select_nodes("/w:document/w:body/w:p/w:r/w:t");
  // The run count is unchanged, two per unit: replacing merges no run and adds none.
  ASSERT_EQ(texts.size(), static_cast<size_t>(2 * units));
  EXPECT_STREQ(texts[0].node().text().get(), " TERVAN K30");
  // "del>" is removed from the second run, which keeps only "-1234;".
  EXPECT_STREQ(texts[1].node().text().get(), "-1234;");
  EXPECT_STREQ(texts[texts.size() - 2].node().text().get(), " TERVAN K30");
}

// Folders are entries as any other: a package at the limit with folders is read, one more
// folder is refused, and so is a package of 70,000 folders (its directory in the 64-bit form).
TEST(DocxReport, TemplateEntryLimitCountsFolders) {
  const TDocxReport report = MakeReport(8, 6);
  const docxfix::Entries good = docxfix::TemplateEntries("<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r></w:p>");
  docxfix::Entries full = good;
  while (full.size() < TDocxReport::kMaxEntries) full.emplace_back("custom/f" + std::to_string(full.size()) + "/", "");
  const std::string atLimit = docxfix::Zip(full);
  EXPECT_NO_THROW((void)report.Build(&atLimit));
  full.emplace_back("custom/one-more/", "");
  const std::string over = docxfix::Zip(full);
  EXPECT_THROW((void)report.Build(&over), EDocxTemplate);

  docxfix::Entries folders = good;
  // 70,000 entries exceed the 65,535 that the classic zip directory can count, so the archive uses
  // its 64-bit form.
  for (int i = 0; i < 70000; ++i) folders.emplace_back("d" + std::to_string(i) + "/", "");
  const std::string many = docxfix::Zip(folders);
  EXPECT_THROW((void)report.Build(&many), EDocxTemplate);
}

// Drawing ids, page width and margins beyond what 64 bits hold, or whose sums do not fit, make
// the template unusable; large numbers that fit are used as they are.
TEST(DocxReport, TemplateEntryLimitNumbersBeyond64BitsAreRefused) {
  const TDocxReport report = MakeReport(8, 6);
  const docxfix::Entries good = docxfix::TemplateEntries("<w:p/>");
  // A template with one drawing of the given docPr id before "<Image>", and a section with the
  // given page width and left margin.
  const auto document = [](const std::string& id, const std::string& page, const std::string& left) {
    return std::string("<w:document xmlns:w=\"") + docxfix::kW +
           "\"><w:body><w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"" + id +
           "\" name=\"old\"/></wp:inline></w:drawing></w:r><w:r><w:t>&lt;Image&gt;</w:t></w:r></w:p>"
           "<w:sectPr><w:pgSz w:w=\"" + page + "\" w:h=\"16838\"/><w:pgMar w:left=\"" + left +
           "\" w:right=\"1440\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  };
  struct Case {
    const char* what;
    std::string id, page, left;
  };
  // The largest 64-bit id is refused because the new picture's id, one more than the largest,
  // would not fit. The last two: 9223372036854775807 - (-1) overflows, and 9223372036854775807 - 0
  // - 1440 twips times 635 does not fit in EMU.
  const Case refused[] = {
      {"the largest drawing id", "9223372036854775807", "11906", "1440"},
      {"a drawing id beyond 64 bits", "99999999999999999999", "11906", "1440"},
      {"a page width beyond 64 bits", "1", "18446744073709551616", "1440"},
      {"a margin below 64 bits", "1", "11906", "-9223372036854775809"},
      {"a page less a margin that overflows", "1", "9223372036854775807", "-1"},
      {"a text width in EMU that overflows", "1", "9223372036854775807", "0"},
  };
  for (const Case& c : refused) {
    const std::string t = docxfix::Zip(WithPart(good, "word/document.xml", document(c.id, c.page, c.left)));
    EXPECT_THROW((void)report.Build(&t), EDocxTemplate) << c.what;
  }
  const std::string large = docxfix::Zip(WithPart(good, "word/document.xml", document("9223372036854775806", "11906", "1440")));
  const pugi::xml_document doc = Body(report.Build(&large));
  // One below the maximum is used: the new picture takes the next id, 9223372036854775807, in both
  // its id and its name.
  EXPECT_STREQ(doc.select_node("//w:drawing/wp:inline/wp:docPr[@name='Picture 9223372036854775807']")
                   .node()
                   .attribute("id")
                   .value(),
               "9223372036854775807");
}

// A text element holds characters only. One that holds a paragraph (the placeholder in it,
// nested a few times over) or any other element is refused with that reason, never read: its
// text, once rewritten, would take with it nodes the walk still holds.
TEST(DocxReport, TemplateTextHoldsElementsIsRefused) {
  const auto nested = [](int levels) {
    std::string body;
    // Each level opens a paragraph, run and text holding "<Model>" and is closed only after all
    // the deeper ones, so each text element from level 2 on holds a paragraph.
    for (int i = 0; i < levels; ++i) body += "<w:p><w:r><w:t>&lt;Model&gt;";
    for (int i = 0; i < levels; ++i) body += "</w:t></w:r></w:p>";
    return body;
  };
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"a paragraph four deep", nested(4)},
      {"a paragraph three deep", nested(3)},
      {"a paragraph two deep", nested(2)},
      {"the picture placeholder", "<w:p><w:r><w:t>&lt;Image&gt;<w:p><w:r><w:t>&lt;Image&gt;</w:t></w:r></w:p></w:t></w:r></w:p>"},
      {"a run after the text", "<w:p><w:r><w:t>&lt;SerialNum&gt;<w:r/></w:t></w:r></w:p>"},
      {"an empty element", "<w:p><w:r><w:t><w:br/></w:t></w:r></w:p>"},
      {"in a table cell", "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a<w:t>&lt;Model&gt;</w:t></w:t></w:r></w:p></w:tc></w:tr></w:tbl>"},
      {"with no placeholder anywhere", "<w:p><w:r><w:t>text<w:p/></w:t></w:r></w:p>"},
  };
  const TDocxReport report = MakeReport(8, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string t = docxfix::Zip(docxfix::TemplateEntries(c.body));
    try {
      (void)report.Build(&t);
      ADD_FAILURE() << "a report was made";
    } catch (const EDocxTemplate& e) {
      // Each case gives this same reason, whatever element is nested.
      EXPECT_STREQ(e.Reason(), "a text element in it holds elements");
    }
  }
  // Comments and processing instructions in a text element are no elements: read, their text
  // replaced.
  const std::string fine =
      docxfix::Zip(docxfix::TemplateEntries("<w:p><w:r><w:t>&lt;Model&gt;<!-- note --><?pi x?></w:t></w:r></w:p>"));
  // The comment and the instruction are dropped from the text: only the model is left.
  EXPECT_EQ(BodyText(Body(report.Build(&fine))), " TERVAN K30");
}

// Every refusal says what is wrong, in a fixed text the window translates, and where, for the
// log.
TEST(DocxReport, TemplateRefusalReasonNamesWhatIsWrong) {
  const docxfix::Entries good = docxfix::TemplateEntries("<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r></w:p>");
  docxfix::Entries many = good;
  while (many.size() <= TDocxReport::kMaxEntries) many.emplace_back("d" + std::to_string(many.size()) + "/", "");
  const auto withDocument = [&](const std::string& xml) { return docxfix::Zip(WithPart(good, "word/document.xml", xml)); };
  const std::string w = std::string("<w:document xmlns:w=\"") + docxfix::kW + "\">";
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
    const char* where;
  } cases[] = {
      {"nested too deeply", NestedTemplate(TDocxReport::kMaxDepth), "it is nested too deeply", "word/document.xml"},
      {"too many entries", docxfix::Zip(many), "it holds too many entries", ""},
      {"a number beyond 64 bits",
       withDocument(w + "<w:body><w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"99999999999999999999\"/></wp:inline>"
                        "</w:drawing></w:r></w:p></w:body></w:document>"),
       "it holds a number out of range", "beyond 64 bits"},
      {"a text element holding a paragraph",
       docxfix::Zip(docxfix::TemplateEntries("<w:p><w:r><w:t>a<w:p/></w:t></w:r></w:p>")), "a text element in it holds elements",
       "w:p"},
      {"no main document", docxfix::Zip(Without(good, "word/document.xml")), "it holds no main document", ""},
      {"malformed XML", withDocument(w + "<w:body><w:p></w:body>"), "a part of it is not well-formed XML", "word/document.xml"},
      {"not a word document", withDocument("<html><body/></html>"), "it is not a word-processing document", ""},
      {"not a zip", "This is a text file, not a template.\n", "it is a damaged or unknown package", ""},
  };
  const TDocxReport report = MakeReport(8, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)report.Build(&c.bytes);
      ADD_FAILURE() << "a report was made";
    } catch (const EDocxTemplate& e) {
      EXPECT_STREQ(e.Reason(), c.reason);
      const std::string what = e.what();
      // The message begins with the reason, which can be translated on its own.
      EXPECT_EQ(what.rfind(c.reason, 0), 0u) << what;
      // `where` names the part or the value in the message; an empty `where` is found in any
      // message.
      EXPECT_NE(what.find(c.where), std::string::npos) << what;
    }
  }
}

}  // namespace
