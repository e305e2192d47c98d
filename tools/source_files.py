"""The program's source files as the checks under tools/ read them: every C++ file of the
program's folders, with its comments blanked."""
import os

SOURCE_FOLDERS = ["platform", "base", "model", "instrument", "calibration", "traces", "ui", "display",
                  "widgets", "shell", "automation", "dialogs", "app"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc")


def strip_comments(text):
    """Blanks out comments, keeping line numbers and string literals."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def sources(top):
    """(relative path, folder, code without comments) of every source file under top."""
    for folder in SOURCE_FOLDERS:
        root = os.path.join(top, folder)
        if not os.path.isdir(root):
            continue
        for dirpath, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    code = strip_comments(f.read())
                yield os.path.relpath(path, top).replace(os.sep, "/"), folder, code
