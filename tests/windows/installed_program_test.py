#!/usr/bin/env python3
"""The Windows program as a player gets it, under Wine in a throwaway prefix with Wine's own
fonts: CPack makes the zip and the installer, the installer runs silently, the program is started
from its Start-menu entry, its window is read from the screen and driven with the X server's own
mouse and keyboard (XTest, through xdotool), each save is read back with Wine's reg.exe, the
program is started on screens too small for its stored place, the silent uninstall takes the
program's files and leaves the saved values, and the installer clicked through page by page
starts the program from its last page. With the program open, the uninstaller and an upgrade,
silent or through their pages, change nothing and say so, and once it is closed they go on. Then the installer runs again over what is installed, for
everyone and for the user alone, into other folders and as an older version, and each time one
install is left, with its folder, its Start-menu folder and its entry in Apps and features, and
nothing of the one before; the last is removed by its entry's QuietUninstallString.

    installed_program_test.py BUILD_DIR SOURCE_DIR VERSION    (on an X display of its own: DISPLAY)

VERSION is the one that CMakeLists.txt's project() gives the build.
"""

import collections
import contextlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

DEADLINE = 30

EPIC = r"HKCU\Software\Epic MegaGames"
PLAYER1 = "Jazz Jackrabbit 2 Special Edition\\1.24\\Player1\\"
INSTALL_DIR = r"C:\Program Files\Furnelle"
PROGRAM = INSTALL_DIR + r"\furnelle.exe"
MENU_ENTRY = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Furnelle\Furnelle.lnk"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Furnelle"
# Where the installers that CPack made kept their folder; no install leaves it behind.
OLD_VENDOR_KEY = r"Software\The Furnelle developers"
# The build's version, given on the command line.
VERSION = None
# An installer of the same files that calls itself older, made by CPack with another version.
OLDER_VERSION = "0.9.0"
GAMES_DIR = r"C:\Games\Furnelle"


def middle(panel, place, size):
    """Where a user aims, in window coordinates: the middle of a control, from the places of its
    panel and of the control in the panel. Without a window manager there is no frame."""
    return (panel[0] + place[0] + size[0] // 2, panel[1] + place[1] + size[1] // 2)


PANEL1, ZEC, IME, SERVER = (10, 8), (8, 64), (8, 192), (8, 296)
# A radio button reacts only on its circle and its text, so aim at the circle.
P1 = (PANEL1[0] + 16 + 7, PANEL1[1] + 24 + 8)
P0 = (PANEL1[0] + 16 + 7, PANEL1[1] + 8 + 8)
BO1 = middle(ZEC, (16, 28), (57, 21))
BO3 = middle(ZEC, (80, 28), (57, 21))
BO4 = middle(ZEC, (144, 28), (65, 21))
BUTTON2 = middle(ZEC, (12, 83), (269, 17))
EDIT1 = middle(IME, (16, 32), (281, 21))
BUTTON3 = middle(IME, (16, 64), (281, 17))
EDIT6 = middle(SERVER, (16, 35), (281, 21))
BUTTON1 = middle(SERVER, (16, 64), (281, 17))
# The caption boxes and the help list, as (left, top, width, height) in window coordinates.
CAPTIONS = {word: (ZEC[0] + x, ZEC[1] + 53, width, 21) for word, x, width in [
    ("Body Fur", 16, 57), ("Headband", 80, 59), ("Blaster", 144, 64), ("Armsling", 216, 65)]}
HELP_LIST = (8, 400, 377, 49)
# The window's size without a frame, and its place on screens too small for the stored one.
WINDOW_SIZE = (394, 625)
SMALL_SCREENS = [(1366, 768), (1024, 700)]

NAME = 'KEL||VOR "ZU" \\'
SERVER_NAME = "jj2.example.net:10052"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


def run(*command, **options):
    return subprocess.run(command, check=True, timeout=300, **options)


def xdo(*arguments, env=None):
    run("xdotool", *arguments, env=env)


def windows_named(title, env=None):
    """The shown X windows whose title is exactly TITLE (xdotool's search ignores case)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                           capture_output=True, text=True, timeout=DEADLINE, env=env)
    names = {window: subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                    text=True, timeout=DEADLINE, env=env).stdout.rstrip("\n")
             for window in found.stdout.split()}
    return [window for window, name in names.items() if name == title]


def window_geometry(window, env=None):
    """Where the X window is on the screen and its size, (x, y, width, height)."""
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                           capture_output=True, text=True, check=True, timeout=DEADLINE).stdout
    values = dict(line.split("=", 1) for line in shown.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def pixels(image, points):
    """The colours of IMAGE at POINTS, as ImageMagick reads them."""
    colours = []
    for x, y in points:
        shown = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "-depth", "8",
                                "txt:-"], capture_output=True, text=True, check=True,
                               timeout=DEADLINE).stdout
        colours.append(tuple(int(c) for c in re.search(r"\((\d+),(\d+),(\d+)", shown).groups()))
    return colours


def region(image, box):
    """The pixels of IMAGE in BOX (left, top, width, height), row by row, as (r, g, b)."""
    left, top, width, height = box
    raw = subprocess.run(["convert", str(image), "-crop", f"{width}x{height}+{left}+{top}",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=DEADLINE).stdout
    check(len(raw) == width * height * 3, f"{image} is smaller than {box}")
    return [[tuple(raw[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


def contrast(a, b):
    """The contrast ratio of two colours as WCAG 2 defines it, from 1 to 21."""
    def luminance(colour):
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
                  for c in (channel / 255 for channel in colour)]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    darker, lighter = sorted((luminance(a), luminance(b)))
    return (lighter + 0.05) / (darker + 0.05)


def version_strings(path):
    """The strings of the version resource of the Windows program or DLL at PATH, by name."""
    data = pathlib.Path(path).read_bytes()
    strings = {}
    for name in ("ProductName", "ProductVersion", "FileVersion", "FileDescription"):
        key = (name + "\0").encode("utf-16-le")
        at = data.find(key)
        if at < 6:
            continue
        # A String block: its length, its value's length in characters, its type, the key, then
        # the value from the next 32-bit boundary of the block.
        start = at - 6
        _, value_length, _ = struct.unpack_from("<HHH", data, start)
        value = at + len(key)
        value += (start - value) % 4
        strings[name] = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
    return strings


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def export_lines(prefix_env, scratch):
    """One line per value under Epic MegaGames, "key\\name=data", strings as typed, from
    Wine's own reg export; empty while the key does not exist."""
    out = scratch / "epic.reg"
    out.unlink(missing_ok=True)
    exported = subprocess.run(["wine", "reg", "export", EPIC, str(out), "/y"], env=prefix_env,
                              capture_output=True, timeout=DEADLINE)
    if exported.returncode != 0:
        return []
    top = "HKEY_CURRENT_USER\\Software\\Epic MegaGames\\"
    lines, key = [], None
    for line in out.read_text(encoding="utf-16").splitlines():
        if line.startswith("["):
            key = line[1:-1]
            continue
        value = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if value and key is not None:
            data = value.group(2)
            if data.startswith('"'):
                data = unescape(data[1:-1])
            lines.append(f"{key[len(top):]}\\{unescape(value.group(1))}={data}")
    return sorted(lines)


def files_under(root):
    return sorted(str(path.relative_to(root)) for path in root.rglob("*") if path.is_file())


def make_packages(build):
    out = build / "packages"
    made = subprocess.run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(out)],
                          capture_output=True, text=True, timeout=600)
    check(made.returncode == 0, f"cpack failed:\n{made.stdout}{made.stderr}")
    setups = list(out.glob("furnelle-*-windows-x64-setup.exe"))
    zips = list(out.glob("furnelle-*-windows-x64.zip"))
    check(len(setups) == 1 and len(zips) == 1, f"cpack made {setups} and {zips}")
    print(f"Packages: {setups[0].name} ({setups[0].stat().st_size} bytes), "
          f"{zips[0].name} ({zips[0].stat().st_size} bytes)")
    return setups[0], zips[0]


def start_older_setup(build, out):
    """CPack making, in the background, the installer as another version would be numbered."""
    return subprocess.Popen(["cpack", "--config", str(build / "CPackConfig.cmake"), "-G", "NSIS",
                             "-R", OLDER_VERSION, "-B", str(out)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


def older_setup(making, out):
    output, _ = making.communicate(timeout=600)
    setups = list(out.glob("furnelle-*-windows-x64-setup.exe"))
    check(making.returncode == 0 and len(setups) == 1, f"cpack -R {OLDER_VERSION} failed:\n{output}")
    shown = version_strings(setups[0])
    check(shown.get("ProductVersion") == OLDER_VERSION, f"the older installer says {shown}")
    return setups[0]


InstallMode = collections.namedtuple("InstallMode", "name hive menu folder")


def install_modes(prefix):
    """Where an install for everyone and one for the user alone go, and where they are listed."""
    user = next(path.name for path in (prefix / "drive_c/users").iterdir() if path.name != "Public")
    profile = rf"C:\users\{user}\AppData"
    everyone = InstallMode("for everyone", "HKLM",
                           r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Furnelle",
                           INSTALL_DIR)
    me = InstallMode("for me", "HKCU",
                     profile + r"\Roaming\Microsoft\Windows\Start Menu\Programs\Furnelle",
                     profile + r"\Local\Programs\Furnelle")
    return everyone, me


def unix_path(prefix, path):
    """Where the path C:\\... of the prefix's Windows is on this machine."""
    check(path[:3].upper() == "C:\\", f"{path} is not on C:")
    return prefix / "drive_c" / path[3:].replace("\\", "/")


def registry_values(env, key):
    """KEY's values by name, each as (type, data) as Wine's reg.exe shows them; None when the key
    does not exist."""
    # Into a file: a wineserver that reg.exe starts would hold a pipe open, for seconds after.
    with tempfile.TemporaryFile() as out:
        listed = subprocess.run(["wine", "reg", "query", key], env=env, stdout=out,
                                stderr=subprocess.DEVNULL, timeout=DEADLINE)
        out.seek(0)
        shown = out.read().decode(errors="replace")
    if listed.returncode != 0:
        return None
    values = {}
    for line in shown.splitlines():
        value = re.match(r"^    (.+?)    (REG_\w+)    (.*)$", line.rstrip("\r"))
        if value:
            values[value.group(1)] = (value.group(2), value.group(3))
    return values


def check_installed(env, prefix, zipped, mode, folder, version=None):
    """One install, MODE's, in FOLDER: exactly the zip's files and the uninstaller, a Start-menu
    folder with its two shortcuts into FOLDER, the entry in Apps and features as Windows documents
    it, and nothing of the other mode or of the installers that CPack made."""
    version = version or VERSION
    installed = unix_path(prefix, folder)
    check(installed.is_dir() and files_under(installed) == sorted(zipped + ["Uninstall.exe"]),
          f"{mode.name} in {folder}: installed {installed.is_dir() and files_under(installed)}")
    menu = unix_path(prefix, mode.menu)
    shortcuts = sorted(path.name for path in menu.iterdir()) if menu.is_dir() else []
    check(shortcuts == ["Furnelle.lnk", "Uninstall.lnk"], f"{mode.name}: {menu} holds {shortcuts}")
    for name, target in [("Furnelle.lnk", "furnelle.exe"), ("Uninstall.lnk", "Uninstall.exe")]:
        check(f"{folder}\\{target}".lower().encode() in (menu / name).read_bytes().lower(),
              f"{mode.name}: {name} does not point into {folder}")

    entry = registry_values(env, f"{mode.hive}\\{UNINSTALL_KEY}")
    check(entry is not None, f"{mode.name} in {folder}: not listed under {mode.hive}")
    uninstaller = f'"{folder}\\Uninstall.exe"'
    expected = {
        "DisplayName": ("REG_SZ", "Furnelle"),
        "DisplayVersion": ("REG_SZ", version),
        "Publisher": ("REG_SZ", "The Furnelle developers"),
        "DisplayIcon": ("REG_SZ", folder + r"\furnelle.exe"),
        "UninstallString": ("REG_SZ", uninstaller),
        "QuietUninstallString": ("REG_SZ", uninstaller + " /S"),
        "InstallLocation": ("REG_SZ", folder),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
        "URLInfoAbout": ("REG_SZ", "https://furnelle.github.io/"),
    }
    shown = {name: entry.get(name) for name in expected}
    check(shown == expected, f"{mode.name}: the entry has {shown}, expected {expected}")
    # The size that Apps and features shows, in KiB: what the installer put there.
    size = entry.get("EstimatedSize", ("", ""))
    total = sum(path.stat().st_size for path in installed.rglob("*") if path.is_file())
    check(size[0] == "REG_DWORD" and
          abs(int(size[1], 16) - total / 1024) <= len(files_under(installed)),
          f"EstimatedSize {size} for {total} bytes")

    other = "HKCU" if mode.hive == "HKLM" else "HKLM"
    check(registry_values(env, f"{other}\\{UNINSTALL_KEY}") is None,
          f"{mode.name}: an entry is left under {other}")
    check_no_vendor_key(env)
    for menu_folder in install_modes(prefix):
        if menu_folder.menu != mode.menu:
            check(not unix_path(prefix, menu_folder.menu).exists(),
                  f"{mode.name}: {menu_folder.menu} is left")


def check_no_vendor_key(env):
    for hive in ("HKLM", "HKCU"):
        check(registry_values(env, f"{hive}\\{OLD_VENDOR_KEY}") is None,
              f"{hive}\\{OLD_VENDOR_KEY} is there")


def check_reinstalls(setup, older, env, prefix, zipped):
    """The installer run silently over the install for everyone in Program Files, as a player
    and a package manager run it: an upgrade stays where the install is, an install elsewhere or
    in the other mode replaces it, and an older version installs over a newer one."""
    everyone, me = install_modes(prefix)
    steps = [
        # What, the installer, its arguments after /S, and the install it leaves.
        ("into another folder", setup, ["/D=" + GAMES_DIR], everyone, GAMES_DIR, VERSION),
        ("again, as a package manager upgrades", setup, [], everyone, GAMES_DIR, VERSION),
        ("an older version over it", older, [], everyone, GAMES_DIR, OLDER_VERSION),
        ("this version over the older", setup, [], everyone, GAMES_DIR, VERSION),
        ("for me, over the install for everyone", setup, ["/CurrentUser"], me, me.folder, VERSION),
        ("again: for me, as installed", setup, [], me, me.folder, VERSION),
        ("an older version for me, in another folder", older, ["/D=" + GAMES_DIR], me, GAMES_DIR,
         OLDER_VERSION),
        ("for everyone, over the install for me", setup, ["/AllUsers"], everyone, INSTALL_DIR,
         VERSION),
    ]
    before = INSTALL_DIR
    for what, installer, arguments, mode, folder, version in steps:
        started = time.monotonic()
        run("wine", str(installer), "/S", *arguments, env=env)
        run("wineserver", "-w", env=env)
        try:
            check_installed(env, prefix, zipped, mode, folder, version)
            check(before == folder or not unix_path(prefix, before).exists(),
                  f"{before} is left")
        except Failure as failure:
            raise Failure(f"{installer.name} /S {' '.join(arguments)} ({what}): {failure}")
        print(f"Installed {what}: {mode.name} in {folder}, {time.monotonic() - started:.1f} s")
        before = folder

    # An uninstaller in a folder that no longer holds the install leaves that install alone.
    stale = unix_path(prefix, r"C:\Stale")
    stale.mkdir()
    (stale / "Uninstall.exe").write_bytes((unix_path(prefix, INSTALL_DIR) / "Uninstall.exe").read_bytes())
    run("wine", r"C:\Stale\Uninstall.exe", "/S", env=env)
    wait_for(lambda: not stale.exists(), "the copied uninstaller to remove its folder")
    run("wineserver", "-w", env=env)
    try:
        check_installed(env, prefix, zipped, everyone, INSTALL_DIR)
    except Failure as failure:
        raise Failure(f"after an uninstaller copied elsewhere ran: {failure}")


def through_pages_to_box(command, caption, env, log):
    """The installer or the uninstaller COMMAND, started as a player starts it, with Enter on
    each of its pages (its window titled CAPTION) until a message box of its own comes up: the
    process started, the pages' window and the box."""
    process = subprocess.Popen(["wine", *command], env=env, stdout=log, stderr=subprocess.STDOUT)
    pages = None

    def box():
        nonlocal pages
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{caption}"],
                               capture_output=True, text=True, timeout=DEADLINE,
                               env=env).stdout.split()
        if pages is None and shown:
            pages = shown[0]
        others = [window for window in shown if window != pages]
        if others:
            return others[0]
        if pages is not None:
            subprocess.run(["xdotool", "windowfocus", "--sync", pages, "key", "Return"],
                           timeout=DEADLINE, env=env)
            time.sleep(1)
        return None

    found = wait_for(box, f"a box of {caption}", 90)
    return process, pages, found


def uninstall_in_place(env, prefix, folder, log):
    """The exit code of FOLDER's uninstaller run silently in place, as Setup runs it: without
    _?= it starts a copy of itself and ends at once, with 0. That must come last and without
    quotes, which wine's quoting of an argument with a space would add: so a batch file runs it."""
    batch = unix_path(prefix, r"C:\uninstall-in-place.bat")
    batch.write_text(f'"{folder}\\Uninstall.exe" /S _?={folder}\r\nexit /b %ERRORLEVEL%\r\n')
    try:
        return subprocess.run(["wine", "cmd", "/c", r"C:\uninstall-in-place.bat"], env=env,
                              stdout=log, stderr=subprocess.STDOUT, timeout=300).returncode
    finally:
        batch.unlink()


def check_while_open(setup, env, prefix, zipped, log):
    """With Furnelle open from the install for everyone, the uninstaller and the installer over
    it change nothing: run silently they end with exit code 2, and run as a player runs them they
    ask for it to be closed; closed, Retry goes on, and the uninstall leaves nothing."""
    everyone, _ = install_modes(prefix)
    uninstaller = INSTALL_DIR + r"\Uninstall.exe"

    def unchanged(what):
        try:
            check_installed(env, prefix, zipped, everyone, INSTALL_DIR)
        except Failure as failure:
            raise Failure(f"{what}, with Furnelle open: {failure}")
        check(running(PROGRAM, prefix), f"{what} ended Furnelle")

    def asked(what, box, caption):
        title = subprocess.run(["xdotool", "getwindowname", box], capture_output=True, text=True,
                               timeout=DEADLINE, env=env).stdout.rstrip("\n")
        check(title == caption, f"{what}, with Furnelle open, showed a window titled {title!r}")
        print(f"{what}, with Furnelle open: the box asking to close it")
        unchanged(what)

    def close(program):
        # Asked to close, as its window's close button asks: with another program's box up,
        # Wine gives Furnelle's window no keys to take Alt+F4, so taskkill (without /f) sends
        # its windows WM_CLOSE.
        subprocess.run(["wine", "taskkill", "/im", "furnelle.exe"], env=env, stdout=log,
                       stderr=subprocess.STDOUT, timeout=DEADLINE)
        wait_for(lambda: not running(PROGRAM, prefix), "Furnelle to end on WM_CLOSE")
        program.process.wait(DEADLINE)

    program = InstalledProgram(env, log, PROGRAM)
    try:
        status = uninstall_in_place(env, prefix, INSTALL_DIR, log)
        check(status == 2, f"the silent uninstall, with Furnelle open, exited with {status}")
        unchanged("the silent uninstall")
        status = subprocess.run(["wine", str(setup), "/S"], env=env, stdout=log,
                                stderr=subprocess.STDOUT, timeout=300).returncode
        check(status == 2, f"the silent upgrade, with Furnelle open, exited with {status}")
        unchanged("the silent upgrade")

        # The upgrade's pages up to Install, the box, and once Furnelle is closed, Retry (the
        # box's default button) goes on to the last page, which starts the new copy.
        installer, pages, box = through_pages_to_box([str(setup)], "Furnelle Setup", env, log)
        asked("the upgrade", box, "Furnelle Setup")
        close(program)
        xdo("windowfocus", "--sync", box, "key", "Return", env=env)

        def started():
            if windows_named("Furnelle", env):
                return True
            subprocess.run(["xdotool", "windowfocus", "--sync", pages, "key", "Return"],
                           timeout=DEADLINE, env=env)
            time.sleep(1)
            return False

        wait_for(started, "the upgrade to go on and start Furnelle", 90)
        check(installer.wait(DEADLINE) == 0, "the upgrade failed once Furnelle was closed")
        xdo("windowfocus", "--sync", windows_named("Furnelle", env)[0], "key", "alt+F4", env=env)
        wait_for(lambda: not running(PROGRAM, prefix), "the upgraded Furnelle to end on Alt+F4")
        try:
            check_installed(env, prefix, zipped, everyone, INSTALL_DIR)
        except Failure as failure:
            raise Failure(f"the upgrade, once Furnelle was closed: {failure}")

        # The uninstaller's first page, the box, and after Retry its last page, closed.
        program = InstalledProgram(env, log, PROGRAM)
        _, pages, box = through_pages_to_box([uninstaller], "Furnelle Uninstall", env, log)
        asked("the uninstall", box, "Furnelle Uninstall")
        close(program)
        xdo("windowfocus", "--sync", box, "key", "Return", env=env)
        wait_for(lambda: not unix_path(prefix, INSTALL_DIR).exists(),
                 "the uninstall to go on once Furnelle was closed", 90)

        def closed():
            # Enter on Close; xdotool fails once the window is gone.
            if subprocess.run(["xdotool", "windowfocus", "--sync", pages, "key", "Return"],
                              capture_output=True, timeout=DEADLINE, env=env).returncode != 0:
                return True
            time.sleep(1)
            return False

        wait_for(closed, "the uninstaller's last page to close", 90)
    finally:
        program.kill()
    run("wineserver", "-w", env=env)
    check_removed(env, prefix)
    print("With Furnelle open, the uninstall and the upgrade asked for it to be closed")


def check_removed(env, prefix):
    """Nothing of any install left: folders, Start-menu folders, entries."""
    for mode in install_modes(prefix):
        for path in (mode.folder, mode.menu, GAMES_DIR):
            check(not unix_path(prefix, path).exists(), f"{path} is still there")
        check(registry_values(env, f"{mode.hive}\\{UNINSTALL_KEY}") is None,
              f"still listed under {mode.hive}")
    check_no_vendor_key(env)


def running(command_line, prefix):
    """The processes whose command line is COMMAND_LINE, run by Wine in PREFIX (Wine writes a
    Windows program's command line over its own, and pads it with NULs)."""
    found = []
    for proc in pathlib.Path("/proc").iterdir():
        try:
            if ((proc / "cmdline").read_bytes().rstrip(b"\0") == command_line.encode() and
                    f"WINEPREFIX={prefix}".encode() in (proc / "environ").read_bytes().split(b"\0")):
                found.append(int(proc.name))
        except OSError:
            pass
    return found


class InstalledProgram:
    """The installed furnelle.exe and its main window, started by Wine with ARGUMENTS: from its
    Start-menu entry, as a player starts it, or as the program itself, whose exit status is then
    that of the process started."""

    def __init__(self, env, log, *arguments):
        self.env = env
        self.process = subprocess.Popen(["wine", *arguments], env=env, stdout=log,
                                        stderr=subprocess.STDOUT)
        self.window = wait_for(lambda: windows_named("Furnelle", env), 'a window "Furnelle"')[0]

    def click(self, at):
        xdo("mousemove", "--window", self.window, str(at[0]), str(at[1]), "click", "1",
            env=self.env)

    def key(self, *keys):
        xdo("key", *keys, env=self.env)

    def retype(self, text):
        """Replaces the text of the box that has the focus, key by key."""
        self.key("ctrl+a")
        xdo("type", "--", text, env=self.env)

    def click_and_retype(self, box, text):
        self.click(box)
        self.retype(text)

    def other_windows(self):
        """The shown windows other than the main one titled as it is, "Furnelle", as every box
        of the program is."""
        return [window for window in windows_named("Furnelle", self.env) if window != self.window]

    def close(self):
        """Closes the window as a player does, and waits for the program to end."""
        self.key("alt+F4")
        wait_for(lambda: not windows_named("Furnelle", self.env) and
                 not running(PROGRAM, self.env["WINEPREFIX"]), "the program to end on Alt+F4")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def check_background(program, source, scratch):
    """The window's background picture, decoded by the installed image plugin, in the margins
    the panels leave free; without the plugin they would show the plain window colour."""
    grab = scratch / "installed.png"
    margins = [(3, 3), (3, 300), (3, 615), (390, 300)]
    expected = pixels(source / "ui/pictures/background.jpg", margins)
    drawn = []

    # The window is mapped before it is first painted.
    def painted():
        nonlocal drawn
        if subprocess.run(["import", "-window", program.window, str(grab)],
                          timeout=DEADLINE).returncode != 0:
            return False
        drawn = pixels(grab, margins)
        # Two JPEG decoders may round a little differently.
        return all(max(abs(a - b) for a, b in zip(d, e)) <= 8 for d, e in zip(drawn, expected))

    try:
        wait_for(painted, "the background picture")
    except Failure:
        raise Failure(f"background drawn as {drawn}, the picture has {expected}")
    return grab


def check_what_is_shown(grab):
    """What the window shows when it opens, read from its picture: each caption box its whole
    word, and the help list's text readable on its background."""
    # White on black. A word cut by its box reaches the box's right edge.
    for word, box in CAPTIONS.items():
        inside = (box[0] + 2, box[1] + 2, box[2] - 4, box[3] - 4)
        columns = [x for x, column in enumerate(zip(*region(grab, inside)))
                   if any(sum(pixel) > 3 * 40 for pixel in column)]
        check(columns, f'nothing drawn in the caption box of "{word}"')
        check(columns[0] <= 4 and columns[-1] < inside[2] - 3,
              f'"{word}" drawn in columns {columns[0]} to {columns[-1]} of {inside[2]}: cut')

    # Inside the frame, left of the scroll bar: the commonest colour is the background, and the
    # text is read where it differs most from that.
    left, top, width, height = HELP_LIST
    shown = [pixel for row in region(grab, (left + 2, top + 2, width - 4 - 17, height - 4))
             for pixel in row]
    background = collections.Counter(shown).most_common(1)[0][0]
    text = max(shown, key=lambda pixel: contrast(pixel, background))
    ratio = contrast(text, background)
    check(ratio >= 4.5, f"the help list's text {text} on {background}: contrast {ratio:.2f}:1")
    print(f"Help list: text {text} on {background}, contrast {ratio:.2f}:1")


def drive(program, read):
    """The Linux program's input test, step for step, against the installed Windows program."""
    saved = read()
    check(saved == [], f"values before any save: {saved}")

    def saved_by(press, expected):
        nonlocal saved
        before = saved
        press()
        saved = wait_for(lambda: (lines := read()) != before and lines, "the save to arrive")
        check(program.other_windows() == [], "a box came up on a save that should work")
        check(saved == sorted(expected), f"saved {saved}, expected {sorted(expected)}")

    def save(button, expected):
        saved_by(lambda: program.click(button), expected)

    # Tab from bo1 goes to bo2, the rightmost box; the others are clicked into.
    program.click(P1)
    program.click_and_retype(BO1, "12")
    program.key("Tab")
    program.retype("34")
    program.click_and_retype(BO3, "56")
    program.click_and_retype(BO4, "78")
    color = PLAYER1 + "Color=hex:0c,22,38,4e"
    save(BUTTON2, [color])

    program.click_and_retype(EDIT1, NAME)
    name = PLAYER1 + "Name=" + NAME
    save(BUTTON3, [color, name])

    program.click_and_retype(EDIT6, SERVER_NAME)
    server = "Game\\NetServerName=" + SERVER_NAME
    save(BUTTON1, [server, color, name])

    # Enter on a focused save button saves, as a click does: Return on the name's button,
    # before the name box, and the keypad's Enter on the server's, after its box.
    program.click_and_retype(EDIT1, "Jazz")
    name = PLAYER1 + "Name=Jazz"
    saved_by(lambda: program.key("shift+Tab", "Return"), [server, color, name])
    program.click_and_retype(EDIT6, "jj2.example.org")
    server = "Game\\NetServerName=jj2.example.org"
    saved_by(lambda: program.key("Tab", "KP_Enter"), [server, color, name])
    # Shift+Tab from the first fur box reaches the fur's button, as from the name box its own.
    program.click_and_retype(BO1, "7")
    color = PLAYER1 + "Color=hex:07,22,38,4e"
    saved_by(lambda: program.key("shift+Tab", "Return"), [server, color, name])

    # One error box, titled as the window is; after OK the window carries on with every
    # box as it was.
    program.click_and_retype(BO1, "x")
    program.click(BUTTON2)
    boxes = wait_for(program.other_windows, "the error box")
    check(len(boxes) == 1, f"{len(boxes)} error boxes")
    check(read() == saved, "the failed save changed the registry")
    program.key("Return")
    wait_for(lambda: program.other_windows() == [], "Return to close the error box")
    check(running(PROGRAM, program.env["WINEPREFIX"]), "the program ended after the error box")
    check(windows_named("Furnelle", program.env) == [program.window], "the main window changed")
    program.click_and_retype(BO1, "9")
    save(BUTTON2, [server, PLAYER1 + "Color=hex:09,22,38,4e", name])

    # Closed as a player closes it; that writes nothing.
    program.close()
    check(read() == saved, "closing the program changed the registry")
    return saved


class Screen:
    """An X server of its own with one screen of SIZE, for the programs run with env."""

    def __init__(self, size, env):
        # -noreset: a server left without clients resets, dropping any client that connects
        # meanwhile, as Wine's processes come and go.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                        "-screen", "0", f"{size[0]}x{size[1]}x24"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        display = self.server.stdout.readline().decode().strip()
        check(display.isdigit(), f"Xvfb at {size} did not start")
        self.env = dict(env, DISPLAY=f":{display}")
        self.env.pop("XAUTHORITY", None)

    def close(self):
        self.server.terminate()
        self.server.wait()


@contextlib.contextmanager
def shown_on_screen(size, env, log):
    """The installed program on an Xvfb screen of SIZE of its own, as (screen, program); on the
    way out the program is killed if it is still there, and Wine and the screen end."""
    screen = Screen(size, env)
    program = None
    try:
        program = InstalledProgram(screen.env, log, PROGRAM)
        yield screen, program
    finally:
        if program is not None:
            program.kill()
        run("wineserver", "-w", env=env)
        screen.close()


def check_small_screens(env, log):
    """On screens too small for the stored place, 470, 201, the window is moved up just far
    enough to be whole on the screen, and closing it ends the program with 0."""
    for size in SMALL_SCREENS:
        # Wine keeps the screen's size in the prefix's session, which ends with its server.
        run("wineserver", "-w", env=env)
        with shown_on_screen(size, env, log) as (screen, program):
            x, y, width, height = window_geometry(program.window, screen.env)
            print(f"On {size[0]}x{size[1]}: window at {x}, {y}, {width}x{height}")
            check((width, height) == WINDOW_SIZE, f"the window is {width}x{height}")
            check(x == 470 and y > 0 and y + height == size[1],
                  f"on {size[0]}x{size[1]} the window stands at {x}, {y}")
            program.key("alt+F4")
            try:
                status = program.process.wait(DEADLINE)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end on Alt+F4")
            check(status == 0, f"the program exited with {status}")


# Screens on which even the window's frame cannot fit, at the scale Windows gives each: where
# the window is cut at the bottom unless its controls scroll.
SCALED_SCREENS = [((1366, 768), 120), ((800, 600), 96), ((1024, 700), 144), ((1280, 1024), 192)]
DPI_KEYS = [r"HKCU\Control Panel\Desktop",
            r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"]


def set_dpi(env, dpi):
    """Wine's screen resolution for the programs started next in the prefix."""
    run("wineserver", "-w", env=env)
    for key in DPI_KEYS:
        run("wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f",
            env=env, stdout=subprocess.DEVNULL)
    run("wineserver", "-w", env=env)


def grab_settled(program, out):
    """The window's picture once two grabs in a row agree."""
    previous = None

    def settled():
        nonlocal previous
        if subprocess.run(["import", "-window", program.window, str(out)], env=program.env,
                          timeout=DEADLINE).returncode != 0:
            return False
        shown = out.read_bytes()
        same = shown == previous
        previous = shown
        return same

    wait_for(settled, "the window to be drawn")
    return out


def check_scaled_screens(env, log, source, scratch):
    """Where even the frame is larger than the screen at its scale, the window is as tall as the
    screen leaves room for below its title bar, one scroll bar wider than its layout, and the
    mouse wheel scrolls the layout's bottom edge into view."""
    background = source / "ui/pictures/background.jpg"
    try:
        for size, dpi in SCALED_SCREENS:
            set_dpi(env, dpi)
            scale = dpi / 96
            with shown_on_screen(size, env, log) as (screen, program):
                x, y, width, height = window_geometry(program.window, screen.env)
                print(f"On {size[0]}x{size[1]} at {dpi} DPI: window at {x}, {y}, {width}x{height}")
                # Without a window manager Wine draws no frame, but leaves room for its title bar.
                check(y > 0 and y + height <= size[1] and x + width <= size[0],
                      f"the window at {x}, {y}, {width}x{height} is not whole on the screen")
                check(width > round(WINDOW_SIZE[0] * scale) and height < WINDOW_SIZE[1] * scale,
                      f"the window is {width}x{height}, no room for a scroll bar")
                grab = grab_settled(program, scratch / "scaled.png")
                xdo("mousemove", "--window", program.window, "3", str(height // 2), "click",
                    "--repeat", "40", "5", env=screen.env)
                grab = grab_settled(program, scratch / "scaled.png")
                # The layout's last rows at the window's bottom: the background's, scaled. At a
                # fractional scale the very last row can be half of one, and shows the area behind.
                shown = pixels(grab, [(3, height - 1 - up) for up in (2, 6, 10)])
                expected = pixels(background, [(int(3 / scale), WINDOW_SIZE[1] - 1 - round(up / scale))
                                               for up in (2, 6, 10)])
                check(all(max(abs(a - b) for a, b in zip(d, e)) <= 40
                          for d, e in zip(shown, expected)),
                      f"scrolled to the end the window shows {shown} at its bottom, the layout's "
                      f"bottom edge has {expected}")
                program.close()
    finally:
        set_dpi(env, 96)


# Windows 11's contrast themes (and Windows 10's High Contrast Black, which the first was made
# from), as their theme files in C:\Windows\Resources\Ease of Access Themes set the colours
# that Settings shows: background and text, hyperlinks, inactive text, selected text and button
# text, each on its own background. Menus take the window's pair.
CONTRAST_THEMES = {
    "Aquatic": {"Window": "32 32 32", "WindowText": "255 255 255", "HotTrackingColor": "117 233 252",
                "GrayText": "166 166 166", "Hilight": "142 227 240", "HilightText": "38 59 80",
                "ButtonFace": "32 32 32", "ButtonText": "255 255 255"},
    "Desert": {"Window": "255 250 239", "WindowText": "61 61 61", "HotTrackingColor": "28 94 117",
               "GrayText": "103 103 103", "Hilight": "144 57 9", "HilightText": "255 245 227",
               "ButtonFace": "255 250 239", "ButtonText": "32 32 32"},
    "Dusk": {"Window": "45 50 54", "WindowText": "255 255 255", "HotTrackingColor": "112 235 222",
             "GrayText": "166 166 166", "Hilight": "161 191 222", "HilightText": "33 45 59",
             "ButtonFace": "45 50 54", "ButtonText": "182 246 240"},
    "Night sky": {"Window": "0 0 0", "WindowText": "255 255 255", "HotTrackingColor": "128 128 255",
                  "GrayText": "166 166 166", "Hilight": "214 180 253", "HilightText": "43 43 43",
                  "ButtonFace": "0 0 0", "ButtonText": "255 238 50"},
    "High Contrast Black": {"Window": "0 0 0", "WindowText": "255 255 255",
                            "HotTrackingColor": "255 255 0", "GrayText": "63 242 63",
                            "Hilight": "26 235 255", "HilightText": "0 0 0",
                            "ButtonFace": "0 0 0", "ButtonText": "255 255 255"},
}
COLOURS_KEY = r"HKCU\Control Panel\Colors"


def panel_box(panel, place, size, inset=3):
    """A control's inside as (left, top, width, height) in window coordinates, its frame left out."""
    return (panel[0] + place[0] + inset, panel[1] + place[1] + inset, size[0] - 2 * inset,
            size[1] - 2 * inset)


# Every control with text a player reads or types, as (panel, place, size) from the layout; the
# radio buttons without their circle. V2, disabled, and the greyed footer are not read.
TEXTS = {
    "Label1": (ZEC, (8, 8), (123, 16)), "Label2": (IME, (8, 8), (103, 16)),
    "Label3": (SERVER, (8, 8), (98, 16)),
    "Button1": (SERVER, (16, 64), (281, 17)), "Button2": (ZEC, (12, 83), (269, 17)),
    "Button3": (IME, (16, 64), (281, 17)), "V1": (PANEL1, (160, 24), (192, 17)),
    "P0": (PANEL1, (16 + 16, 8), (113 - 16 - 40, 17)), "P1": (PANEL1, (16 + 16, 24), (113 - 16 - 40, 17)),
    "P2": (PANEL1, (80 + 16, 8), (65 - 16, 17)), "P3": (PANEL1, (80 + 16, 24), (57 - 16, 17)),
    "bo1": (ZEC, (16, 28), (57, 21)), "bo2": (ZEC, (216, 28), (65, 21)),
    "bo3": (ZEC, (80, 28), (57, 21)), "bo4": (ZEC, (144, 28), (65, 21)),
    "Edit1": (IME, (16, 32), (281, 21)), "Edit6": (SERVER, (16, 35), (281, 21)),
    "Edit2": (ZEC, (16, 53), (57, 21)), "Edit3": (ZEC, (80, 53), (59, 21)),
    "Edit4": (ZEC, (144, 53), (64, 21)), "Edit5": (ZEC, (216, 53), (65, 21)),
    "ListBox1": ((0, 0), (8, 400), (377 - 17, 49)),
}


def text_contrast(grab, box):
    """The contrast of a control's text on its background, read from the picture: the
    commonest colour is the background, the text is where it differs most from that."""
    shown = [pixel for row in region(grab, box) for pixel in row]
    background = collections.Counter(shown).most_common(1)[0][0]
    text = max(shown, key=lambda pixel: contrast(pixel, background))
    return contrast(text, background), text, background


def check_contrast_themes(env, log, scratch):
    """In each contrast theme, with Wine's Light theme still drawing its light buttons and
    boxes, every text of the window, typed text too, reads on its background at 4.5:1."""
    saved = scratch / "colours.reg"
    run("wine", "reg", "export", COLOURS_KEY, str(saved), "/y", env=env,
        stdout=subprocess.DEVNULL)
    run("wineserver", "-w", env=env)
    try:
        for theme, colours in CONTRAST_THEMES.items():
            colours = dict(colours, Menu=colours["Window"], MenuText=colours["WindowText"])
            theme_file = scratch / "theme.reg"
            theme_file.write_text("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\n" +
                                  "".join(f'"{name}"="{value}"\n'
                                          for name, value in colours.items()))
            run("wine", "reg", "import", str(theme_file), env=env, stderr=subprocess.DEVNULL)
            run("wineserver", "-w", env=env)
            with shown_on_screen((1024, 900), env, log) as (screen, program):
                program.click_and_retype(EDIT1, "Jazz")
                program.click_and_retype(EDIT6, "jj2.example.net")
                # The focus on a player button, away from the boxes' blinking cursor.
                program.click(P0)
                grab = grab_settled(program, scratch / f"contrast-{theme.replace(' ', '-')}.png")
                unreadable = []
                for name, (panel, place, size) in TEXTS.items():
                    ratio, text, background = text_contrast(grab, panel_box(panel, place, size))
                    if ratio < 4.5:
                        unreadable.append(f"{name} {text} on {background} ({ratio:.2f}:1)")
                print(f"{theme}: every text reads" if not unreadable else
                      f"{theme}: unreadable: {', '.join(unreadable)}")
                check(not unreadable, f"in {theme}: {', '.join(unreadable)}")
                program.close()
    finally:
        run("wine", "reg", "delete", COLOURS_KEY, "/f", env=env, stdout=subprocess.DEVNULL)
        run("wine", "reg", "import", str(saved), env=env, stderr=subprocess.DEVNULL)
        run("wineserver", "-w", env=env)


def check_installer_pages(setup, env, log, program=PROGRAM, *arguments):
    """The installer as a player clicks through it: Enter on each page takes its default button
    (Next, I Agree, Next with the mode ARGUMENTS chose, Next, Install, and Finish with "Run
    Furnelle" ticked), and the last starts the installed PROGRAM."""
    installer = subprocess.Popen(["wine", str(setup), *arguments], env=env, stdout=log,
                                 stderr=subprocess.STDOUT)
    try:
        def program_started():
            if windows_named("Furnelle", env):
                return True
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^Furnelle Setup"], capture_output=True, text=True,
                                   timeout=DEADLINE, env=env).stdout.split()
            if found:
                subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "Return"],
                               timeout=DEADLINE, env=env)
                time.sleep(1)
            return False

        wait_for(program_started, "the installer's last page to start the program", 90)
        check(running(program, env["WINEPREFIX"]), f"the installer started no {program}")
        check(installer.wait(DEADLINE) == 0, "the installer failed")
        xdo("windowfocus", "--sync", windows_named("Furnelle", env)[0], "key", "alt+F4", env=env)
        wait_for(lambda: not running(program, env["WINEPREFIX"]), "the program to end on Alt+F4")
        run("wineserver", "-w", env=env)
    finally:
        if installer.poll() is None:
            installer.kill()
            installer.wait()


def main():
    global VERSION
    build, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    VERSION = sys.argv[3]
    scratch = build / "test-prefixes"
    prefix = scratch / "installed"
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WINEPATH", None)

    def wine_prefix(action):
        run("cmake", f"-DPREFIX={prefix}", f"-DACTION={action}", "-DWINE_FONTS=ON", "-P",
            str(source / "cmake/WinePrefix.cmake"))

    older_out = scratch / "older-setup"
    making_older = start_older_setup(build, older_out)
    setup, zip_file = make_packages(build)
    wine_prefix("create")
    program = None
    log = open(scratch / "installed.log", "w")
    try:
        run("wine", str(setup), "/S", env=env)
        run("wineserver", "-w", env=env)
        installed = prefix / "drive_c/Program Files/Furnelle"
        menu = prefix / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Furnelle"
        # The zip holds one folder with exactly what the installer put there, bar its uninstaller.
        with zipfile.ZipFile(zip_file) as archive:
            top = zip_file.stem + "/"
            zipped = sorted(name[len(top):] for name in archive.namelist()
                            if name.startswith(top) and not name.endswith("/"))
        check(zipped, f"{zip_file.name} holds no folder {top}")
        check("README.txt" in zipped and "README.md" not in zipped,
              "no README that a double click opens")
        # Under Wine the user is an administrator, so the installer installs for everyone.
        everyone, me = install_modes(prefix)
        check_installed(env, prefix, zipped, everyone, INSTALL_DIR)
        # What Explorer shows on the Details tab, and Task Manager as the program's name.
        for path, description in [(installed / "furnelle.exe", "Furnelle"),
                                  (setup, "Furnelle Setup")]:
            shown = version_strings(path)
            check(shown.get("FileDescription") == description and
                  shown.get("ProductVersion") == shown.get("FileVersion") == VERSION,
                  f"{path.name} has the version strings {shown}")

        def read():
            return export_lines(env, scratch)

        # A Start-menu entry that opens nothing leaves no window.
        program = InstalledProgram(env, log, "start", MENU_ENTRY)
        check(running(PROGRAM, prefix), f"the Start-menu entry started no {PROGRAM}")
        grab = check_background(program, source, scratch)
        check_what_is_shown(grab)
        saved = drive(program, read)
        check_small_screens(env, log)
        check_scaled_screens(env, log, source, scratch)
        check_contrast_themes(env, log, scratch)

        # The uninstaller copies itself away and returns at once; its copy removes the folder.
        run("wine", INSTALL_DIR + r"\Uninstall.exe", "/S", env=env)
        wait_for(lambda: not installed.exists(), "the uninstaller to remove the program")
        run("wineserver", "-w", env=env)
        check(not menu.exists(), "the Start-menu entry is still there")
        check_removed(env, prefix)
        check(read() == saved, f"the uninstall changed the saved values: {read()}")
        check_installer_pages(setup, env, log)
        check_installed(env, prefix, zipped, everyone, INSTALL_DIR)
        check_while_open(setup, env, prefix, zipped, log)
        run("wine", str(setup), "/S", env=env)
        run("wineserver", "-w", env=env)
        check_installed(env, prefix, zipped, everyone, INSTALL_DIR)

        check_reinstalls(setup, older_setup(making_older, older_out), env, prefix, zipped)
        # Through the pages for the user alone, over the install for everyone.
        program_for_me = me.folder + r"\furnelle.exe"
        check_installer_pages(setup, env, log, program_for_me, "/CurrentUser")
        check_installed(env, prefix, zipped, me, me.folder)
        # As a package manager removes it.
        quiet = registry_values(env, f"HKCU\\{UNINSTALL_KEY}")["QuietUninstallString"][1]
        uninstaller, arguments = re.fullmatch(r'"([^"]+)" (.*)', quiet).groups()
        run("wine", uninstaller, *arguments.split(), env=env)
        wait_for(lambda: not unix_path(prefix, me.folder).exists(),
                 "the uninstaller to remove the program")
        run("wineserver", "-w", env=env)
        check_removed(env, prefix)
    except Failure as failure:
        log.flush()
        sys.stdout.write((scratch / "installed.log").read_text(errors="replace"))
        print(f"FAIL: {failure}")
        return 1
    finally:
        if program is not None:
            program.kill()
        if making_older.poll() is None:
            making_older.kill()
            making_older.wait()
        log.close()
        wine_prefix("remove")
        shutil.rmtree(older_out, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
