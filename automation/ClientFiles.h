#pragma once
// File names that a client hands to a member: every one goes through here before a writer or
// reader sees it, so that no name reaches outside the data root (platform::Paths::clientPath).
#include <string>

namespace automation {

// The absolute path of a client's name in the data root's kindFolder (empty: the data root).
// When the writer or reader adds an extension of its own (extension not empty), the name with
// that extension is checked too, so a link waiting under the completed name cannot lead out.
// A refused name raises 200 "File name not allowed: <name>" with the reason; nothing touched.
// A name that ends in a folder separator names no file and is refused too.
std::string ClientFilePath(const std::string& name, const char* kindFolder, const char* extension = "");
// Raises 200 "File not found: <name>" unless path exists, and 200 "Not a regular file: <name>"
// when it is a folder, a FIFO, a device or a socket (links followed).
void RequireFile(const std::string& path, const std::string& name);
// The second check alone: a missing file passes (its reader says so), anything there that is
// not a regular file does not.
void RefuseIrregularFile(const std::string& path, const std::string& name);
// The path a store writes: the name completed with the kind's extension when it has none, as
// the program's save dialogs do (extension with its dot).
std::string StorePath(const std::string& name, const char* kindFolder, const char* extension);
// The path a load reads: a name without extension finds the file with the kind's extension,
// else the bare name as it is (files stored without one); where only the completed name exists,
// and is no regular file, that one (so the load says what it is).
std::string LoadPath(const std::string& name, const char* kindFolder, const char* extension);
// The name as an error message shows it: control characters as '?', at most 200 bytes.
std::string ShownName(const std::string& name);

}  // namespace automation
