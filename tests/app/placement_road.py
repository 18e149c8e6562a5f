#!/usr/bin/python3
"""Where the windows come up under a real window manager (openbox) on a virtual
display: on a first start, from saved positions off every screen, when the
window manager enlarges a frame later, at twice the scale of the position
saved, and after restarts with nothing moved; each window's frame, title bar
included, must lie on the screen. On the first start it also reads the
Internet address line over AT-SPI as a screen reader does: its caption as name,
its value as description. With --small-screen it runs on a 1024 x 768 screen
instead, where the whole settings window, every control included, must fit.

Run inside its own network namespace and session bus (tst_placementroad does):
    unshare -rn dbus-run-session -- /usr/bin/python3 placement_road.py <program folder>
        [--small-screen] [docs folder]
With --small-screen and a docs folder it saves the settings window of the first
start, frame and all, as settings-window.png there (needs ImageMagick's `import`)."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, copy_program, end_process, fake_radio, find_app,  # noqa: E402
                        finish, ini_value, press, start_accessibility_bus, start_display,
                        wait_for, wait_for_program)

SCREEN = (1280, 1024)
SMALL_SCREEN = (1024, 768)
PLAYER = (560, 222)  # the player window's size at scale 1


def x11(display, *command):
    return subprocess.run(command, env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True).stdout


def shown_windows(display, pid):
    return x11(display, "xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()


def frame_extents(display, window):
    """Left, right, top and bottom of the frame the window manager put around it."""
    extents = x11(display, "xprop", "-id", window, "_NET_FRAME_EXTENTS")
    if "=" not in extents:
        return (0, 0, 0, 0)
    return tuple(int(v) for v in extents.split("=", 1)[1].split(","))


def frames(display, pid):
    """The frames of the program's shown windows: (x, y, width, height) each,
    from the client's place and the frame extents that the window manager set."""
    found = []
    for window in shown_windows(display, pid):
        info = x11(display, "xwininfo", "-id", window)
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        try:
            x, y = int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
            w, h = int(fields["Width"]), int(fields["Height"])
        except (KeyError, ValueError):
            continue
        left, right, top, bottom = frame_extents(display, window)
        found.append((x - left, y - top, w + left + right, h + top + bottom))
    return found


def on_screen(frame):
    x, y, w, h = frame
    return x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1]


def program_folder(work, source, name, ini_lines):
    folder = os.path.join(work, name)
    copy_program(source, folder)
    if ini_lines:
        with open(os.path.join(folder, "setting.ini"), "wb") as f:
            f.write("".join(line + "\r\n" for line in ini_lines).encode("cp932"))
    return folder


def start(folder, env, processes, work):
    log = open(os.path.join(work, "program.log"), "a")
    program = subprocess.Popen([os.path.join(folder, "vantolo")], env=env, stdout=log,
                               stderr=subprocess.STDOUT)
    processes.append(program)
    return program


def settled(display, pid, count):
    """The frames once the program has started (its controls are on the
    accessibility bus), `count` windows show and every one has been framed and placed."""
    # Generous waits: a loaded two-core machine starts the program slowly.
    wait_for_program()
    wait_for("the player window's keys", lambda: _named(find_app("vantolo"), "設定画面を表示"), 60)
    time.sleep(0.5)  # the last layout of the filled controls
    return placed(display, pid, count)


def placed(display, pid, count):
    """The frames once `count` windows show, each whole on the screen; as they
    stand after 15 s when that does not come."""
    def look():
        found = frames(display, pid)
        return found if len(found) == count and all(on_screen(f) for f in found) else None
    try:
        return wait_for("%d windows on the screen" % count, look, 15)
    except TimeoutError:
        return frames(display, pid)


def main():
    global SCREEN
    arguments = sys.argv[1:]
    small = "--small-screen" in arguments
    source, *rest = [a for a in arguments if a != "--small-screen"]
    docs = rest[0] if rest else ""
    if small:
        SCREEN = SMALL_SCREEN
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = tempfile.mkdtemp(prefix="vantolo-placement-road-")
    processes = []
    try:
        fake_radio(os.path.join(work, "hid"))
        home = os.path.join(work, "home")
        os.mkdir(home)

        display = start_display(work, processes, "%dx%d" % SCREEN)
        start_accessibility_bus(display, processes, work)
        ready = os.path.join(work, "wm-ready")
        processes.append(subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "touch " + ready],
            env=dict(os.environ, DISPLAY=display, HOME=home),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "openbox.log"), "w")))
        wait_for("the window manager", lambda: os.path.exists(ready), 60)

        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VANTOLO_TEST_AUDIO="1",
                   VANTOLO_HID_ROOT=os.path.join(work, "hid"), VANTOLO_HEADLESS_MESSAGES="1",
                   VANTOLO_UPNP_GATEWAY_URL="none", LC_ALL="C.UTF-8")
        env.pop("QT_SCALE_FACTOR", None)
        if small:
            small_screen(work, source, env, display, processes, docs)
        else:
            large_screen(work, source, env, display, processes)
    except Exception as error:  # a timeout or a lost bus ends the road
        check("road completed", False, repr(error))
    finally:
        result = finish(work, processes)
    return result


KNOWN = ["[Setup]", "Initialize=1", "[Profiles]", "Copy=1", "CopyMP3=1",
         "[Device]", "Version=2", "Audio=Test_Tone",
         "[WebServer]", "Port=3031", "[Streaming]", "Port=3032",
         "[Auth]", "User=radio", "Pass=road-test"]


def large_screen(work, source, env, display, processes):
    # A first start: the settings window shows beside the player window.
    program = start(program_folder(work, source, "first", []), env, processes, work)
    shown = settled(display, program.pid, 2)
    check("a first start shows both windows with their frames on the screen",
          len(shown) == 2 and all(on_screen(f) for f in shown), shown)
    settings = [f for f in shown if (f[2], f[3]) != PLAYER]
    check("the settings window has a title bar above its contents",
          len(settings) == 1 and settings[0][1] >= 0, settings)
    # A screen reader reads the Internet address line with its caption.
    wan = [node for node in _all(find_app("vantolo"), "インターネット")
           if node.description]
    check("the Internet address line is read with its caption",
          [node.description for node in wan] == ["取得できませんでした"],
          [node.description for node in wan])
    end_process(program, 15)

    # Positions saved off every screen: both windows come back onto it.
    far = KNOWN + ["[Pos_D]", "Top=30000", "Left=60000", "[Pos_M]", "Top=45000", "Left=90000"]
    program = start(program_folder(work, source, "far", far), env, processes, work)
    shown = settled(display, program.pid, 1)
    check("the player window saved off the screen comes back onto it",
          len(shown) == 1 and on_screen(shown[0]), shown)
    press(_named(find_app("vantolo"), "設定画面を表示"), display)
    shown = before = settled(display, program.pid, 2)
    check("the settings window saved off the screen comes back onto it, title bar and all",
          len(shown) == 2 and all(on_screen(f) for f in shown), shown)
    # A window manager may enlarge a frame after the window showed (openbox may add
    # the bottom handle late); it says so in the frame extents. The settings window,
    # at the screen's bottom edge now, moves up to keep its frame whole.
    for window in shown_windows(display, program.pid):
        left, right, top, bottom = frame_extents(display, window)
        if top:  # the framed settings window, not the frameless player window
            x11(display, "xprop", "-id", window, "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
                "_NET_FRAME_EXTENTS", "%d,%d,%d,%d" % (left, right, top, bottom + 40))
    shown = placed(display, program.pid, 2)
    check("a frame enlarged after the window showed is kept on the screen",
          sum(f[3] for f in shown) == sum(f[3] for f in before) + 40
          and all(on_screen(f) for f in shown), (before, shown))
    end_process(program, 15)

    # A position saved at scale 1, shown at scale 2: the player window fits.
    scaled = KNOWN + ["[Pos_D]", "Top=9000", "Left=12000"]
    program = start(program_folder(work, source, "scaled", scaled),
                    dict(env, QT_SCALE_FACTOR="2"), processes, work)
    shown = settled(display, program.pid, 1)
    check("at twice the scale the player window stands whole on the screen",
          len(shown) == 1 and on_screen(shown[0])
          and (shown[0][2], shown[0][3]) == (2 * PLAYER[0], 2 * PLAYER[1]), shown)
    end_process(program, 15)

    restarts(work, source, env, display, processes)


def restarts(work, source, env, display, processes):
    """A first start and three restarts with nothing moved, each ended from the
    player window as a user does, the settings window shown and closed with OK:
    both windows come back where they stood and their saved places stay."""
    stored = ["[Pos_M]", "Top=2250", "Left=1500", "[Pos_D]", "Top=12000", "Left=9000"]
    folder = program_folder(work, source, "restarts", stored)
    ini = os.path.join(folder, "setting.ini")
    places, saved = [], []
    for run in range(4):
        program = start(folder, env, processes, work)
        if run == 0:  # the first start shows the settings window by itself
            shown = settled(display, program.pid, 2)
        else:
            settled(display, program.pid, 1)
            press(_named(find_app("vantolo"), "設定画面を表示"), display)
            shown = placed(display, program.pid, 2)
        places.append(sorted(f[:2] for f in shown))
        press(_named(find_app("vantolo"), "OK"), display)
        wait_for("the settings window hidden", lambda: len(frames(display, program.pid)) == 1)
        press(_named(find_app("vantolo"), "終了"), display)
        program.wait(60)
        saved.append([ini_value(ini, section, key) for section in ("Pos_M", "Pos_D")
                      for key in ("Top", "Left")])
    check("after three restarts both windows stand where they stood on the first start",
          len(places[0]) == 2 and all(p == places[0] for p in places), places)
    check("each end saves the places that the windows were restored to",
          all(s == ["2250", "1500", "12000", "9000"] for s in saved), saved)


def small_screen(work, source, env, display, processes, docs):
    """A first start on a 1024 x 768 screen: the settings window, every control
    included, lies on the screen. For the docs the recording folder box shows a
    plain folder rather than the road's temporary one."""
    lines = ["[Files]", "Location=/home/radio/Documents"] if docs else []
    program = start(program_folder(work, source, "small", lines), env, processes, work)
    shown = settled(display, program.pid, 2)
    settings = [f for f in shown if (f[2], f[3]) != PLAYER]
    check("on a 1024 x 768 screen the settings window stands whole, title bar and all",
          len(settings) == 1 and on_screen(settings[0]), shown)
    import pyatspi
    controls = [node for node in _leaves(find_app("vantolo"))
                if node.name and node.getState().contains(pyatspi.STATE_SHOWING)]
    outside = []
    for node in controls:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if w > 0 and h > 0 and not on_screen((x, y, w, h)):
            outside.append((node.name, (x, y, w, h)))
    check("every control of both windows, OK and 適用 included, lies on the screen",
          not outside and {"OK", "適用", "局名の入力（オプション）"} <= {n.name for n in controls},
          outside)
    if docs and len(settings) == 1:
        x, y, w, h = settings[0]
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                        "+repage", os.path.join(docs, "settings-window.png")],
                       env=dict(os.environ, DISPLAY=display), check=True)
    end_process(program, 15)


def _all(node, name):
    """Every accessible of that name below node."""
    found = [node] if node.name == name else []
    for i in range(node.childCount):
        found += _all(node.getChildAtIndex(i), name)
    return found


def _leaves(node):
    """Every accessible without children below node: the controls and captions."""
    if node.childCount == 0:
        return [node]
    found = []
    for i in range(node.childCount):
        found += _leaves(node.getChildAtIndex(i))
    return found


def _named(node, name):
    """The first widget of that name below node."""
    if node is None:
        return None
    if node.name == name and node.childCount == 0:
        return node
    for i in range(node.childCount):
        found = _named(node.getChildAtIndex(i), name)
        if found is not None:
            return found
    return None


if __name__ == "__main__":
    sys.exit(main())
