#pragma once
// An ini file's bytes with some of its keys given new values, every other byte kept: comments,
// keys no reader of the program knows, the order, the line ends and the encoding (UTF-8 with or
// without its mark, UTF-16 of either order with its mark, and, as the readers take any other
// bytes, Windows-1251). For the program's own files, which a user may have edited by hand.
//
// Sections and keys are found as the readers find them: names are trimmed and compared without
// regard to ASCII case, a section given twice is one, the key that counts is the last of its
// name, and lines starting with ';' are comments.
//
// A value given holding CR, LF or NUL is written with blanks in their place, as the whole
// writers (TMemIniFile, SettingsStore) write it: no value becomes lines of its own.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIniRewrite {
 public:
  // Takes the file's bytes, which must outlive this object; false for bytes that are no whole
  // text of their encoding (UTF-16 of an odd count of bytes).
  bool Split(std::string_view bytes);

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;

  // The key's line gets this value, its name kept as the file spells it; a key the section
  // lacks follows the section's last line that is neither blank nor a comment (in the order of
  // the calls), and a section the file lacks follows the file's last line.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // The key's line goes.
  void Remove(std::string_view section, std::string_view key);

  // Every key line of the section (both parts of a section given twice), in the file's order:
  // the line's number and its key as written, trimmed.
  struct TKeyLine {
    size_t Line = 0;
    std::string Key;
  };
  std::vector<TKeyLine> KeyLines(std::string_view section) const;
  // Line by line, for a rewrite that follows entries whose keys carry a number. The line's key
  // gets another name, every other byte of the line kept (the blanks around the key, the value
  // as written).
  void RenameKey(size_t line, const std::string& key);
  // The line's value gets this text, its key as written.
  void SetValue(size_t line, const std::string& value);
  // The line goes.
  void RemoveLine(size_t line);
  // A line put before this one, or after it (after those put there before).
  void InsertBefore(size_t line, const std::string& key, const std::string& value);
  void InsertAfter(size_t line, const std::string& key, const std::string& value);
  // Whether the line is a comment (';'), which the reader takes as belonging to no key.
  bool IsComment(size_t line) const;

  // The bytes with the changes put in, in the file's encoding and line ends (its first one;
  // CR LF in a file of one line). False (out untouched) when a new text cannot go into the
  // file's encoding as it is: only ASCII is written into a Windows-1251 file, as no text the
  // program writes needs more, and no guess is made.
  bool Result(std::string& out) const;

 private:
  struct TLine {
    size_t Begin = 0, End = 0, Next = 0;  // content [Begin, End), its line break [End, Next)
    std::string Text;                     // the content as UTF-8
  };
  struct TSection {
    std::string Name;                      // as first given to Set, for a section added
    std::optional<size_t> Last;            // its last line that is not blank (a header at least)
    std::map<std::string, size_t> KeyLine;  // folded key -> its last line
    std::vector<std::string> Added;        // lines to follow Last
  };

  std::optional<std::string> Encode(std::string_view utf8) const;
  std::string Break() const;
  unsigned Unit(size_t pos) const;
  unsigned UnitAt(std::string_view bytes, size_t pos) const;
  bool IsBreak(size_t pos) const;
  const TSection* Find(std::string_view section) const;

  std::string_view bytes_;
  size_t unit_ = 1;
  size_t prefix_ = 0;
  bool bigEndian_ = false;
  bool cp1251_ = false;
  std::vector<TLine> lines_;
  std::map<std::string, TSection> sections_;  // by folded name
  std::vector<std::string> newSections_;      // folded names of sections the file lacks, in order
  struct TEdit {
    std::optional<std::string> Key, Value;  // the new key, the new value (UTF-8)
    bool Removed = false;
    std::vector<std::string> Before, After;  // lines put before and after this one
  };
  // The line with its edits, in the file's encoding, its line break kept; nullopt when a text
  // cannot go into that encoding.
  std::optional<std::string> Edited(const TLine& line, const TEdit& edit) const;
  std::map<size_t, TEdit> edits_;  // by line
};
