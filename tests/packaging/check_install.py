#!/usr/bin/python3
"""Installs the build tree into a temporary DESTDIR (or packs it with cpack) and checks the files
that land there, as a user's machine would see them.

  tree     every file under an unusual prefix and nothing outside it; the installed program
           starts from there offscreen in demonstration mode, answers over SCPI and ends cleanly
  desktop  the menu entry passes desktop-file-validate and names the installed program and icon
  man      `man -l` renders the manual page without a warning, with every start switch
  deb      `cpack -G DEB` makes tervan_<version>_<arch>.deb holding the installed files, with
           its library dependencies, a copyright file, a changelog, compressed pages that two
           builds make alike, a post-install script that reloads the udev rules, and nothing
           Debian's package checker lintian (where installed) calls an error or a warning
"""
import argparse
import configparser
import gzip
import os
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

FAILURES = []

# The installed files, relative to the prefix.
PROGRAM = "bin/tervan"
UDEV_RULE = "lib/udev/rules.d/70-tervan.rules"
DESKTOP_ENTRY = "share/applications/tervan.desktop"
ICONS = {
    "share/icons/hicolor/scalable/apps/tervan.svg": None,
    "share/icons/hicolor/48x48/apps/tervan.png": 48,
    "share/icons/hicolor/256x256/apps/tervan.png": 256,
}
MAN_PAGE = "share/man/man1/tervan.1.gz"
COPYRIGHT = "share/doc/tervan/copyright"
CHANGELOG = "share/doc/tervan/changelog.gz"
SHIPPED_FOLDER = "share/tervan"
FILES = [PROGRAM, UDEV_RULE, DESKTOP_ENTRY, *ICONS, MAN_PAGE, COPYRIGHT, CHANGELOG]


def fail(text):
    FAILURES.append(text)
    print("FAIL: " + text)


def run(args, env=None, **kw):
    result = subprocess.run(args, env=env, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        raise SystemExit("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result


def install(build, destdir, prefix):
    run(["cmake", "--install", build, "--prefix", prefix], env=dict(os.environ, DESTDIR=destdir))
    return destdir + prefix


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no project version in the build folder's cache")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_icons(root):
    for rel, size in ICONS.items():
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            fail("no icon " + rel)
        elif size is None:
            try:
                tag = ET.parse(path).getroot().tag
            except ET.ParseError as e:
                fail("%s is no well-formed XML: %s" % (rel, e))
                continue
            if tag != "{http://www.w3.org/2000/svg}svg":
                fail("%s is no SVG picture (root %s)" % (rel, tag))
        elif png_size(path) != (size, size):
            fail("%s is %s, not a %dx%d PNG" % (rel, png_size(path), size, size))


def source_file(source, name):
    """The one file of that name in the source tree, wherever its folder is."""
    found = []
    for folder, dirs, names in os.walk(source):
        # Build folders (and the repository's own) hold no sources.
        dirs[:] = [d for d in dirs if not d.startswith((".", "build", "_"))
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        if name in names:
            found.append(os.path.join(folder, name))
    if len(found) != 1:
        raise SystemExit("%s found %d times in the sources" % (name, len(found)))
    with open(found[0], encoding="utf-8") as f:
        return f.read()


def switches_of_program(source):
    """The start switches as the program's sources spell them."""
    words = re.findall(r'Contains\(arguments, "(\w+)"\)', source_file(source, "RunMode.cpp"))
    words += ["/" + w for w in re.findall(r'EqualsAsciiNoCase\(name, "(\w+)"\)', source_file(source, "AutomationStart.cpp"))]
    if len(words) < 8:
        raise SystemExit("the switches were not found in the sources: %s" % words)
    return words


def private_environment(root):
    home, config, runtime = (os.path.join(root, n) for n in ("home", "config", "run"))
    os.makedirs(os.path.join(config, "tervan"))
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    # Any free port: the default one may be taken by a program running beside the test.
    with open(os.path.join(config, "tervan", "tervan.ini"), "w", encoding="utf-8") as f:
        f.write("ScpiPort=0\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("TERVAN_", "XDG_", "DISPLAY", "WAYLAND"))}
    env.update(TERVAN_HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_DIRS=config,
               QT_QPA_PLATFORM="offscreen", HOME=root)
    return env


def scpi_query(port, command, timeout=60):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(command.encode() + b"\n")
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    return reply.decode(errors="replace").strip()


def start_installed_program(program, env, limit=120):
    """Starts the program and waits for its SCPI server; gives the process, the port and the
    standard error read so far."""
    proc = subprocess.Popen([program, "DemoMode", "English"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            err += chunk
            m = re.search(rb"SCPI server listening on 127\.0\.0\.1:(\d+)\n", err)
            if m:
                return proc, int(m.group(1)), err
        if proc.poll() is not None:
            break
    proc.kill()
    proc.wait()
    raise SystemExit("the installed program did not start its SCPI server:\n" + err.decode(errors="replace"))


def check_tree(args):
    # An unusual prefix: nothing may depend on /usr or /usr/local.
    prefix = "/opt/tervan-check"
    with tempfile.TemporaryDirectory() as tmp:
        destdir = os.path.join(tmp, "dest")
        root = install(args.build, destdir, prefix)
        for rel in FILES:
            if not os.path.isfile(os.path.join(root, rel)):
                fail("not installed: " + rel)
        if not os.access(os.path.join(root, PROGRAM), os.X_OK):
            fail("the program is not executable")
        if not os.path.isdir(os.path.join(root, SHIPPED_FOLDER)):
            fail("no folder " + SHIPPED_FOLDER + " for the shipped files")
        check_icons(root)
        # DESTDIR honoured: everything lies below DESTDIR + prefix.
        for folder, _, names in os.walk(destdir):
            for name in names:
                path = os.path.join(folder, name)
                if not path.startswith(root + "/"):
                    fail("installed outside the prefix: " + path)

        if FAILURES:
            return
        # The program started from there, as a menu would start it, and stopped as a session's
        # end stops it.
        env = private_environment(os.path.join(tmp, "user"))
        proc, port, err = start_installed_program(os.path.join(root, PROGRAM), env)
        try:
            idn = scpi_query(port, "*IDN?")
            if "K30" not in idn and "K12" not in idn:
                fail("the installed program answers *IDN? with %r" % idn)
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                _, rest = proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                proc.kill()
                _, rest = proc.communicate()
                fail("the installed program did not end within 60 s of SIGTERM")
        err += rest
        if proc.returncode != 0:
            fail("the installed program ended with exit code %d:\n%s" % (proc.returncode, err.decode(errors="replace")))
        left = [os.path.join(f, n) for f, _, ns in os.walk(env["TERVAN_HOME"]) for n in ns if n.startswith(".tervan-tmp-")]
        if left:
            fail("temporary files left in the data folder: %s" % left)


def check_desktop(args):
    with tempfile.TemporaryDirectory() as tmp:
        root = install(args.build, os.path.join(tmp, "dest"), "/usr")
        entry = os.path.join(root, DESKTOP_ENTRY)
        if not os.path.isfile(entry):
            fail("not installed: " + DESKTOP_ENTRY)
            return
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
            fail("desktop-file-validate (%d):\n%s%s" % (result.returncode, result.stdout, result.stderr))
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        main = parser["Desktop Entry"]
        if main.get("Type") != "Application" or main.get("Terminal", "false") != "false":
            fail("the entry is no application started without a terminal")
        categories = main.get("Categories", "").split(";")
        for wanted in ("Science", "Electronics"):
            if wanted not in categories:
                fail("category %s missing: %s" % (wanted, categories))
        if not main.get("Name") or not main.get("Comment"):
            fail("the entry has no name or no comment")
        # Every command of the entry starts the installed program; its first start is a normal one.
        if main.get("Exec") != "tervan":
            fail("the entry's Exec line %r does not start the program normally" % main.get("Exec"))
        for section in parser.sections():
            program = parser[section].get("Exec", "").split(" ")[0]
            if program and not os.path.isfile(os.path.join(root, "bin", program)):
                fail("[%s] starts %s, which is not installed" % (section, program))
        # The icon's name is found in the hicolor theme, in every size installed.
        icon = main.get("Icon")
        for rel in ICONS:
            if os.path.splitext(os.path.basename(rel))[0] != icon:
                fail("the entry's icon %r is not the installed %s" % (icon, rel))
        check_icons(root)


def check_man(args):
    with tempfile.TemporaryDirectory() as tmp:
        root = install(args.build, os.path.join(tmp, "dest"), "/usr")
        page = os.path.join(root, MAN_PAGE)
        if not os.path.isfile(page):
            fail("not installed: " + MAN_PAGE)
            return
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
        result = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True, env=env)
        if result.returncode != 0 or result.stderr.strip():
            fail("man -l (%d) warns:\n%s" % (result.returncode, result.stderr))
        text = re.sub(r".\x08", "", result.stdout)
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS"):
            if not re.search(r"^" + heading + r"$", text, re.M):
                fail("no section " + heading)
        wanted = switches_of_program(args.source) + [
            "TERVAN_HOME", "XDG_CONFIG_HOME", "tervan.ini", "Autosave.cfg", "State/", "Image/", "scr00000.png",
            "Touchstone/", "CalKit/", "Cable/", "Limit/", "5025", "127.0.0.1", "70-tervan.rules",
            "tervan " + project_version(args.build)]
        for word in wanted:
            # The registration switches are read in any letter case.
            found = word.lower() in text.lower() if word.startswith("/") else word in text
            if not found:
                fail("the rendered page does not mention " + word)


def check_reproducible_gzip(path):
    """A page compressed as Debian wants it: best compression, no name or time in the header,
    so the bytes are what `gzip -9n` makes of the same text on any day."""
    with open(path, "rb") as f:
        packed = f.read()
    rel = os.path.basename(path)
    if packed[:3] != b"\x1f\x8b\x08":
        fail(rel + " is no gzip file")
        return None
    flags, mtime, extra = packed[3], struct.unpack("<I", packed[4:8])[0], packed[8]
    if flags & 0x08 or mtime != 0:
        fail("%s carries a file name or a time stamp (flags %#x, time %d)" % (rel, flags, mtime))
    if extra != 2:
        fail("%s is not compressed at the best level" % rel)
    text = gzip.decompress(packed)
    again = subprocess.run(["gzip", "-9n"], input=text, capture_output=True, check=True).stdout
    if again != packed:
        fail("%s differs from gzip -9n of its own text" % rel)
    return text.decode("utf-8")


def check_doc_files(usr, version):
    check_reproducible_gzip(os.path.join(usr, MAN_PAGE))
    changelog = check_reproducible_gzip(os.path.join(usr, CHANGELOG))
    if changelog is not None and not changelog.startswith("tervan (%s) " % version):
        fail("the changelog's first entry is not this version: " + changelog.splitlines()[0])
    with open(os.path.join(usr, COPYRIGHT), encoding="utf-8") as f:
        copyright_text = f.read()
    if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
        fail("the copyright file is not in the machine-readable format")
    if not re.search(r"^License: \S", copyright_text, re.M):
        fail("the copyright file names no licence")


def check_lintian(deb):
    """Debian's own checker finds no error and no warning; notes for information may stay."""
    if shutil.which("lintian") is None:
        print("lintian is not installed: the package was not checked by it")
        return
    result = subprocess.run(["lintian", deb], capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if line[:3] in ("E: ", "W: ")]
    for tag in tags:
        fail("lintian: " + tag)
    if result.returncode not in (0, 1, 2) or (result.returncode != 0 and not tags):
        fail("lintian failed (%d): %s%s" % (result.returncode, result.stdout, result.stderr))


def check_deb(args):
    version = project_version(args.build)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    with tempfile.TemporaryDirectory() as tmp:
        run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", tmp])
        name = "tervan_%s_%s.deb" % (version, arch)
        debs = sorted(n for n in os.listdir(tmp) if n.endswith(".deb"))
        if debs != [name]:
            fail("cpack made %s, not %s" % (debs, name))
            return
        deb = os.path.join(tmp, name)
        listed = set()
        for line in run(["dpkg-deb", "--contents", deb]).stdout.splitlines():
            path = line.split()[5]
            listed.add(path.rstrip("/"))
        for rel in FILES + [SHIPPED_FOLDER]:
            if "./usr/" + rel not in listed:
                fail("the package lacks /usr/" + rel)
        fields = {}
        for field in ("Package", "Version", "Architecture", "Depends", "Section"):
            fields[field] = run(["dpkg-deb", "--field", deb, field]).stdout.strip()
        if (fields["Package"], fields["Version"], fields["Architecture"]) != ("tervan", version, arch):
            fail("the package says %s" % fields)
        # Computed from the program's libraries, plus the window system's plug-ins.
        depends = [d.split()[0] for d in fields["Depends"].split(",") if d.strip()]
        for wanted in ("libc6", "libqt6widgets6", "libqt6network6", "libusb-1.0-0", "libzip4", "qt6-qpa-plugins"):
            if wanted not in depends:
                fail("Depends lacks %s: %s" % (wanted, fields["Depends"]))

        # The program in the package is stripped and runs where the package puts it.
        unpacked = os.path.join(tmp, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        described = run(["file", "-b", os.path.join(unpacked, "usr", PROGRAM)]).stdout
        if "ELF" not in described or "not stripped" in described:
            fail("the packaged program is no stripped ELF file: " + described)

        check_doc_files(os.path.join(unpacked, "usr"), version)
        check_lintian(deb)

        # The post-install script reloads the udev rules where udev runs, and only there.
        control = os.path.join(tmp, "control")
        run(["dpkg-deb", "-e", deb, control])
        postinst = os.path.join(control, "postinst")
        if not os.path.isfile(postinst) or not os.stat(postinst).st_mode & stat.S_IXUSR:
            fail("the package has no executable postinst")
            return
        with open(postinst, encoding="utf-8") as f:
            script = f.read()
        if "/run/udev" not in script:
            fail("postinst does not ask whether udev runs (/run/udev)")
            return
        fake = os.path.join(tmp, "fakebin")
        os.makedirs(fake)
        calls = os.path.join(tmp, "calls")
        with open(os.path.join(fake, "udevadm"), "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\necho "$*" >> %s\n' % calls)
        os.chmod(os.path.join(fake, "udevadm"), 0o755)
        env = dict(os.environ, PATH=fake + ":/usr/bin:/bin")
        # The script as packaged, with the folder that tells whether udev runs moved to a test
        # folder: once present, once missing.
        udev_run = os.path.join(tmp, "run-udev")
        moved = os.path.join(tmp, "postinst")
        with open(moved, "w", encoding="utf-8") as f:
            f.write(script.replace("/run/udev", udev_run))
        for running in (True, False):
            if running:
                os.makedirs(udev_run)
            else:
                os.rmdir(udev_run)
            if os.path.exists(calls):
                os.remove(calls)
            result = subprocess.run(["sh", moved, "configure", ""], env=env, capture_output=True, text=True)
            if result.returncode != 0:
                fail("postinst configure failed: " + result.stdout + result.stderr)
            made = open(calls, encoding="utf-8").read() if os.path.exists(calls) else ""
            if running and ("control --reload-rules" not in made or "trigger" not in made):
                fail("with udev running, postinst did not reload the rules and trigger the devices: %r" % made)
            if not running and made:
                fail("without udev running, postinst called udevadm: %r" % made)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("check", choices=["tree", "desktop", "man", "deb"])
    args = parser.parse_args()
    {"tree": check_tree, "desktop": check_desktop, "man": check_man, "deb": check_deb}[args.check](args)
    if FAILURES:
        print("%d failed" % len(FAILURES))
        return 1
    print("%s: every check passed" % args.check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
