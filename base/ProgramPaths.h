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
// path with extension (e.g. ".s2p") appended when its file-name part is not empty and has no
// extension; otherwise path unchanged.
std::string SetDefaultExtension(const std::string& path, std::string_view extension);
// Where a fixture's (or a kit standard's) Touchstone file named inside a file is looked up, the
// same for every way in (a client's load, the window, the start): a name written on Windows
// with a drive, a leading '\' or a ".." part is reduced to its last part; in any other name '\'
// counts as '/'. ".s2p" is added when it has no extension; a name without a folder part is put
// into GetFixtureSimDirectory(), a relative name with one below the data root, as a client's
// own names are (platform::Paths::clientPath).
std::string GetFixtureFilePath(const std::string& name);
// The program's version, four numbers ("0.1.0.1").
std::string GetFileVersionText();
