#!/usr/bin/env python3
"""Checks that every text the program shows a Russian user is Russian.

    check_translations.py TOP [TABLE]

Scans the program's source folders under TOP (not the tests) for two faults.

Keys without a value: string literals handed to the lookup, Translate("..."),
TranslateAnsi("..."), TranslateText("..."), the message lookups TranslateFormat("...", ...)
and AbortWith("...", ...), and the marker TranslationKey("...") for keys translated away from
their literal. TABLE is the translation table kept as UTF-8 text (default
TOP/resources/translation/Translation_RU.txt): "key"="value" lines, blank lines and '#' notes.
Every key found must be in the table with a value that is not empty.

Texts that bypass the lookup: an English literal (one with a word of Latin letters) in what a
message box, a caption, a status label or a screen-facing failure shows, outside a lookup,
unless it is one of the few texts that are kept untranslated on purpose (KEPT_ENGLISH).

English reasons inside a shown text: a failure's what(), a file result's message or a
reason's English form (.English) in what such a sink shows, or filling a blank of a translated
message (TranslateFormat, AbortWith, ReasonWith): the screen takes ShownMessage(e), the failure
itself or the reason as a value, FileReason(result) or the reason's OnScreen().

Exit code 0 when there is none of these; otherwise each fault is printed as file:line: "text" and
the exit code is 1.
"""
import os
import re
import sys

from source_files import sources

LOOKUPS = ["Translate", "TranslateAnsi", "TranslateText", "TranslationKey", "TranslateFormat", "AbortWith",
           "ReasonWith"]
LITERAL = r'(?:u8)?"(?:\\.|[^"\\\n])*"'
# A call of the lookup or the marker whose first argument is one plain string literal (or
# adjacent literals that the compiler joins).
CALL_RE = re.compile(
    r'(?<![A-Za-z0-9_])(?:' + "|".join(LOOKUPS) + r')\s*\(\s*((?:' + LITERAL + r'\s*)+)[,)]')
LITERAL_RE = re.compile(r'(?:u8)?"((?:\\.|[^"\\\n])*)"')
SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "0": "\0"}

# Where a text reaches the screen: a call, the indexes of its shown arguments (by the number
# of arguments it has) and the folders where it counts (None: all). A failure with an SCPI
# error number and no second text is an automation client's and stays English; one with an
# English and a shown text shows the second.
def first(count):
    return (0,)


def shown_failure_text(count):
    return {1: (0,), 3: (1,)}.get(count, ())


SINKS = [
    (re.compile(r'MessageBox::Get\(\)\s*\.\s*Show\s*\('), first, None),
    (re.compile(r'MessageBox::Get\(\)\s*\.\s*Ask\s*\('), lambda count: (0, 1), None),
    (re.compile(r'(?<![A-Za-z0-9_])ShowMessage\s*\('), first, None),
    (re.compile(r'(?<![A-Za-z0-9_])(?:ReportBadText|Report|HandleException)\s*\('), first, None),
    (re.compile(r'(?<![A-Za-z0-9_])(?:SetCaption|SetHint|SetStatusText)\s*\('), first, None),
    (re.compile(r'(?<![A-Za-z0-9_])MakeButton\s*\('), lambda count: (2,), None),
    (re.compile(r'(?<![A-Za-z0-9_])Log\s*\('), first, ("instrument",)),
    (re.compile(r'\bthrow\s+EAbort\s*\('), shown_failure_text, ("widgets", "shell", "dialogs")),
]
# A word of Latin letters: what an untranslated English text has and a Russian one has not
# (a unit, a number or a sign alone is no word).
ENGLISH_WORD_RE = re.compile(r'[A-Za-z]{2,}')

# An English reason: what a failure, a file result or a reason says for the automation clients.
ENGLISH_REASON_RE = re.compile(r'\.\s*(?:what\s*\(\s*\)|message\b|English\b)')
VALUE_LOOKUP_RE = re.compile(r'(?<![A-Za-z0-9_])(?:TranslateFormat|AbortWith|ReasonWith)\s*\(')

# The texts the program keeps untranslated, whatever the interface language: the question
# before a file is replaced, the reserved state name, the question before the calibrator's
# memory is written, the fixed Russian service form of the
# synthesizers, the power sensor's zeroing failure and the registration of the automation
# server.
KEPT_ENGLISH = {
    " already exist.\n\r",
    "Do you want to replace it?",
    "EEPROM contain a Factory Calibration or Calibration Header.\n\rRewrite anyway?",
    "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" programm feature.\n\rSave anyway?",
    "Параметры синтезаторов RFFC507x",
    "Defaults",
    "Cancel",
    "Apply",
    "Error in Power Sensor Zeroing",
    "Error!",
}


def unescape(literal):
    """The text of a C++ string literal's body (simple escapes only)."""
    return re.sub(r'\\(.)', lambda m: SIMPLE_ESCAPES.get(m.group(1), m.group(0)), literal)


def joined_literals(text):
    """The text of adjacent string literals, joined as the compiler joins them."""
    return "".join(unescape(m.group(1)) for m in LITERAL_RE.finditer(text))


def skip_literal(code, i):
    """The index after the string or character literal that starts at i."""
    quote = code[i]
    j = i + 1
    while j < len(code) and code[j] != quote and code[j] != "\n":
        j += 2 if code[j] == "\\" else 1
    return j + 1


def call_arguments(code, open_paren):
    """(start, end) of each top-level argument of the call whose '(' is at open_paren."""
    args = []
    depth = 0
    start = open_paren + 1
    i = start
    while i < len(code):
        c = code[i]
        if c in "\"'":
            i = skip_literal(code, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append((start, i))
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append((start, i))
            start = i + 1
        i += 1
    return args


LOOKUP_START_RE = re.compile(r'(?<![A-Za-z0-9_])(?:' + "|".join(LOOKUPS) + r')\s*\(')


def outside_lookups(code, start, end):
    """The literals between start and end that are not inside a lookup call: (offset, text)."""
    found = []
    i = start
    while i < end:
        m = LOOKUP_START_RE.search(code, i, end)
        stop = m.start() if m else end
        for lit in LITERAL_RE.finditer(code, i, stop):
            found.append((lit.start(), unescape(lit.group(1))))
        if not m:
            break
        args = call_arguments(code, m.end() - 1)
        i = args[-1][1] + 1 if args else end
    return found


def read_table(path):
    """Keys of the table with a value that is not empty."""
    keys = set()
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            line = line.lstrip("\ufeff")
            if not line or line.startswith("#"):
                continue
            # Split as the language module does: at the first '='.
            eq = line.find("=")
            if (len(line) >= 2 and line[0] == '"' and line[-1] == '"' and eq >= 2
                    and eq + 2 < len(line) - 1 and line[eq - 1] == '"' and line[eq + 1] == '"'):
                keys.add(line[1:eq - 1])
    return keys


def scan(top):
    """(relative path, line number, key) of every literal key under top's source folders."""
    found = []
    for rel, _, code in sources(top):
        for m in CALL_RE.finditer(code):
            line = code.count("\n", 0, m.start()) + 1
            found.append((rel, line, joined_literals(m.group(1))))
    return found


def scan_bypasses(top):
    """(relative path, line number, text) of every English text shown without the lookup."""
    found = []
    for rel, folder, code in sources(top):
        for pattern, shown, folders in SINKS:
            if folders is not None and folder not in folders:
                continue
            for m in pattern.finditer(code):
                args = call_arguments(code, m.end() - 1)
                for index in shown(len(args)):
                    if index >= len(args):
                        continue
                    start, end = args[index]
                    # A closure handed over is code, not a text.
                    if code[start:end].lstrip().startswith("["):
                        continue
                    for offset, text in outside_lookups(code, start, end):
                        if ENGLISH_WORD_RE.search(text) and text not in KEPT_ENGLISH:
                            found.append((rel, code.count("\n", 0, offset) + 1, text))
                    found.extend(english_reasons(rel, code, start, end))
        for m in VALUE_LOOKUP_RE.finditer(code):
            for start, end in call_arguments(code, m.end() - 1)[1:]:
                found.extend(english_reasons(rel, code, start, end))
    return sorted(set(found))


def english_reasons(rel, code, start, end):
    """(relative path, line number, expression) of each English reason between start and end."""
    found = []
    for m in ENGLISH_REASON_RE.finditer(code, start, end):
        # The expression the member belongs to, from the start of its line's part.
        begin = max(code.rfind(c, start, m.start()) for c in "{(,+\n") + 1
        expression = code[max(begin, start):m.end()].strip()
        found.append((rel, code.count("\n", 0, m.start()) + 1, expression))
    return found


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    top = sys.argv[1]
    table = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        top, "resources", "translation", "Translation_RU.txt")
    keys = read_table(table)
    missing = [(rel, line, key) for rel, line, key in scan(top) if key and key not in keys]
    for rel, line, key in missing:
        print(f'{rel}:{line}: "{key}" has no Russian value in {os.path.relpath(table, top)}')
    bypasses = scan_bypasses(top)
    for rel, line, text in bypasses:
        shown = text.replace("\n", "\\n").replace("\r", "\\r")
        print(f'{rel}:{line}: "{shown}" is shown without the translation lookup')
    return 1 if missing or bypasses else 0


if __name__ == "__main__":
    sys.exit(main())
