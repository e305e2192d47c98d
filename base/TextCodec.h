#pragma once
// Text codecs. Inside the program text is UTF-8; files may be UTF-16 (LE or BE), UTF-8, or
// the Windows "8-bit code page" (Windows-1251), which is only ever read, never written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 to UTF-16 code units; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict validation: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Makes text safe to send as one line of UTF-8: every byte that is not part of a valid UTF-8
// sequence, every control character (below 0x20, and DEL), and each byte of a character that
// line splitters split at (the C1 controls U+0080..U+009F, U+2028, U+2029) becomes the four
// characters \xHH (upper-case hexadecimal). Text that needs none of that is left as it is,
// uncopied.
void EscapeToUtf8Line(std::string& text);

// Windows-1251 bytes to UTF-8 (the unassigned byte 0x98 becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1251 bytes; nothing when a character has no byte in it (a letter of another
// script, a sign beyond its table, U+FFFD).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// "8-bit" text as read from a file: UTF-8 when the whole text is valid UTF-8, else Windows-1251.
std::string Decode8Bit(std::string_view bytes);

// Raw UTF-16 bytes (no BOM handling) to UTF-8; an odd last byte is ignored.
std::string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian);

// A whole text file's bytes to UTF-8: a BOM selects UTF-8, UTF-16 LE or UTF-16 BE (and is
// dropped); without one the text is read as "8-bit" text (Decode8Bit).
std::string DecodeTextFile(std::string_view bytes);

// Whether a text file ends with a line break in the encoding it carries, from its first two
// bytes (fewer for a shorter file), its last two and its size: UTF-16 of either order by its
// mark ends with a whole CR or LF unit (the other byte zero, so that a character such as U+0A0D
// is none), any other text with a CR or LF byte. Whether a UTF-16 file holds whole units is
// asked apart.
bool TextEndsWithLineBreak(std::string_view first, std::string_view last, uint64_t size);

// Whether bytes from the start of a file are UTF-16 text without its mark: each ASCII character
// of such text has a zero byte beside it, so that many of the bytes at one of the two alternating
// positions are zero and almost none at the other (a file of zeros is no text at all).
bool LooksLikeUtf16WithoutMark(std::string_view head);

// What a file whose first bytes are head is, when they begin with the signature of a format
// that is no text (a picture, an archive, a document): its English name, a key of the
// translation table ("a PNG picture"); nullptr for any other bytes. The signature decides
// alone, so that a file cut short after it is told as well as a whole one.
const char* BinaryFormatName(std::string_view head);

// Whether bytes hold what no text holds: a zero byte or a control character other than the
// tab, the line breaks, VT and FF.
bool HoldsNonTextBytes(std::string_view bytes);

// Whether a file whose first bytes are head is no text at all: more than one of them, and more
// than one in 64, are bytes no text holds. A stray one in a text (a NUL typed into a value or a
// comment) leaves it text.
bool LooksLikeNonText(std::string_view head);

// UTF-8 text to UTF-16 LE bytes, with the BOM FF FE in front when bom is true.
std::string EncodeUtf16LE(std::string_view utf8, bool bom);

// Text from a file or a client as a message quotes it: a tab as a blank, every other control
// character as '?', at most maxBytes of it and then "...".
std::string ShownText(std::string_view text, size_t maxBytes);
