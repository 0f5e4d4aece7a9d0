#!/usr/bin/env python3
"""The Windows program as a player gets it, under Wine in a throwaway prefix: CPack makes the zip
and the installer, the installer runs silently, the installed furnelle.exe is driven with the X
server's own mouse and keyboard (XTest, through xdotool), each save is read back with Wine's
reg.exe, and the silent uninstall takes the program's files and leaves the saved values.

    installed_program_test.py BUILD_DIR SOURCE_DIR    (on an X display of its own: DISPLAY)
"""

import os
import pathlib
import re
import subprocess
import sys
import time
import zipfile

DEADLINE = 30

EPIC = r"HKCU\Software\Epic MegaGames"
PLAYER1 = "Jazz Jackrabbit 2 Special Edition\\1.24\\Player1\\"
INSTALL_DIR = r"C:\Program Files\Furnelle"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Furnelle"


def middle(panel, place, size):
    """Where a user aims, in window coordinates: the middle of a control, from the places of its
    panel and of the control in the panel. Without a window manager there is no frame."""
    return (panel[0] + place[0] + size[0] // 2, panel[1] + place[1] + size[1] // 2)


PANEL1, ZEC, IME, SERVER = (10, 8), (8, 64), (8, 192), (8, 296)
# A radio button reacts only on its circle and its text, so aim at the circle.
P1 = (PANEL1[0] + 16 + 7, PANEL1[1] + 24 + 8)
BO1 = middle(ZEC, (16, 28), (57, 21))
BO3 = middle(ZEC, (80, 28), (57, 21))
BO4 = middle(ZEC, (144, 28), (65, 21))
BUTTON2 = middle(ZEC, (12, 83), (269, 17))
EDIT1 = middle(IME, (16, 32), (281, 21))
BUTTON3 = middle(IME, (16, 64), (281, 17))
EDIT6 = middle(SERVER, (16, 35), (281, 21))
BUTTON1 = middle(SERVER, (16, 64), (281, 17))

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


def xdo(*arguments):
    run("xdotool", *arguments)


def windows_named(title):
    """The shown X windows whose title is exactly TITLE (xdotool's search ignores case)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                           capture_output=True, text=True, timeout=DEADLINE)
    names = {window: subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                    text=True, timeout=DEADLINE).stdout.rstrip("\n")
             for window in found.stdout.split()}
    return [window for window, name in names.items() if name == title]


def pixels(image, points):
    """The colours of IMAGE at POINTS, as ImageMagick reads them."""
    colours = []
    for x, y in points:
        shown = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "-depth", "8",
                                "txt:-"], capture_output=True, text=True, check=True,
                               timeout=DEADLINE).stdout
        colours.append(tuple(int(c) for c in re.search(r"\((\d+),(\d+),(\d+)", shown).groups()))
    return colours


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


class InstalledProgram:
    """The installed furnelle.exe, started as a player starts it, and its main window."""

    def __init__(self, env, log):
        self.env = env
        self.process = subprocess.Popen(["wine", INSTALL_DIR + r"\furnelle.exe"], env=env,
                                        stdout=log, stderr=subprocess.STDOUT)
        self.window = wait_for(lambda: windows_named("Furnelle"), 'a window "Furnelle"')[0]

    def click(self, at):
        xdo("mousemove", "--window", self.window, str(at[0]), str(at[1]), "click", "1")

    @staticmethod
    def retype(text):
        """Replaces the text of the box that has the focus, key by key."""
        xdo("key", "ctrl+a")
        xdo("type", "--", text)

    def click_and_retype(self, box, text):
        self.click(box)
        self.retype(text)

    @staticmethod
    def other_windows():
        """The shown windows titled with the program's name: on Windows, Qt's default title of
        a box, taken from the name of the .exe."""
        return windows_named("furnelle")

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


def drive(program, read):
    """The Linux program's input test, step for step, against the installed Windows program."""
    saved = read()
    check(saved == [], f"values before any save: {saved}")

    def save(button, expected):
        nonlocal saved
        before = saved
        program.click(button)
        saved = wait_for(lambda: (lines := read()) != before and lines, "the save to arrive")
        check(program.other_windows() == [], "a box came up on a save that should work")
        check(saved == sorted(expected), f"saved {saved}, expected {sorted(expected)}")

    # Tab from bo1 goes to bo2, the rightmost box; the others are clicked into.
    program.click(P1)
    program.click_and_retype(BO1, "12")
    xdo("key", "Tab")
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

    # One error box, titled with the program's name; after OK the window carries on with every
    # box as it was.
    program.click_and_retype(BO1, "x")
    program.click(BUTTON2)
    boxes = wait_for(program.other_windows, "the error box")
    check(len(boxes) == 1, f"{len(boxes)} error boxes")
    check(read() == saved, "the failed save changed the registry")
    xdo("key", "Return")
    wait_for(lambda: program.other_windows() == [], "Return to close the error box")
    check(program.process.poll() is None, "the program ended after the error box")
    check(windows_named("Furnelle") == [program.window], "the main window changed")
    program.click_and_retype(BO1, "9")
    save(BUTTON2, [server, PLAYER1 + "Color=hex:09,22,38,4e", name])

    # Closed as a player closes it; that writes nothing.
    xdo("key", "alt+F4")
    try:
        status = program.process.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end on Alt+F4")
    check(status == 0, f"the program exited with {status}")
    check(read() == saved, "closing the program changed the registry")
    return saved


def main():
    build, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    scratch = build / "test-prefixes"
    prefix = scratch / "installed"
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WINEPATH", None)

    def wine_prefix(action):
        run("cmake", f"-DPREFIX={prefix}", f"-DACTION={action}", "-P",
            str(source / "cmake/WinePrefix.cmake"))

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
        check(zipped and files_under(installed) == sorted(zipped + ["Uninstall.exe"]),
              f"installed {files_under(installed)}, zipped {zipped}")
        check((menu / "Furnelle.lnk").is_file(), "no Start-menu entry")
        listed = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY, "/v", "DisplayName"],
                                env=env, capture_output=True, text=True, timeout=DEADLINE)
        check("Furnelle" in listed.stdout, "not listed under Apps and features")

        def read():
            return export_lines(env, scratch)

        program = InstalledProgram(env, log)
        check_background(program, source, scratch)
        saved = drive(program, read)

        # The uninstaller copies itself away and returns at once; its copy removes the folder.
        run("wine", INSTALL_DIR + r"\Uninstall.exe", "/S", env=env)
        wait_for(lambda: not installed.exists(), "the uninstaller to remove the program")
        run("wineserver", "-w", env=env)
        check(not menu.exists(), "the Start-menu entry is still there")
        listed = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY], env=env,
                                capture_output=True, timeout=DEADLINE)
        check(listed.returncode != 0, "still listed under Apps and features")
        check(read() == saved, f"the uninstall changed the saved values: {read()}")
    except Failure as failure:
        log.flush()
        sys.stdout.write((scratch / "installed.log").read_text(errors="replace"))
        print(f"FAIL: {failure}")
        return 1
    finally:
        if program is not None:
            program.kill()
        log.close()
        wine_prefix("remove")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
