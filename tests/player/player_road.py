#!/usr/bin/python3
"""The road of the person at the PC, on a virtual display: press FM3 on the
player window with real mouse events, see the station stored, the radio tuned
and the stream served; press FM3 again and see the stream stop.

Run inside its own network namespace and session bus (tst_playerroad does):
    unshare -rn dbus-run-session -- /usr/bin/python3 player_road.py <program folder> [screenshot folder]
The fixed ports 3031 and 3032 are then private to this run."""

import os
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, copy_program, failures, fake_radio, finish,  # noqa: E402
                        ini_value, press, start_accessibility_bus, start_display, wait_for,
                        wait_for_program)

WEB_PORT = 3031
STREAM_PORT = 3032


def stream_bytes(count=64):
    """The first bytes of the live stream; empty when it is not served."""
    try:
        with socket.create_connection(("127.0.0.1", STREAM_PORT), timeout=5) as s:
            s.sendall(b"GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
            data = b""
            while len(data) < count:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
            return data
    except OSError:
        return b""


BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON,
           pyatspi.ROLE_CHECK_BOX)


def find(node, name, roles=None):
    """The first widget of that name (and one of those roles) in a shown window."""
    if node is None:
        return None
    if node.getRole() == pyatspi.ROLE_FRAME and not node.getState().contains(pyatspi.STATE_SHOWING):
        return None
    if node.name == name and node.getRole() != pyatspi.ROLE_FRAME and (
            roles is None or node.getRole() in roles):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), name, roles)
        if found is not None:
            return found
    return None


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def screenshot(display, folder, name):
    if not folder:
        return
    env = dict(os.environ, DISPLAY=display)
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantolo$"],
                            env=env, capture_output=True, text=True).stdout.split()
    for w in window:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", w], env=env,
                                  capture_output=True, text=True).stdout
        if "560x222" in geometry:
            path = os.path.join(folder, name)
            subprocess.run(["import", "-window", w, path], env=env, check=True)
            # Outside its rounded shape the window has no pixels of its own.
            subprocess.run(["convert", path, "(", "-size", "560x222", "xc:none", "-fill", "white",
                            "-draw", "roundrectangle 0,0 559,221 10,10", ")", "-alpha", "set",
                            "-compose", "DstIn", "-composite", path], check=True)


def main():
    source = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else ""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = tempfile.mkdtemp(prefix="vantolo-player-road-")
    processes = []
    try:
        program = os.path.join(work, "program")
        copy_program(source, program)
        recordings = os.path.join(work, "rec")
        os.mkdir(recordings)
        setting = os.path.join(program, "setting.ini")
        lines = ["[Setup]", "Initialize=1", "[Profiles]", "Copy=1", "CopyMP3=1",
                 "[Device]", "Version=2", "Audio=Test_Tone",
                 "[WebServer]", "Port=%d" % WEB_PORT, "[Streaming]", "Port=%d" % STREAM_PORT,
                 "[Auth]", "User=radio", "Pass=road-test", "[Files]", "Location=" + recordings,
                 "[Station-11]", "Name=ＦＭ三", "[Pos_D]", "Top=1500", "Left=1500"]
        with open(setting, "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp932"))
        output = fake_radio(os.path.join(work, "hid"))

        display = start_display(work, processes, "800x600")
        start_accessibility_bus(display, processes, work)

        # No sound card here: the window's media player plays into ALSA's null device.
        alsa = os.path.join(work, "asound.conf")
        with open(alsa, "w") as f:
            f.write("pcm.!default { type null }\n")
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", ALSA_CONFIG_PATH=alsa,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VANTOLO_TEST_AUDIO="1",
                   VANTOLO_HID_ROOT=os.path.join(work, "hid"), VANTOLO_HEADLESS_MESSAGES="1")
        log = open(os.path.join(work, "program.log"), "w")
        vantolo = subprocess.Popen([os.path.join(program, "vantolo")], env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        processes.append(vantolo)

        app = wait_for_program()
        fm3 = wait_for("the FM3 button", lambda: find(app, "FM3", BUTTONS))
        wait_for("the web server", lambda: socket.create_connection(("127.0.0.1", WEB_PORT), 1))
        x, y, w, h = fm3.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check("the player window stands at its saved place", x >= 100 and y >= 100,
              "FM3 at %d,%d" % (x, y))
        check("no preset is selected at start", not checked(fm3))
        check("no stream before a preset is pressed", stream_bytes() == b"")
        time.sleep(0.5)
        screenshot(display, shots, "player-idle.png")

        press(fm3, display)
        wait_for("the tuning report", lambda: os.path.exists(output) and os.path.getsize(output) >= 8)
        check("the station is stored", ini_value(setting, "Station", "Current") == "FM3",
              ini_value(setting, "Station", "Current"))
        frequency = float(ini_value(setting, "Preset", "FM3"))
        code = round(frequency * 20 - 3)
        report = open(output, "rb").read()[:8]
        check("the radio got FM3's tuning report",
              report == bytes([0, 0x81, code >> 8, code & 0xFF, 0x33, 0x04, 0x00, 0x28]),
              report.hex(" "))
        check("FM3 shows selected", wait_for("FM3 selected", lambda: checked(fm3), 5))
        data = wait_for("the stream", lambda: stream_bytes(), 15)
        check("the stream is served", data.startswith(b"HTTP/1.") and len(data) >= 64,
              repr(data[:40]))
        # The player window's media player is a listener: the count reaches the window.
        listener = wait_for("the listener picture", lambda: find(app, "聴取者1人"), 5)
        check("the window shows its own player as a listener",
              wait_for("one listener", lambda: listener.getState().contains(pyatspi.STATE_SHOWING),
                       15) is True)
        screenshot(display, shots, "player-playing.png")

        press(fm3, display)
        wait_for("the stream to stop", lambda: stream_bytes() == b"", 15)
        check("the stream stops after the second press", True)
        check("FM3 is no longer selected", not checked(fm3))
        check("the program still runs", vantolo.poll() is None)
    except Exception as error:  # a timeout or a lost bus ends the road
        check("road completed", False, repr(error))
    finally:
        result = finish(work, processes)
    return result


if __name__ == "__main__":
    sys.exit(main())
