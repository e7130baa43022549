#!/usr/bin/env python3
"""Uses the installed address book as a person would, under a real X server.

Run inside xvfb-run by person.sh, as an ordinary user whose home is a fresh
folder: starts the installed oskelo with no settings file, adds two contacts
through the Edit menu and the editor, sorts them by name, opens a profile,
puts its shortcut on the desktop and quits with Esc; then checks the files
that the program left and opens the shortcut with the installed viewer.

There is no window manager, so the programs place their own windows and the
driver gives the input focus itself. Positions inside a window are offsets
from its corner, for the layout that Qt's Fusion style gives these windows;
every step waits for what it should bring about (a window, a file), with a
bound, instead of sleeping for a fixed time.

usage: person.py PREFIX SHOTS_FOLDER
"""

import os
import re
import subprocess
import sys
import time

PREFIX, SHOTS = sys.argv[1], sys.argv[2]
HOME = os.environ["HOME"]
PROGRAM_DIR = os.path.join(HOME, ".local/share/Oskelo")
DESKTOP = os.path.join(HOME, "Desktop")
STEP_LIMIT = 60  # seconds any one step may take on a slow machine

MAIN_CAPTION = "Oskelo ver 1.4"
# Offsets in the main window: the menu titles on its menu bar, and the
# first row of the contact list.
MENU_Y = 9
MENU_EDIT_X, MENU_TOOLS_X = 56, 97
ROW1 = (60, 122)


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def fail(text):
    log("FAIL: " + text)
    shot("failure")
    sys.exit(1)


def xdo(*args, limit=STEP_LIMIT):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=limit)
    return r.returncode, r.stdout.strip()


def poll(test, limit):
    """test()'s first true value within `limit` seconds, else None."""
    deadline = time.monotonic() + limit
    while True:
        value = test()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def wait_for(what, test, limit=STEP_LIMIT):
    value = poll(test, limit)
    if not value:
        fail(f"waited {limit} s for {what}")
    return value


def windows(caption):
    code, out = xdo("search", "--onlyvisible", "--name", "^" + re.escape(caption) + "$", limit=10)
    return out.split() if code == 0 and out else []


def wait_window(caption):
    """The window with this exact caption, once it is mapped."""
    try:
        code, out = xdo("search", "--sync", "--onlyvisible", "--name", "^" + re.escape(caption) + "$")
    except subprocess.TimeoutExpired:
        fail(f'no window "{caption}" appeared')
    if code != 0 or not out:
        fail(f'no window "{caption}"')
    return out.split()[-1]


def wait_gone(caption):
    wait_for(f'window "{caption}" to close', lambda: not windows(caption))


def geometry(window):
    _, out = xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def click(window, x, y, button=1):
    xdo("mousemove", "--window", window, x, y, "click", button)


def keys(*names):
    xdo("key", "--delay", 60, *names)


def type_text(window, text):
    xdo("windowfocus", "--sync", window)
    xdo("type", "--delay", 40, text)


def shot(name, window="root"):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", str(window), path], capture_output=True, timeout=30)
    return path


def shown_windows():
    # Every mapped window; a menu is one of its own, with no caption that
    # xdotool matches by name.
    code, out = xdo("search", "--onlyvisible", "--name", ".*", limit=10)
    return set(out.split()) if code == 0 else set()


def popup_opened(before):
    return shown_windows() - before


def open_menu(main, x, y, button=1):
    """Clicks where a menu opens and waits until it is shown; a click lost
    on a busy machine is tried again a few times."""
    for _ in range(5):
        before = shown_windows()
        click(main, x, y, button)
        if poll(lambda: popup_opened(before), 5):
            return
        keys("Escape")
    fail(f"no menu opened at {x},{y}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def add_contact(main, fields):
    """Edit > Add..., then the boxes of the first tab, then Add."""
    open_menu(main, MENU_EDIT_X, MENU_Y)
    keys("Down", "Down", "Return")  # "Edit...", "Add..."
    editor = wait_window("Record")
    for i, text in enumerate(fields):
        if i:
            keys("Return")  # Enter moves on to the next box
        type_text(editor, text)
    width, height = geometry(editor)
    click(editor, width - 48, height - 18)  # "Add", at the right of the button row
    wait_gone("Record")


STAMP = rb"\d{1,2}/\d{1,2}/\d\d \d\d:\d\d [AP]M"


def record(name, phone, email):
    # The editor's country box starts at the desktop's country; the rest of
    # the fields stay empty, and the stamp is the time of the Add.
    return (b"\xbb" + re.escape(name) + b"\xa4" + re.escape(phone) + b"\xa4" + re.escape(email)
            + b"\xa4" * 5 + b"[^\xa4]*\xa4" + b"\xa4" * 6 + STAMP + b"\xa4")


STARTED = []


def start(program, *args):
    p = subprocess.Popen([os.path.join(PREFIX, "bin", program), *args])
    STARTED.append(p)
    return p


def main():
    os.makedirs(DESKTOP, exist_ok=True)
    log("starting " + os.path.join(PREFIX, "bin/oskelo"))
    oskelo = start("oskelo")
    main_window = wait_window(MAIN_CAPTION)
    # The first start made the per-user program directory and seeded it.
    wait_for("the seeded notes", lambda: os.path.exists(os.path.join(PROGRAM_DIR, "notes.txt")))
    if not os.path.isdir(os.path.join(PROGRAM_DIR, "Information")):
        fail("the topics were not seeded")

    log("adding two contacts")
    book = os.path.join(PROGRAM_DIR, "~temp.adr")
    add_contact(main_window, ["Zoë Zulu", "555-0199", "zoe@example.org"])
    wait_for("the first contact in the address file", lambda: os.path.exists(book) and b"Zulu" in read(book))
    add_contact(main_window, ["Anna Adams", "555-0100", "anna@example.org"])
    wait_for("the second contact in the address file", lambda: b"Adams" in read(book))

    log("sorting by name")
    open_menu(main_window, MENU_TOOLS_X, MENU_Y)
    keys("Down", "Right", "Return")  # "Sort", then its "By name"
    time.sleep(0.5)  # the list is rebuilt on the same event; give it a paint
    shot("main-window-with-contacts", main_window)

    log("opening the profile of the first row")
    # Sorted, the first row is the contact added last.
    open_menu(main_window, *ROW1, button=3)
    keys("Up", "Return")  # the last entry, "Show profile"
    profile = wait_window("Anna Adams")
    time.sleep(0.5)
    shot("profile-window", profile)
    width, _ = geometry(profile)
    click(profile, width // 2, 17)  # the title closes the window
    wait_gone("Anna Adams")

    log("creating its profile shortcut")
    shortcut = os.path.join(DESKTOP, "Anna Adams.pro")
    open_menu(main_window, *ROW1, button=3)
    keys("Up", "Up", "Return")  # "Create shortcut", above "Show profile"
    wait_for("the profile file on the desktop", lambda: os.path.exists(shortcut) and read(shortcut).endswith(b"\xb6"))

    log("opening the dialer")
    # The first of the mail, finger and dialer windows loads their module.
    open_menu(main_window, MENU_TOOLS_X, MENU_Y)
    keys("Down", "Down", "Down", "Down", "Return")  # "Sort", "Search..", "Fix file...", "Dialer"
    dialer = wait_window("Phone Dialer")
    time.sleep(0.5)
    shot("dialer-window", dialer)
    keys("Escape")  # the dialer's Quit
    wait_gone("Phone Dialer")

    log("quitting with Esc")
    main_width, main_height = geometry(main_window)
    click(main_window, *ROW1)  # the list has the focus
    keys("Escape")
    try:
        code = oskelo.wait(timeout=STEP_LIMIT)
    except subprocess.TimeoutExpired:
        oskelo.kill()
        fail("oskelo did not end after Esc")
    if code != 0:
        fail(f"oskelo ended with {code}")

    log("checking the files it left")
    data = read(book)
    expected = (record("Zoë Zulu".encode("cp1252"), b"555-0199", b"zoe@example.org")
                + record(b"Anna Adams", b"555-0100", b"anna@example.org") + b"\xb6")
    # Sorting does not write the file, so it holds the contacts as added.
    if not re.fullmatch(expected, data, re.DOTALL):
        fail(f"the address file holds {data!r}")
    profile_bytes = read(shortcut)
    if not re.fullmatch(record(b"Anna Adams", b"555-0100", b"anna@example.org") + b"\xb6", profile_bytes, re.DOTALL):
        fail(f"the profile file holds {profile_bytes!r}")
    if profile_bytes[:-1] not in data:
        fail("the profile file's record differs from the address file's")

    ini = read(os.path.join(PROGRAM_DIR, "oskelo.ini")).decode("cp1252")
    section = re.search(r"^\[Window Settings\]\r?\n((?:[^\[].*\r?\n?)*)", ini, re.MULTILINE)
    if not section:
        fail(f"no Window Settings in {ini!r}")
    values = dict(line.split("=", 1) for line in section.group(1).splitlines() if "=" in line)
    for key in ["Left", "Top", "Width", "Height", "Column1", "Column2", "Column3", "Column4"]:
        if not re.fullmatch(r"-?\d+", values.get(key, "")):
            fail(f'"{key}" in Window Settings is {values.get(key)!r}: {ini!r}')
    # Twips, 15 to the pixel, of the window as it was.
    if (int(values["Width"]), int(values["Height"])) != (main_width * 15, main_height * 15):
        fail(f"saved size {values['Width']}x{values['Height']} twips, window was {main_width}x{main_height} px")

    log("opening the shortcut with the viewer")
    viewer = start("viewer", shortcut)
    window = wait_window("Anna Adams")
    # The title reads "Please Wait..." until the file is read; the caption is
    # set by the reader, so by now the texts are in.
    time.sleep(0.5)
    shot("viewer-window", window)
    width, _ = geometry(window)
    click(window, width // 2, 17)  # the title ends the viewer
    try:
        code = viewer.wait(timeout=STEP_LIMIT)
    except subprocess.TimeoutExpired:
        viewer.kill()
        fail("the viewer did not end when its title was clicked")
    if code != 0:
        fail(f"the viewer ended with {code}, not having read the file whole")
    log("done")


if __name__ == "__main__":
    try:
        main()
    finally:
        # A failed step must not leave a program running on the display.
        for p in STARTED:
            if p.poll() is None:
                p.kill()
                p.wait()
