#!/usr/bin/python3
"""The settings window's menus on a virtual display, with real mouse events:
help contents opens the help file beside the program through the desktop's
opener (here a stand-in `xdg-open` that records what it is asked to open), a
missing help file opens nothing, two choices of the about item show one about
box, the station-names dialog stores a typed name and puts it on the preset
button, and the player window's close button ends the program through the
settings window's close and unload steps.

Run inside its own network namespace and session bus (tst_helproad does):
    unshare -rn dbus-run-session -- /usr/bin/python3 help_road.py <program folder>"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, failures, finish, ini_value, press,  # noqa: E402
                        start_accessibility_bus, start_display, wait_for, wait_for_program)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_all(node, name, roles, found=None):
    """Every shown widget of that name and one of those roles."""
    found = [] if found is None else found
    if node is None:
        return found
    if node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG) and not showing(node):
        return found
    if node.name == name and node.getRole() in roles and showing(node):
        found.append(node)
    for i in range(node.childCount):
        find_all(node.getChildAtIndex(i), name, roles, found)
    return found


def find(node, name, roles):
    found = find_all(node, name, roles)
    return found[0] if found else None


def choose(app, display, item):
    """Opens the help menu and chooses one of its items."""
    press(wait_for("the help menu", lambda: find(app, "ヘルプ(H)", (pyatspi.ROLE_MENU_ITEM,))), display)
    press(wait_for(item, lambda: find(app, item, (pyatspi.ROLE_MENU_ITEM,))), display)


def main():
    source = sys.argv[1]
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = tempfile.mkdtemp(prefix="vantolo-help-road-")
    processes = []
    try:
        program = os.path.join(work, "program")
        os.mkdir(program)
        for name in os.listdir(source):
            if name in ("vantolo", "defaults.ini", "Vantolo.html") or name.endswith(".prx"):
                shutil.copy2(os.path.join(source, name), program)
        # No window manager places the windows: the player window goes below the settings window.
        with open(os.path.join(program, "setting.ini"), "wb") as f:
            f.write(b"[Pos_D]\r\nTop=15000\r\nLeft=1500\r\n")
        help_file = os.path.join(program, "Vantolo.html")
        check("the help file ships beside the program", os.path.isfile(help_file))

        # The desktop's opener: records what it is asked to open.
        opener = os.path.join(work, "bin")
        os.mkdir(opener)
        record = os.path.join(work, "opened.log")
        with open(os.path.join(opener, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % record)
        os.chmod(os.path.join(opener, "xdg-open"), 0o755)

        display = start_display(work, processes, "1600x1200")
        start_accessibility_bus(display, processes, work)

        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VANTOLO_HEADLESS_MESSAGES="1",
                   VANTOLO_UPNP_GATEWAY_URL="none", VANTOLO_HID_ROOT=os.path.join(work, "hid"),
                   PATH=opener + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        for desktop in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                        "GNOME_DESKTOP_SESSION_ID", "BROWSER"):
            env.pop(desktop, None)
        os.makedirs(os.path.join(work, "hid"))
        log = open(os.path.join(work, "program.log"), "w")
        # The first start shows the settings window.
        vantolo = subprocess.Popen([os.path.join(program, "vantolo")], env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        processes.append(vantolo)
        app = wait_for_program()

        choose(app, display, "目次とキーワード(C)")
        opened = wait_for("the opener", lambda: os.path.exists(record) and open(record).read(), 10)
        check("help contents opens the help file", opened.strip() == "file://" + help_file,
              repr(opened))

        program_log = os.path.join(work, "program.log")
        messages = open(program_log).read().count("message:")
        os.rename(help_file, help_file + ".away")
        choose(app, display, "目次とキーワード(C)")
        time.sleep(2)
        check("a missing help file opens nothing", open(record).read() == opened,
              repr(open(record).read()))
        check("a missing help file shows no message",
              open(program_log).read().count("message:") == messages)

        choose(app, display, "バージョン情報(A)")
        wait_for("the about box", lambda: find(app, "Version 3.19", (pyatspi.ROLE_LABEL,)), 10)
        choose(app, display, "バージョン情報(A)")
        time.sleep(1)
        boxes = find_all(app, "Version 3.19", (pyatspi.ROLE_LABEL,))
        check("two choices of the about item show one about box", len(boxes) == 1,
              "%d boxes" % len(boxes))

        about = [app.getChildAtIndex(i) for i in range(app.childCount)
                 if find(app.getChildAtIndex(i), "Version 3.19", (pyatspi.ROLE_LABEL,))][0]
        press(find(about, "OK", (pyatspi.ROLE_PUSH_BUTTON,)), display)
        wait_for("the about box to close",
                 lambda: not find(app, "Version 3.19", (pyatspi.ROLE_LABEL,)), 10)

        # Station names: typed in the dialog, stored and put on the preset button.
        press(wait_for("the station-names button",
                       lambda: find(app, "局名の入力（オプション）", (pyatspi.ROLE_PUSH_BUTTON,))),
              display)
        dialog = wait_for("the station-names dialog", lambda: [
            app.getChildAtIndex(i) for i in range(app.childCount)
            if app.getChildAtIndex(i).name == "Vantolo　-　放送局名の入力"
            and showing(app.getChildAtIndex(i))])[0]
        press(wait_for("the FM3 box", lambda: find(dialog, "FM3", (pyatspi.ROLE_TEXT,))), display)
        subprocess.run(["xdotool", "type", " J-WAVE "], env=dict(os.environ, DISPLAY=display),
                       check=True)
        press(find(dialog, "OK", (pyatspi.ROLE_PUSH_BUTTON,)), display)
        fm3 = find(app, "FM3", (pyatspi.ROLE_CHECK_BOX,))
        try:
            wait_for("the tooltip", lambda: fm3.description == " J-WAVE ", 10)
        except TimeoutError:
            pass
        check("the typed name is the preset button's tooltip", fm3.description == " J-WAVE ",
              repr(fm3.description))
        with open(os.path.join(program, "setting.ini"), "rb") as f:
            stored = f.read()
        check("OK stores the name as typed", b"[Station-11]\r\nName= J-WAVE \r\n" in stored,
              repr(stored))
        check("OK stores all sixteen names", stored.count(b"\r\nName=") == 16, repr(stored))

        close = wait_for("the close button", lambda: find(app, "終了", (pyatspi.ROLE_PUSH_BUTTON,)))
        press(close, display)
        code = vantolo.wait(20)
        check("closing the player window ends the program", code == 0, "exit code %d" % code)
        setting = os.path.join(program, "setting.ini")
        check("the settings window's place is saved",
              ini_value(setting, "Pos_M", "Top") not in (None, "")
              and ini_value(setting, "Pos_M", "Left") not in (None, ""),
              open(setting, "rb").read().decode("cp932"))
        check("Hide is 0 at the end", ini_value(setting, "Pos", "Hide") == "0")
    except Exception as error:  # a timeout or a lost bus ends the road
        check("road completed", False, repr(error))
    finally:
        result = finish(work, processes)
    return result


if __name__ == "__main__":
    sys.exit(main())
