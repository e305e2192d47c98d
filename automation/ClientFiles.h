#pragma once
// File names that a client hands to a member: every one goes through here before a writer or
// reader sees it, so that no name reaches outside the data root (platform::Paths::clientPath).
#include <string>
#include <string_view>
#include <vector>

#include "model/FileReadContract.h"

namespace automation {

// The absolute path of a client's name in the data root's kindFolder (empty: the data root).
// When the writer or reader adds an extension of its own (extension not empty), the name with
// that extension is checked too, so a link waiting under the completed name cannot lead out.
// A refused name raises 200 "File name not allowed: <name>" with the reason; nothing touched.
// A name that ends in a folder separator (or in one and ".") names no file and is refused by
// that rule too.
std::string ClientFilePath(const std::string& name, const char* kindFolder, const char* extension = "");
// The same for a name a load reads a file of the kind under: a refused name raises 200 in the
// words of every refusal of a file read ("The <kind> "<name>" is refused: its name is not
// allowed (<reason>); nothing was changed").
std::string ClientReadPath(TReadKind kind, const std::string& name, const char* kindFolder, const char* extension = "");
// Raises 200 "File not found: <name>" unless path exists, and 200 "Not a regular file: <name>"
// when it is a folder, a FIFO, a device or a socket (links followed): for a copy or a delete,
// which read no kind of file.
void RequireFile(const std::string& path, const std::string& name);
// The same checks before a load reads a file of the kind, refused in the words of every refusal
// of a file read: it does not exist (or is a loop of links), it is not a regular file.
void RequireFile(TReadKind kind, const std::string& path, const std::string& name);
// The path a store writes: the name completed with the kind's extension when it has none, as
// the program's save dialogs do (extension with its dot).
std::string StorePath(const std::string& name, const char* kindFolder, const char* extension);
// The path a load reads: a name without extension finds the file with the kind's extension,
// else the bare name as it is (files stored without one); where only the completed name exists,
// and is no regular file, that one (so the load says what it is).
std::string LoadPath(TReadKind kind, const std::string& name, const char* kindFolder, const char* extension);
// The name with extension added where its last part has none (HasExtension), '\\' counting as a
// separator as in every client name: the name of the file a reader that completes names opens,
// for the client rule to judge before the file is opened. A name ending in a separator, ".", ".."
// or nothing is returned as sent: no ending makes it a file's name.
std::string WithEnding(const std::string& name, std::string_view extension);
// Notes as one line of an error message: one reply line holds no line break.
std::string OneLine(const std::vector<std::string>& notes);
// The name as an error message shows it: control characters as '?', at most 200 bytes.
std::string ShownName(const std::string& name);

}  // namespace automation
