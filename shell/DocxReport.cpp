/*
 * Builds a Word report as zip bytes, from the user's template package or else from a built-in
 * empty A4 document. The template is read under limits on entry count, unpacked size and
 * encryption. Its main document, content types and relationships are parsed with pugixml, refusing
 * large parts, document type declarations and deep trees. TDocument replaces the <Model> and
 * <SerialNum> placeholders and places the PNG as an inline drawing at <Image>, scaled to the text
 * width. The patched parts are written as a new package, content types first; faults of the
 * template raise EDocxTemplate.
 */
#include "shell/DocxReport.h"

#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "base/AsciiCase.h"
#include "base/TranslationKey.h"

namespace {

// Namespace URIs and part names matched against the template and written into the report.
// Namespaces are compared as exact strings, and part names are compared ignoring ASCII case.
constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kImageRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kMainPart = "word/document.xml";
constexpr const char* kMainRels = "word/_rels/document.xml.rels";
constexpr const char* kContentTypes = "[Content_Types].xml";
// The parts we parse; a main document this large is no report template.
constexpr size_t kMaxXmlPart = 16u << 20;

// What is wrong with a template, as the user is told it.
constexpr const char* kDamaged = TranslationKey("it is a damaged or unknown package");
constexpr const char* kTooManyEntries = TranslationKey("it holds too many entries");
constexpr const char* kTooLarge = TranslationKey("it unpacks to more than 64 MB");
constexpr const char* kEncrypted = TranslationKey("it holds an encrypted entry");
constexpr const char* kNoMain = TranslationKey("it holds no main document");
constexpr const char* kNoContentTypes = TranslationKey("it holds no content types");
constexpr const char* kPartTooLarge = TranslationKey("a part of it is too large");
constexpr const char* kMalformed = TranslationKey("a part of it is not well-formed XML");
constexpr const char* kDoctype = TranslationKey("it holds a document type declaration");
constexpr const char* kTooDeep = TranslationKey("it is nested too deeply");
constexpr const char* kNotWord = TranslationKey("it is not a word-processing document");
constexpr const char* kNumber = TranslationKey("it holds a number out of range");
constexpr const char* kTextHoldsElements = TranslationKey("a text element in it holds elements");
constexpr const char* kBadContentTypes = TranslationKey("its content types cannot be read");
constexpr const char* kBadRelationships = TranslationKey("its relationships cannot be read");

// One package entry: its name as the package spells it and its uncompressed bytes. Store selects
// stored rather than deflated when the package is written.
struct TEntry {
  std::string Name;
  std::string Data;
  bool Store = false;  // already compressed (the picture)
};

// ---- The zip package ----------------------------------------------------------------------------

struct TZipCloser {
  // Used only for the read-only archive of ReadPackage: discarding closes it without writing
  // anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};

// Reads size bytes at at, least significant first; for example, the bytes 0x34 0x12 with size 2
// give 0x1234. The caller must keep at + size within bytes.
uint64_t LittleEndianAt(const std::string& bytes, size_t at, int size) {
  uint64_t v = 0;
  for (int k = size - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(k)]);
  return v;
}

// The number of entries the package's end record states, when it has one we can find. Read
// before the package is opened: a directory of a million entries would cost its time and
// memory before any count of ours could refuse it.
std::optional<uint64_t> StatedEntryCount(const std::string& bytes) {
  // Zip record sizes: the end record is 22 bytes, the zip64 locator 20 and the zip64 end record
  // 56. The end record may be followed by a comment of up to 0xFFFF bytes, so the search goes no
  // lower than that far before the end.
  constexpr size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56;
  if (bytes.size() < kEndSize) return std::nullopt;
  const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  // Scans backwards from the last position that can hold a whole end record; for 100 bytes, at
  // runs from 78 down to 0. The last signature found wins, because a comment can hold the same
  // bytes.
  for (size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (bytes.compare(at, 4, "PK\x05\x06", 4) != 0) continue;
    const uint64_t count = LittleEndianAt(bytes, at + 10, 2);
    // The 16-bit total entry count of the end record is used as it stands, unless it is 0xFFFF and
    // a zip64 locator sits just before the record.
    if (count != 0xFFFF || at < kLocatorSize || bytes.compare(at - kLocatorSize, 4, "PK\x06\x07", 4) != 0) return count;
    const uint64_t end64 = LittleEndianAt(bytes, at - kLocatorSize + 8, 8);
    if (end64 > bytes.size() - kEnd64Size || bytes.compare(static_cast<size_t>(end64), 4, "PK\x06\x06", 4) != 0)
      return count;
    // The zip64 end record gives the entry count as 8 bytes at offset 32; when that record cannot
    // be found, the 16-bit count stands.
    return LittleEndianAt(bytes, static_cast<size_t>(end64) + 32, 8);
  }
  return std::nullopt;
}

std::vector<TEntry> ReadPackage(const std::string& bytes) {
  // Refused before libzip reads the central directory. A package with no end record that can be
  // found passes on to libzip, which then refuses it.
  if (const std::optional<uint64_t> stated = StatedEntryCount(bytes); stated && *stated > TDocxReport::kMaxEntries)
    throw EDocxTemplate(kTooManyEntries);
  zip_error_t error;
  zip_error_init(&error);
  // With no free flag, libzip reads from the caller's bytes, which must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    throw EDocxTemplate(kDamaged, "cannot read the template");
  }
  // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a damaged directory
  // fails here rather than later.
  std::unique_ptr<zip_t, TZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip) {
    zip_source_free(source);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EDocxTemplate(kDamaged, why);
  }
  zip_error_fini(&error);

  // Every entry counts, folders too: each costs its share of reading however small it is.
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  // The actual count is checked again, because the stated one may be missing or not match it.
  if (count < 0 || static_cast<uint64_t>(count) > TDocxReport::kMaxEntries) throw EDocxTemplate(kTooManyEntries);
  std::vector<TEntry> entries;
  uint64_t total = 0;
  // One 64 KiB buffer is reused for every entry.
  std::vector<char> buffer(64 * 1024);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw EDocxTemplate(kDamaged, "an unreadable entry");
    const std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folders are implied by the part names
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw EDocxTemplate(kEncrypted, name);
    zip_file_t* file = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!file) throw EDocxTemplate(kDamaged, name + ": " + zip_strerror(zip.get()));
    TEntry entry{name, {}, false};
    for (;;) {
      const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
      if (n < 0) {
        const std::string why = zip_file_strerror(file);
        zip_fclose(file);
        throw EDocxTemplate(kDamaged, name + ": " + why);
      }
      if (n == 0) break;
      // total counts the bytes unpacked across all entries, not per entry, so many small entries
      // cannot together pass the limit.
      total += static_cast<uint64_t>(n);
      if (total > TDocxReport::kMaxUncompressed) {
        zip_fclose(file);
        throw EDocxTemplate(kTooLarge);
      }
      entry.Data.append(buffer.data(), static_cast<size_t>(n));
    }
    zip_fclose(file);
    // What the headers claim is only compared, never trusted: a mismatch is a damaged package.
    if ((st.valid & ZIP_STAT_SIZE) && st.size != entry.Data.size())
      throw EDocxTemplate(kDamaged, name + " is not the size its header says");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<uint8_t> WritePackage(const std::vector<TEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty in-memory source that the new archive is written into.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!out) {
    zip_error_fini(&error);
    throw std::runtime_error("cannot make the report package");
  }
  zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(out);
    throw std::runtime_error("cannot make the report package");
  }
  // Keeps the source alive past zip_close, which would otherwise free it along with the archive,
  // so the written bytes can be read back below.
  zip_source_keep(out);
  // Discards the archive and frees the output source before throwing, so nothing is left behind on
  // any failure below.
  auto fail = [&](const std::string& what) {
    const std::string why = zip_strerror(zip);
    zip_discard(zip);
    zip_source_free(out);
    throw std::runtime_error(what + ": " + why);
  };
  for (const TEntry& e : entries) {
    zip_source_t* part = zip_source_buffer(zip, e.Data.data(), e.Data.size(), 0);
    if (!part) fail("cannot add " + e.Name);
    const zip_int64_t index = zip_file_add(zip, e.Name.c_str(), part, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(part);
      fail("cannot add " + e.Name);
    }
    // The picture is stored as it is, since PNG data is already compressed; every XML part is
    // deflated.
    if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), e.Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
      fail("cannot compress " + e.Name);
  }
  if (zip_close(zip) != 0) fail("cannot finish the report package");

  std::vector<uint8_t> bytes;
  // Reads the whole written archive back: the size comes from seeking to the end, then every byte
  // is read from the start. A short read leaves bytes empty, which raises the error below.
  if (zip_source_open(out) == 0) {
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      const zip_int64_t n = zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
      if (n != size) bytes.clear();
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  if (bytes.empty()) throw std::runtime_error("cannot read back the report package");
  return bytes;
}

// First entry whose name matches ignoring ASCII case, so "Word/Document.xml" is found for
// kMainPart; null when none matches.
TEntry* Find(std::vector<TEntry>& entries, const std::string& name) {
  for (TEntry& e : entries)
    if (EqualsAsciiNoCase(e.Name, name)) return &e;
  return nullptr;
}

// ---- XML parts ----------------------------------------------------------------------------------

void ParseXml(pugi::xml_document& doc, const TEntry& entry) {
  // Checked before parsing, so an oversized part costs no parse.
  if (entry.Data.size() > kMaxXmlPart) throw EDocxTemplate(kPartTooLarge, entry.Name);
  // The declaration and doctype are kept as nodes so they can be found below. parse_ws_pcdata
  // keeps text nodes of only blanks, such as a run holding a single space.
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result result = doc.load_buffer(entry.Data.data(), entry.Data.size(), flags);
  if (!result) throw EDocxTemplate(kMalformed, entry.Name + ": " + result.description());
  // Entity declarations could expand beyond every limit; a package part never needs them.
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_doctype) throw EDocxTemplate(kDoctype, entry.Name);
  if (!doc.document_element()) throw EDocxTemplate(kMalformed, entry.Name + " is empty");
  // pugixml walks its trees without recursion; refusing deep trees here keeps every later walk
  // cheap and the template plausible.
  struct TDepthLimit : pugi::xml_tree_walker {
    // Returning false at kMaxDepth stops the walk, and traverse then reports false.
    bool for_each(pugi::xml_node&) override { return depth() < TDocxReport::kMaxDepth; }
  } limit;
  if (!doc.traverse(limit)) throw EDocxTemplate(kTooDeep, entry.Name);
}

std::string SaveXml(pugi::xml_document& doc) {
  // The document is always saved as UTF-8, so a declaration naming another encoding is corrected
  // to match.
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_declaration && n.attribute("encoding")) n.attribute("encoding").set_value("UTF-8");
  std::ostringstream out;
  // format_raw adds no indentation or line breaks, which would otherwise become text between
  // elements.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// "w:body" gives "body"; a name without a colon is returned whole.
std::string LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// "w:body" gives "w"; a name without a colon gives "".
std::string PrefixPart(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? std::string(name, colon) : std::string();
}

// The prefix the root binds to a namespace ("" for the default namespace), if any.
std::optional<std::string> PrefixOf(const pugi::xml_node& root, const char* ns) {
  // Only the root's own declarations are consulted, and the first attribute bound to the namespace
  // wins.
  for (pugi::xml_attribute a : root.attributes()) {
    const std::string name = a.name();
    if (std::string(a.value()) != ns) continue;
    if (name == "xmlns") return std::string();
    if (name.rfind("xmlns:", 0) == 0) return name.substr(6);
  }
  return std::nullopt;
}

struct TQualify {
  std::string Prefix;
  // With Prefix "w", "t" gives "w:t"; with an empty prefix, "t" stays "t".
  std::string operator()(const char* local) const { return Prefix.empty() ? local : Prefix + ":" + local; }
};

// A decimal integer of the template; no value for text that is no integer. An integer beyond
// 64 bits makes the template unusable: it cannot stand for any size or id we could write.
std::optional<int64_t> ParseInt(const char* text) {
  // The whole text must be the integer: "12px", "" and "+5" give no value, "-5" gives -5. Digits
  // that fill the text but overflow, such as twenty nines, throw.
  int64_t v = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, v);
  if (ec == std::errc::result_out_of_range && ptr == end) throw EDocxTemplate(kNumber, "beyond 64 bits");
  if (ec != std::errc() || ptr != end || ptr == text) return std::nullopt;
  return v;
}

int64_t CheckedAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  // Guards the size and id arithmetic derived from the template's numbers.
  if (__builtin_add_overflow(a, b, &r)) throw EDocxTemplate(kNumber, "a sum or product beyond 64 bits");
  return r;
}

int64_t CheckedSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw EDocxTemplate(kNumber, "a sum or product beyond 64 bits");
  return r;
}

int64_t CheckedMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw EDocxTemplate(kNumber, "a sum or product beyond 64 bits");
  return r;
}

// The node after n in document order within root's subtree; n's own children are skipped when
// descend is false. Walks of the template go this way, never by recursion.
pugi::xml_node NextInTree(pugi::xml_node n, const pugi::xml_node& root, bool descend) {
  // A pre-order walk. From a node with children and descend true, the first child comes next;
  // otherwise the next sibling of the node or of its nearest ancestor below root comes next. Past
  // root's last node, an empty node ends the walk.
  if (descend)
    if (pugi::xml_node child = n.first_child()) return child;
  while (n && n != root) {
    if (pugi::xml_node sibling = n.next_sibling()) return sibling;
    n = n.parent();
  }
  return {};
}

// ---- The main document --------------------------------------------------------------------------

class TDocument {
 public:
  // The root must be named "document" with the prefix the root itself binds to the word-processing
  // namespace, else the package is refused as not a Word document.
  TDocument(pugi::xml_document& doc) : doc_(doc) {
    pugi::xml_node root = doc.document_element();
    const std::optional<std::string> prefix = PrefixOf(root, kWordNs);
    if (!prefix || PrefixPart(root.name()) != *prefix || LocalName(root.name()) != "document")
      throw EDocxTemplate(kNotWord);
    w_.Prefix = *prefix;
    // The picture run declares wp, a, pic and r on its drawing element. If the word prefix were
    // one of these, that declaration would rebind the prefix of the drawing element itself.
    if (w_.Prefix == "wp" || w_.Prefix == "a" || w_.Prefix == "pic" || w_.Prefix == "r")
      throw EDocxTemplate(kNotWord, "an unusual namespace prefix");
    body_ = root.child(w_("body").c_str());
    if (!body_) throw EDocxTemplate(kNotWord, "no body");
    // A text element holds characters only. One holding elements (a paragraph, say) would lose
    // them when its text is rewritten, while the walks below still hold them.
    const std::string t = w_("t");
    // Walks the whole main document, not just the body, because every text element anywhere is
    // checked.
    for (pugi::xml_node n = root; n; n = NextInTree(n, root, true)) {
      if (n.type() != pugi::node_element || t != n.name()) continue;
      for (pugi::xml_node child : n.children())
        if (child.type() == pugi::node_element) throw EDocxTemplate(kTextHoldsElements, child.name());
    }
  }

  // Replaces every occurrence of a placeholder by a text, in one pass over each paragraph's
  // text elements: a paragraph of many placeholders costs its length, not its length squared.
  // The new text goes into the element where the occurrence begins; the others it touches lose
  // their share of it.
  void ReplaceAll(const std::string& placeholder, const std::string& text) {
    // An empty placeholder would match everywhere, so it is ignored.
    if (placeholder.empty()) return;
    const size_t length = placeholder.size();
    for (pugi::xml_node p : Paragraphs()) {
      const std::vector<pugi::xml_node> texts = TextsOf(p);
      const std::string joined = Joined(texts);
      std::vector<size_t> matches;
      // Matches are found left to right and do not overlap; for "aaa" in "aaaa" only the first is
      // taken. A replacement holding the placeholder is not matched again, because the search runs
      // over the original text.
      for (size_t at = joined.find(placeholder); at != std::string::npos; at = joined.find(placeholder, at + length))
        matches.push_back(at);
      if (matches.empty()) continue;
      // For example, with texts "ab<Mo" and "del>cd", "<Model>" and "X": joined is "ab<Model>cd"
      // and matches is {2}. The first element (0 to 5) becomes "ab"+"X" and sets carried to 9. The
      // second (5 to 11) is touched because 9 > 5, and keeps joined from 9, giving "cd".
      size_t start = 0, next = 0, carried = 0;  // carried: end of an occurrence begun earlier
      for (const pugi::xml_node& t : texts) {
        const size_t stop = start + std::strlen(t.text().get());
        bool touched = carried > start;
        size_t from = touched ? std::min(carried, stop) : start;
        std::string out;
        // Each element consumes the matches that begin before its end; a match that runs past the
        // end is cut there and its remainder is carried into the next elements.
        while (next < matches.size() && matches[next] < stop) {
          const size_t at = matches[next++];
          out.append(joined, from, at - from);
          out += text;
          touched = true;
          from = std::min(at + length, stop);
          carried = at + length;
        }
        // Elements that no match touches keep their text and attributes as they are.
        if (touched) {
          out.append(joined, from, stop - from);
          SetText(t, out);
        }
        start = stop;
      }
    }
  }

  // Puts the picture run at the first "<Image>" (its text removed), else at the end of the
  // body's last paragraph.
  void PlacePicture(const std::string& placeholder, const pugi::xml_node& pictureRun) {
    // Only the first paragraph holding the placeholder is used. A placeholder split over several
    // text elements is still found, because the paragraph's text is joined first.
    for (pugi::xml_node p : Paragraphs()) {
      std::vector<pugi::xml_node> texts = TextsOf(p);
      const size_t at = Joined(texts).find(placeholder);
      if (at == std::string::npos) continue;
      // The placeholder is removed first; index and offset give the text element where it began
      // and where inside that element the picture belongs.
      const auto [index, offset] = Replace(texts, at, placeholder.size(), "");
      pugi::xml_node t = texts[index];
      pugi::xml_node run = t.parent();
      // When the text is not directly inside a run, the placeholder stays removed and the picture
      // goes to the end of the last paragraph below.
      if (std::string(run.name()) != w_("r")) break;
      // Split the run after the text before the placeholder: the picture in a run of its own,
      // the rest of the run after it with the run's formatting.
      const std::string own = t.text().get();
      const std::string rest = own.substr(offset);
      SetText(t, own.substr(0, offset));
      pugi::xml_node picture = run.parent().insert_copy_after(pictureRun, run);
      // A trailing run is made only when text or other run content follows the placeholder. It
      // copies the run properties, takes the rest of the text, and receives every later sibling of
      // the text element, such as tabs or breaks.
      if (!rest.empty() || t.next_sibling()) {
        pugi::xml_node after = run.parent().insert_child_after(w_("r").c_str(), picture);
        if (pugi::xml_node props = run.child(w_("rPr").c_str())) after.append_copy(props);
        if (!rest.empty()) SetText(after.append_child(w_("t").c_str()), rest);
        while (pugi::xml_node next = t.next_sibling()) after.append_move(next);
      }
      return;
    }
    // Falls back to the last paragraph that is a direct child of the body. With none, a paragraph
    // is made before sectPr, which must stay last in the body.
    pugi::xml_node last;
    const std::string p = w_("p");
    for (pugi::xml_node child : body_.children(p.c_str())) last = child;
    if (!last) {
      pugi::xml_node sect = body_.child(w_("sectPr").c_str());
      last = sect ? body_.insert_child_before(w_("p").c_str(), sect) : body_.append_child(w_("p").c_str());
    }
    last.append_copy(pictureRun);
  }

  // The text width of the last section in EMU, when the page says it.
  std::optional<int64_t> TextWidthEmu() const {
    // A missing sectPr or pgSz leaves empty nodes whose attributes read as "", so ParseInt gives
    // no value and so does this method. Margins that are missing or not integers count as 0. For
    // the minimal package, 11906 − 1134 − 1134 − 0 = 9638 twips.
    pugi::xml_node sect = body_.child(w_("sectPr").c_str());
    const std::optional<int64_t> page = ParseInt(sect.child(w_("pgSz").c_str()).attribute(w_("w").c_str()).value());
    if (!page) return std::nullopt;
    pugi::xml_node margins = sect.child(w_("pgMar").c_str());
    int64_t width = *page;
    for (const char* side : {"left", "right", "gutter"})
      if (const std::optional<int64_t> m = ParseInt(margins.attribute(w_(side).c_str()).value()))
        width = CheckedSub(width, *m);
    // Margins as wide as the page or wider leave no usable width.
    if (width <= 0) return std::nullopt;
    return CheckedMul(width, TDocxReport::kEmuPerTwip);
  }

  // An id for a new drawing: above every one in use.
  int64_t NextDrawingId() const {
    // Every element whose local name is docPr counts, whatever its prefix, including those in
    // headers of text boxes within the main document. Ids that are not integers are skipped; with
    // no positive id the result is 1.
    int64_t top = 0;
    const pugi::xml_node root = doc_.document_element();
    for (pugi::xml_node n = root; n; n = NextInTree(n, root, true)) {
      if (n.type() != pugi::node_element || LocalName(n.name()) != "docPr") continue;
      if (const std::optional<int64_t> id = ParseInt(n.attribute("id").value())) top = std::max(top, *id);
    }
    return CheckedAdd(top, 1);
  }

  const TQualify& W() const { return w_; }

 private:
  // Every paragraph of the body in document order, tables and text boxes included.
  std::vector<pugi::xml_node> Paragraphs() const {
    // Descends into every element, paragraphs included, so the paragraphs in tables, text boxes
    // and nested content are all listed; text nodes have no children to descend into.
    std::vector<pugi::xml_node> out;
    const std::string p = w_("p");
    for (pugi::xml_node n = body_.first_child(); n;) {
      const bool element = n.type() == pugi::node_element;
      if (element && p == n.name()) out.push_back(n);
      n = NextInTree(n, body_, element);
    }
    return out;
  }

  // The text elements of a paragraph, not those of paragraphs nested in it.
  std::vector<pugi::xml_node> TextsOf(pugi::xml_node paragraph) const {
    std::vector<pugi::xml_node> out;
    const std::string p = w_("p"), t = w_("t");
    for (pugi::xml_node n = paragraph.first_child(); n;) {
      bool descend = false;
      // Nested paragraphs are skipped whole, and text elements are not entered. Every other
      // element, such as a run or a hyperlink, is searched.
      if (n.type() == pugi::node_element && p != n.name()) {
        if (t == n.name())
          out.push_back(n);
        else
          descend = true;
      }
      n = NextInTree(n, paragraph, descend);
    }
    return out;
  }

  static std::string Joined(const std::vector<pugi::xml_node>& texts) {
    std::string joined;
    for (const pugi::xml_node& t : texts) joined += t.text().get();
    return joined;
  }

  static void SetText(pugi::xml_node t, const std::string& text) {
    // Blanks at either end survive only with space preserved.
    while (pugi::xml_node child = t.first_child()) t.remove_child(child);
    t.append_child(pugi::node_pcdata).set_value(text.c_str());
    // The attribute is added only when missing, so a template's own xml:space is overwritten
    // rather than duplicated.
    if (!t.attribute("xml:space")) t.append_attribute("xml:space");
    t.attribute("xml:space").set_value("preserve");
  }

  // Replaces [at, at + length) of the joined text; the new text goes into the first text
  // element the match touches. Returns that element's index and the offset just after the
  // new text in it.
  static std::pair<size_t, size_t> Replace(std::vector<pugi::xml_node>& texts, size_t at, size_t length,
                                           const std::string& with) {
    // For example, texts "ab<Ima" and "ge>c" with at 2, length 7 and with "": the first becomes
    // "ab" and gives (0, 2); the second loses "ge>" and keeps "c". The loop stops once an element
    // starts at or past the end.
    const size_t end = at + length;
    size_t start = 0;
    std::optional<std::pair<size_t, size_t>> first;
    for (size_t k = 0; k < texts.size() && start < end; ++k) {
      const std::string own = texts[k].text().get();
      const size_t stop = start + own.size();
      if (stop > at) {
        const size_t from = std::max(at, start) - start;
        const size_t to = std::min(end, stop) - start;
        if (!first) {
          SetText(texts[k], own.substr(0, from) + with + own.substr(to));
          first = {k, from + with.size()};
        } else {
          SetText(texts[k], own.substr(0, from) + own.substr(to));
        }
      }
      start = stop;
    }
    // When no element was touched, (0, 0) is returned.
    return first.value_or(std::pair<size_t, size_t>{0, 0});
  }

  pugi::xml_document& doc_;
  TQualify w_;
  pugi::xml_node body_;
};

// An inline drawing of cx by cy EMU that embeds the image of relationship relId, with the aspect
// ratio locked. Its namespaces are declared on the drawing element, so the template need not
// declare them; only the run and drawing use the word prefix.
std::string PictureRunXml(const TQualify& w, const std::string& relId, int64_t drawingId, int64_t cx, int64_t cy) {
  const std::string id = std::to_string(drawingId), x = std::to_string(cx), y = std::to_string(cy);
  return "<" + w("r") + "><" + w("drawing") +
         " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
         " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
         " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
         " xmlns:r=\"" + kRelNs + "\">"
         "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
         "<wp:extent cx=\"" + x + "\" cy=\"" + y + "\"/>"
         "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/>"
         "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"Picture " + id + "\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"" + relId + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
         "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + x + "\" cy=\"" + y + "\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></" + w("drawing") + "></" + w("r") + ">";
}

// The package of an empty document on an A4 page with 2 cm margins.
std::vector<TEntry> MinimalPackage() {
  // Used when no template is given. The page is 11906 by 16838 twips with 1134-twip margins; the
  // body holds one empty paragraph for the picture to go into.
  std::vector<TEntry> entries;
  entries.push_back({kContentTypes,
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"") +
                         kContentTypesNs +
                         "\"><Default Extension=\"rels\" "
                         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                         kDocumentType + "\"/></Types>",
                     false});
  entries.push_back({"_rels/.rels",
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
                         kPackageRelNs +
                         "\"><Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                         "Target=\"word/document.xml\"/></Relationships>",
                     false});
  entries.push_back({kMainPart,
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") +
                         kWordNs + "\" xmlns:r=\"" + kRelNs +
                         "\"><w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                         "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"709\" "
                         "w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>",
                     false});
  return entries;
}

void FixContentTypes(pugi::xml_document& types) {
  // The prefix of the root is kept for any element added, so a prefixed Types document stays
  // consistent.
  pugi::xml_node root = types.document_element();
  if (LocalName(root.name()) != "Types") throw EDocxTemplate(kBadContentTypes);
  const std::string prefix = PrefixPart(root.name());
  const TQualify q{prefix};
  bool png = false, main = false;
  for (pugi::xml_node c : root.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string local = LocalName(c.name());
    // Extensions and part names are compared ignoring ASCII case. An existing entry gets the right
    // content type, whether or not it had one.
    if (local == "Default" && LowerAscii(c.attribute("Extension").value()) == "png") {
      png = true;
      c.attribute("ContentType") ? c.attribute("ContentType").set_value("image/png")
                                 : c.append_attribute("ContentType").set_value("image/png");
    }
    if (local == "Override" && LowerAscii(c.attribute("PartName").value()) == "/word/document.xml") {
      main = true;
      c.attribute("ContentType") ? c.attribute("ContentType").set_value(kDocumentType)
                                 : c.append_attribute("ContentType").set_value(kDocumentType);
    }
  }
  // A missing PNG default is put first; a missing Override for the main document goes last.
  if (!png) {
    pugi::xml_node d = root.prepend_child(q("Default").c_str());
    d.append_attribute("Extension").set_value("png");
    d.append_attribute("ContentType").set_value("image/png");
  }
  if (!main) {
    pugi::xml_node o = root.append_child(q("Override").c_str());
    o.append_attribute("PartName").set_value("/word/document.xml");
    o.append_attribute("ContentType").set_value(kDocumentType);
  }
}

// Adds the picture's relationship; returns its id, one not used yet.
std::string AddImageRelationship(pugi::xml_document& rels, const std::string& target) {
  // Relationship ids are taken as strings. Elements other than relationships still count towards
  // count and their ids towards used.
  pugi::xml_node root = rels.document_element();
  if (LocalName(root.name()) != "Relationships") throw EDocxTemplate(kBadRelationships);
  const TQualify q{PrefixPart(root.name())};
  std::set<std::string> used;
  size_t count = 0;
  for (pugi::xml_node c : root.children()) {
    if (c.type() != pugi::node_element) continue;
    used.insert(c.attribute("Id").value());
    ++count;
  }
  std::string id;
  // Tries the number after the count of relationships and goes up past ids in use; with rId1 and
  // rId5 in use, the count is 2, so rId3 is chosen.
  for (size_t k = count + 1;; ++k) {
    id = "rId" + std::to_string(k);
    if (!used.count(id)) break;
  }
  pugi::xml_node r = root.append_child(q("Relationship").c_str());
  r.append_attribute("Id").set_value(id.c_str());
  r.append_attribute("Type").set_value(kImageRelType);
  r.append_attribute("Target").set_value(target.c_str());
  return id;
}

}  // namespace

std::vector<uint8_t> TDocxReport::Build(const std::string* templateBytes) const {
  // The picture and both of its pixel dimensions are required, for a template or not.
  if (Png.empty() || ImageWidth <= 0 || ImageHeight <= 0) throw std::invalid_argument("the report has no picture");
  std::vector<TEntry> entries = templateBytes ? ReadPackage(*templateBytes) : MinimalPackage();

  TEntry* main = Find(entries, kMainPart);
  if (!main) throw EDocxTemplate(kNoMain);
  TEntry* typesEntry = Find(entries, kContentTypes);
  if (!typesEntry) throw EDocxTemplate(kNoContentTypes);

  pugi::xml_document document, types, rels;
  ParseXml(document, *main);
  ParseXml(types, *typesEntry);
  // A package without main relationships gets an empty Relationships part in the package
  // namespace, written as a new entry below.
  if (TEntry* relsEntry = Find(entries, kMainRels))
    ParseXml(rels, *relsEntry);
  else
    rels.append_child("Relationships").append_attribute("xmlns").set_value(kPackageRelNs);

  TDocument doc(document);
  // Only these two placeholders are filled; each is replaced everywhere in the body.
  doc.ReplaceAll("<Model>", Model);
  doc.ReplaceAll("<SerialNum>", SerialNumber);

  std::string media;
  // The first media name not yet in the package is chosen: report_picture1.png, then
  // report_picture2.png and so on. The relationship target is relative to the word folder.
  for (int k = 1;; ++k) {
    media = "media/report_picture" + std::to_string(k) + ".png";
    if (!Find(entries, "word/" + media)) break;
  }
  const std::string relId = AddImageRelationship(rels, media);
  int64_t cx = ImageWidth * kEmuPerPixel, cy = ImageHeight * kEmuPerPixel;
  if (const std::optional<int64_t> width = doc.TextWidthEmu(); width && cx > *width) {
    // Height is scaled by width/cx and rounded to nearest, never below 1. For example, cx 200, cy
    // 100 and width 150 give (100 × 150 + 100) / 200 = 75. Pictures narrower than the text keep
    // their size.
    cy = std::max<int64_t>(1, CheckedAdd(CheckedMul(cy, *width), cx / 2) / cx);
    cx = *width;
  }
  pugi::xml_document run;
  // The drawing id is taken after the placeholders are replaced and before the picture is placed,
  // so it stays above every docPr in the document.
  if (!run.load_string(PictureRunXml(doc.W(), relId, doc.NextDrawingId(), cx, cy).c_str()))
    throw std::logic_error("the picture run is not well formed");
  doc.PlacePicture("<Image>", run.document_element());
  FixContentTypes(types);

  // main and typesEntry are written before anything is pushed to entries, since a push may move
  // the vector and leave those pointers dangling.
  main->Data = SaveXml(document);
  typesEntry->Data = SaveXml(types);
  if (TEntry* relsEntry = Find(entries, kMainRels))
    relsEntry->Data = SaveXml(rels);
  else
    entries.push_back({kMainRels, SaveXml(rels), false});
  entries.push_back({"word/" + media, std::string(Png.begin(), Png.end()), true});
  // The content types come first, as readers that stream the package expect.
  std::stable_partition(entries.begin(), entries.end(), [](const TEntry& e) { return e.Name == kContentTypes; });
  return WritePackage(entries);
}
