#pragma once
// The program's folders, default file extensions and version text.
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Folders, files and version

// The data root ("the folder of the program file") with a trailing '/'; the two are the same.
std::string GetExeDirectory();
std::string GetAppDirectory();
// GetAppDirectory() + "FixtureSim/".
std::string GetFixtureSimDirectory();
// Whether a file's name (without folders) has an extension, by the rule the window's dialogs and
// the state's own reader use: a '.' after its first character; a leading '.' marks a hidden
// file, not an extension, and "." and ".." have none.
bool HasExtension(std::string_view fileName);
// Whether a file's name (without folders) takes a default extension: a name, not "." or "..",
// without one.
bool TakesExtension(std::string_view fileName);
// path with extension (e.g. ".s2p") appended when its file-name part is a name without an
// extension (HasExtension); otherwise path unchanged.
std::string SetDefaultExtension(const std::string& path, std::string_view extension);
// Where a fixture's (or a kit standard's) Touchstone file named inside a file is looked up, the
// same for every way in (a client's load, the window, the start): a name written on Windows
// with a drive, a leading '\' or a ".." part is reduced to its last part; in any other name '\'
// counts as '/'. ".s2p" is added when it has no extension; a name without a folder part is put
// into GetFixtureSimDirectory(), a relative name with one below the data root, as a client's
// own names are (platform::Paths::clientPath).
std::string GetFixtureFilePath(const std::string& name);
// The name a state or a kit keeps for the network file at path, which GetFixtureFilePath reads
// back as that file: an absolute path below the data root by its place there (by its file name
// alone in the FixtureSim folder, as "./name" at the data root's top), so that the next start
// finds it wherever it finds the data folder (moved, or named otherwise); any other name as it is.
std::string StoredFixtureName(const std::string& path);
// The program's version, four numbers ("0.1.0.1").
std::string GetFileVersionText();
