/*
 * Builds Office Open XML template packages in memory with libzip and reads report packages back,
 * for the report tests and the peer check's dump tool. Zip packs an ordered list of name and
 * content pairs into one byte string; Unzip and the two Parts overloads turn such bytes back into
 * that list or into a map by name. TemplateEntries puts together a minimal .dotx from Document,
 * HeaderPart and OldPicture, with optional header and old picture that must agree with the
 * relationship ids it writes. Fixtures zips several such templates and flags what each holds,
 * which CheckPackage reads. Pixels and PicturePng give a fixed patterned picture; no state is
 * shared between calls.
 */
#pragma once
// Report templates made in memory with libzip, and the reading back of a report package: shared
// by the report tests and the dump tool of the peer check.
#include <zip.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/PngEncoder.h"

namespace docxfix {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip holding the entries in this order, deflated.
inline std::string Zip(const Entries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty growable buffer: the archive is written into it by zip_close below and read back from
  // it afterwards.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // ZIP_TRUNCATE starts an empty archive instead of reading the empty buffer as an existing one.
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!z) throw std::runtime_error("zip_open_from_source");
  // zip_close releases the source the archive was opened on; this extra reference keeps `out`
  // alive so its bytes can be read after the close.
  zip_source_keep(out);
  for (const auto& [name, data] : entries) {
    // A freep of 0 leaves the string's memory to `entries`, which the caller keeps alive for the
    // whole call, including zip_close.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    // A negative index means the add failed, for instance on a duplicate name; the name goes into
    // the message.
    if (index < 0) throw std::runtime_error("zip_file_add " + name);
    // The fastest level: some fixtures are tens of megabytes. Empty entries (folders) are
    // stored: a deflate stream for each of tens of thousands costs seconds of clearing memory.
    if (data.empty()) {
      zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    } else {
      zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
  }
  // The close is where the entries are compressed and written into `out`; a failure here leaves no
  // usable bytes.
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  // The source is reopened for reading, and seeking to its end gives the archive's size before
  // rewinding.
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  // Drops the reference taken by zip_source_keep, freeing the buffer now that its bytes are
  // copied.
  zip_source_free(out);
  return bytes;
}

// Every entry of a package, in the package's order; throws when it is no zip.
inline Entries Unzip(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The source reads the caller's bytes in place without freeing them, so `bytes` must outlive the
  // archive, which is discarded before every return.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS makes the open also check the archive's consistency, so some damaged packages
  // fail here rather than on a read.
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!z) {
    // When the open fails the source was not taken over, so it is freed here.
    zip_source_free(src);
    throw std::runtime_error("not a zip");
  }
  Entries out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    // The buffer is sized from the uncompressed size that the entry's header states.
    std::string data(static_cast<size_t>(st.size), '\0');
    // An entry that cannot be opened counts as read -1, so the check below rejects it the same way
    // as a short read.
    const zip_int64_t n = f ? zip_fread(f, data.data(), st.size) : -1;
    if (f) zip_fclose(f);
    if (n != static_cast<zip_int64_t>(st.size)) {
      // Read-only archive: discarded rather than closed, and the throw names the entry that fell
      // short.
      zip_discard(z);
      throw std::runtime_error(std::string("cannot read ") + st.name);
    }
    // Archive order and duplicate names are both kept; only Parts merges duplicates.
    out.emplace_back(st.name, std::move(data));
  }
  zip_discard(z);
  return out;
}

// A map by name: for a name given twice the later entry wins, and the order becomes alphabetical.
inline std::map<std::string, std::string> Parts(const std::string& bytes) {
  std::map<std::string, std::string> parts;
  for (auto& [name, data] : Unzip(bytes)) parts[name] = std::move(data);
  return parts;
}

inline std::map<std::string, std::string> Parts(const std::vector<uint8_t>& bytes) {
  return Parts(std::string(bytes.begin(), bytes.end()));
}

// WordprocessingML's namespace, bound to the w: prefix in every part built here.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A template document: the body's paragraphs and tables, then an A4 section with 1440-twip
// side margins (text width 9026 twips) and, when asked, a header.
inline std::string Document(const std::string& body, bool header = false) {
  // The rId2 of the header reference must match the header relationship that TemplateEntries adds
  // under the same id.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") + kW +
         "\" xmlns:r=\"" + kR + "\"><w:body>" + body + "<w:sectPr>" +
         (header ? "<w:headerReference w:type=\"default\" r:id=\"rId2\"/>" : "") +
         "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

// 635 EMU per twip: 9026 x 635 = 5,731,510 EMU, the widest the report may make the picture inside
// these templates.
constexpr int64_t kTemplateTextWidthEmu = 9026LL * 635;

inline std::string HeaderPart() {
  // The placeholders are escaped, so the header's text reads "<Model> <SerialNum> header";
  // HeadersStayAsTheyAre expects this exact part back.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr xmlns:w=\"") + kW +
         "\"><w:p><w:r><w:t>&lt;Model&gt; &lt;SerialNum&gt; header</w:t></w:r></w:p></w:hdr>";
}

// A 1 x 1 picture that the template holds already, under the name our picture would take first.
inline std::string OldPicture() {
  // One opaque pixel; the row stride passed to EncodePng is 4 bytes, one 32-bit pixel.
  const uint32_t pixel = 0xFF00FF00u;
  const std::vector<uint8_t> png = EncodePng(1, 1, &pixel, 4);
  return std::string(png.begin(), png.end());
}

// The package of a template (.dotx): its main part's content type is that of a template.
inline Entries TemplateEntries(const std::string& body, bool header = false, bool oldPicture = false) {
  // The entry order matters to the tests: content types come first and the main document is index
  // 2, which FuzzedTemplatesAreRefusedOrRead edits as entries[2].
  Entries e;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
  if (header)
    types += "<Override PartName=\"/word/header1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
  // The extension is written in capitals here; CheckPackage lowercases extensions and expects
  // exactly one PNG default, so the report must not add a second.
  if (oldPicture) types += "<Default Extension=\"PNG\" ContentType=\"image/png\"/>";
  types += "</Types>";
  e.emplace_back("[Content_Types].xml", types);
  e.emplace_back("_rels/.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                 "Target=\"word/document.xml\"/></Relationships>");
  e.emplace_back("word/document.xml", Document(body, header));
  e.emplace_back("word/styles.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                "<w:styles xmlns:w=\"") + kW + "\"/>");
  // rId1 is taken by the styles, rId2 by the header and rId3 by the old picture; the report has to
  // pick an id not in use, which CheckPackage checks for repeats.
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>";
  if (header)
    rels += "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>";
  if (oldPicture)
    rels += "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/report_picture1.png\"/>";
  rels += "</Relationships>";
  e.emplace_back("word/_rels/document.xml.rels", rels);
  if (header) e.emplace_back("word/header1.xml", HeaderPart());
  // Takes report_picture1.png, so the report's own picture must take the next name,
  // report_picture2.png, as SplitRunsKeepTheFirstRunsFormatting checks.
  if (oldPicture) e.emplace_back("word/media/report_picture1.png", OldPicture());
  return e;
}

// A named template with the facts about it that CheckPackage tests the built report against.
struct Fixture {
  std::string Name;
  // False means the report is built with no template, and Template stays empty.
  bool HasTemplate = true;
  std::string Template;  // the .dotx bytes
  bool PlaceholderInBody = true;  // "<Model>" and "<SerialNum>" stand in the body
  bool ImageInTable = false;
  bool ImageAtEnd = false;  // no "<Image>": the picture ends the last paragraph
  bool Header = false;      // holds a header with placeholders, which stays as it is
};

// The templates every report check runs on.
inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  // Placeholders split over runs of differing formatting, including "<Image>" split before "
  // tail", in a template that already has a picture.
  f.push_back({"split_runs", true,
               Zip(TemplateEntries(
                   "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Model: &lt;Mo</w:t></w:r>"
                   "<w:r><w:rPr><w:i/></w:rPr><w:t>del&gt;</w:t></w:r><w:r><w:t xml:space=\"preserve\"> S/N &lt;Ser</w:t></w:r>"
                   "<w:r><w:t>ial</w:t></w:r><w:r><w:t>Num&gt;</w:t></w:r></w:p>"
                   "<w:p><w:r><w:t>&lt;Im</w:t></w:r><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">age&gt; tail</w:t></w:r></w:p>",
                   false, true)),
               true, false, false, false});
  // "<SerialNum>" twice in one text element, both to be replaced.
  f.push_back({"two_serials", true,
               Zip(TemplateEntries("<w:p><w:r><w:t xml:space=\"preserve\">&lt;Model&gt; &lt;SerialNum&gt; / "
                                   "&lt;SerialNum&gt;</w:t></w:r></w:p><w:p><w:r><w:t>&lt;Image&gt;</w:t></w:r></w:p>")),
               true, false, false, false});
  // "<Image>" in the first cell of a table, with text on both sides of it, and a serial number in
  // the second cell.
  f.push_back({"image_in_table", true,
               Zip(TemplateEntries("<w:p><w:r><w:t xml:space=\"preserve\">&lt;Model&gt; &lt;SerialNum&gt;</w:t></w:r></w:p>"
                                   "<w:tbl><w:tr><w:tc><w:p><w:r><w:t xml:space=\"preserve\">left &lt;Image&gt; right</w:t>"
                                   "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>&lt;SerialNum&gt;</w:t></w:r></w:p></w:tc>"
                                   "</w:tr></w:tbl><w:p/>")),
               true, true, false, false});
  // No "<Image>" placeholder, so the picture must end the last paragraph.
  f.push_back({"no_image", true,
               Zip(TemplateEntries("<w:p><w:r><w:t>&lt;Model&gt;</w:t></w:r></w:p>"
                                   "<w:p><w:r><w:t>&lt;SerialNum&gt;</w:t></w:r></w:p>")),
               true, false, true, false});
  // The same placeholders also stand in the header, which must come out unchanged.
  f.push_back({"header_placeholder", true,
               Zip(TemplateEntries("<w:p><w:r><w:t xml:space=\"preserve\">&lt;Model&gt; &lt;SerialNum&gt; &lt;Image&gt;</w:t>"
                                   "</w:r></w:p>",
                                   true)),
               true, false, false, true});
  // Built with no template: nothing stands in a body to be replaced, and the picture goes at the
  // end.
  f.push_back({"no_template", false, "", false, false, true, false});
  return f;
}

// A picture with a pattern, as the encoder takes it.
inline std::vector<uint32_t> Pixels(int w, int h) {
  // Row-major, w x h pixels, each 32 bits.
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] = 0xFF000000u | (static_cast<uint32_t>(x * 7) & 0xFF) << 16 |
                                          (static_cast<uint32_t>(y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF);
  return p;
}

inline std::vector<uint8_t> PicturePng(int w, int h) {
  const std::vector<uint32_t> p = Pixels(w, h);
  // The stride is w * 4 bytes, one row of 32-bit pixels.
  return EncodePng(w, h, p.data(), static_cast<size_t>(w) * 4);
}

}  // namespace docxfix
