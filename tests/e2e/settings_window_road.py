#!/usr/bin/python3
"""The road of a new user at the screen, on a virtual X display.

Starts the real program on an empty program folder (fake radio, generated
audio), closes the first-run message, chooses the audio device, the radio model
and a web port in the settings window with real mouse and key events, presses
Apply, and then asks the pages from 127.0.0.1: the tuning page answers (a
screen reader hears the encoder state change) and a preset tunes the radio.
The first start shows a new password beside the password box and stores it at
once: another machine (127.0.0.2) signs in with it, never with the shipped one. Then the key of the
stored password is lost: the next start says so, an Apply with the emptied
password box keeps the stored password and says so too, and no other machine
signs in, with no password nor with the old one.

Widgets are found by their accessible names over AT-SPI and pressed with
xdotool. Usage: settings_window_road.py <program folder> [screenshot.png]
Exits 77 (skipped) when Xvfb is not installed. With ROAD_DUMP=1 it prints the
settings window's accessible tree.
"""

import base64
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, copy_program, failures, fake_radio, ini_value,  # noqa: E402
                        start_accessibility_bus, wait_for, wait_for_program)

SKIPPED = 77


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


# --- outside the session bus: start the display and a private session bus ---

def outer():
    if not shutil.which("Xvfb"):
        print("SKIPPED: Xvfb is not installed (Debian package xvfb)")
        return SKIPPED
    missing = [t for t in ("xdotool", "dbus-run-session") if not shutil.which(t)]
    if missing:
        print("FAIL!  not installed: " + ", ".join(missing))
        return 1
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = ":" + f.readline().strip()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        return subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", __file__, "--inner",
                               *sys.argv[1:]], env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


# --- inside: the accessibility bus, the program and the road ---

def find(node, name, role=None):
    """The first accessible below node with this name (and role name)."""
    try:
        node_role = node.getRoleName()
        if node.name == name and (role is None or node_role == role
                                  or (role == "control" and node_role != "label")):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), name, role)
            if found is not None:
                return found
    except Exception:  # a widget that went away while we walked
        return None
    return None


def labelled(window, caption):
    """The control a caption names: a combo box is named on this desktop by the
    label's relation to it (its own name is its text)."""
    import pyatspi
    label = find(window, caption, "label")
    for relation in label.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            return relation.getTarget(0)
    return find(window, caption, "control")


def dump(node, depth=0):
    print("  " * depth + node.getRoleName() + " | " + (node.name or ""))
    for i in range(node.childCount):
        dump(node.getChildAtIndex(i), depth + 1)


def containing(node, text):
    """Whether some accessible below node has a name or text containing text."""
    try:
        if text in (node.name or ""):
            return True
        try:
            t = node.queryText()
            if text in t.getText(0, -1):
                return True
        except NotImplementedError:
            pass
        return any(containing(node.getChildAtIndex(i), text) for i in range(node.childCount))
    except Exception:
        return False


def labelled_text(node, text):
    """The whole name of the first label below node whose name holds text; None
    when there is none."""
    try:
        if node.getRoleName() == "label" and text in (node.name or ""):
            return node.name
        for i in range(node.childCount):
            found = labelled_text(node.getChildAtIndex(i), text)
            if found is not None:
                return found
    except Exception:  # a widget that went away while we walked
        return None
    return None


def shown_text(box):
    """The text an editable combo box shows (its line edit's text)."""
    for i in range(box.childCount):
        child = box.getChildAtIndex(i)
        try:
            return child.queryText().getText(0, -1)
        except NotImplementedError:
            continue
    return box.name


def extents(node):
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click(node, at_right=False):
    x, y, w, h = extents(node)
    px = x + w - 8 if at_right else x + w // 2
    xdo("mousemove", "--sync", str(px), str(y + h // 2), "click", "1")
    time.sleep(0.3)


def choose_from_list(box, keys):
    """Opens a combo box's list with its arrow and picks an entry with the keys."""
    click(box, at_right=True)
    time.sleep(0.5)
    for key in keys:
        xdo("key", key)
        time.sleep(0.1)
    xdo("key", "Return")
    time.sleep(0.5)


def remote_status(port, credentials):
    """The status of a page asked for from 127.0.0.2, a machine that must sign in;
    the credentials go out as UTF-8, as browsers send them."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30,
                                            source_address=("127.0.0.2", 0))
    try:
        token = base64.b64encode(credentials.encode("utf-8")).decode("ascii")
        connection.request("GET", "/preset.asp", headers={"Authorization": "Basic " + token})
        return connection.getresponse().status
    finally:
        connection.close()


def message_button(application, text):
    """The OK button of the message box that shows this text; None while there is none."""
    for i in range(application.childCount):
        window = application.getChildAtIndex(i)
        if containing(window, text):
            return find(window, "OK", "push button")
    return None


def message_lines(application, text):
    """The lines of the message box that shows this text; None while there is none."""
    for i in range(application.childCount):
        found = labelled_text(application.getChildAtIndex(i), text)
        if found is not None:
            return re.split(r"\r?\n", found)
    return None


def inner(program_source, screenshot):
    import pyatspi

    work = tempfile.mkdtemp(prefix="vantolo-window-")
    buses = []
    start_accessibility_bus(os.environ["DISPLAY"], buses, work)
    program = None
    try:
        folder = os.path.join(work, "program")
        copy_program(program_source, folder)
        output = fake_radio(os.path.join(work, "hid"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VANTOLO_HID_ROOT=os.path.join(work, "hid"),
                   VANTOLO_TEST_AUDIO="1", LC_ALL="C.UTF-8", VANTOLO_UPNP_GATEWAY_URL="none")
        env.pop("VANTOLO_HEADLESS_MESSAGES", None)
        log = open(os.path.join(work, "program.log"), "w")
        program = subprocess.Popen([os.path.join(folder, "vantolo")], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)

        application = wait_for_program()

        # The first-run message: its OK button, not the settings window's.
        def message_ok():
            return message_button(application, "Vantoloが初めて起動されました。")

        click(wait_for("the first-run message", message_ok))
        wait_for("the message to close", lambda: message_ok() is None)
        check("the first-run message closes", True)

        def settings_window():
            for i in range(application.childCount):
                window = application.getChildAtIndex(i)
                if find(window, "適用", "push button") is not None:
                    return window
            return None

        window = wait_for("the settings window", settings_window)
        if os.environ.get("ROAD_DUMP"):
            dump(window)
        apply_button = find(window, "適用", "push button")
        check("Apply is enabled on the first start",
              apply_button.getState().contains(pyatspi.STATE_ENABLED))
        # Everyone knows the shipped password: a new one is shown beside the box.
        note = wait_for("the new password's note",
                        lambda: labelled_text(window, "新しいパスワード："))
        shown = re.search(r"^※新しいパスワード：([A-Za-z0-9]{16})（控えておいてください）$", note)
        check("a new password is shown beside the box", shown is not None, note)
        made = shown.group(1) if shown else ""
        check("the new password is stored at once, encrypted",
              (ini_value(os.path.join(folder, "setting.ini"), "Auth", "Pass") or "").startswith(
                  "vtp1:"))

        # The audio device: the generated tone, found by typing its name in the list.
        device = labelled(window, "デバイス名")
        choose_from_list(device, ["T", "e", "s", "t"])
        check("the device is chosen", shown_text(device) == "Test_Tone", shown_text(device))
        # The model: the white radio SHARK, chosen from the list.
        model = labelled(window, "製品名")
        choose_from_list(model, ["Up"])
        check("the model is chosen", shown_text(model) == "radio SHARK （白）", shown_text(model))
        # The web port: the third free port of the list.
        web = labelled(window, "ウェブ")
        first_port = shown_text(web)
        choose_from_list(web, ["Home", "Down", "Down"])
        chosen_port = shown_text(web)
        check("a later port is chosen", chosen_port.isdigit() and int(chosen_port) > int(first_port),
              (first_port, chosen_port))

        if screenshot:
            x, y, w, h = extents(window)
            subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                            screenshot], check=True)

        click(find(window, "適用", "push button"))
        wait_for("Apply to be done",
                 lambda: not find(window, "適用", "push button").getState().contains(
                     pyatspi.STATE_ENABLED))
        check("Apply disables itself", True)

        with open(os.path.join(folder, "setting.ini"), "rb") as f:
            ini = f.read().decode("cp932")
        port = int(re.search(r"\[WebServer\]\r\nPort=(\d+)\r\n", ini).group(1))
        streaming = int(re.search(r"\[Streaming\]\r\nPort=(\d+)\r\n", ini).group(1))
        check("the web port chosen is saved", str(port) == chosen_port and port != streaming,
              (port, streaming))
        check("the model is saved", "[Device]\r\nVersion=1\r\nAudio=Test_Tone\r\n" in ini, ini)

        def get(path):
            with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as r:
                return r.status, r.read().decode("cp932", "replace")

        # A screen reader hears the status labels change: the page starts the encoder.
        from gi.repository import GLib
        described = []
        event = "object:property-change:accessible-description"

        def heard(e):
            described.append((e.source.name, e.source.description))
        pyatspi.Registry.registerEventListener(heard, event)

        status, page = wait_for("the web server", lambda: _try(get, "/default.asp"))

        def announced():
            GLib.MainContext.default().iteration(False)
            return ("ステータス", "放送中") in described
        try:
            wait_for("the announcement", announced, 15)
        except TimeoutError:
            pass
        check("a screen reader hears the encoder go on air",
              ("ステータス", "放送中") in described, described)
        pyatspi.Registry.deregisterEventListener(heard, event)
        check("the tuning page answers with the saved streaming port",
              status == 200 and "action='default.asp'" in page
              and f":{streaming}/default.asf" in page, page[:300])
        status, page = get("/default.asp?F3=FM3")
        check("the preset request answers", status == 200, status)
        tune = bytes.fromhex("c0021e50")  # FM 86.3 MHz on the white radio SHARK
        reports = wait_for("the radio's reports", lambda: os.path.exists(output) and (
            lambda data: data if tune in data else None)(open(output, "rb").read()))
        check("the radio is tuned to FM3", tune in reports, reports.hex())

        # Another machine signs in with the new password, never with the shipped one.
        check("the shipped password lets no other machine in",
              remote_status(port, "radio:plumix") == 401)
        check("the new password lets another machine in", remote_status(port, "radio:" + made) == 200)
        stored = ini_value(os.path.join(folder, "setting.ini"), "Auth", "Pass")

        # The key of the stored password is lost (the folder copied to another user).
        program.terminate()
        program.wait(30)
        os.remove(os.path.join(home, ".config", "Vantolo", "secret.key"))
        program = subprocess.Popen([os.path.join(folder, "vantolo")], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        application = wait_for_program()
        click(wait_for("the message that the password cannot be read", lambda: message_button(
            application, "保存されているWebサーバーのパスワードを読み出せませんでした。")))
        click(wait_for("the player window's settings button",
                       lambda: find(application, "設定画面を表示")))
        window = wait_for("the settings window", lambda: (lambda w: w if w is not None and w.getState(
            ).contains(pyatspi.STATE_SHOWING) else None)(settings_window()))
        # A click into the user box arms Apply; Apply then finds the password box empty.
        click(find(window, "ユーザー名", "control"))
        apply_button = find(window, "適用", "push button")
        wait_for("Apply to be armed",
                 lambda: apply_button.getState().contains(pyatspi.STATE_ENABLED))
        click(apply_button)
        kept = ["パスワードが入力されていないため、ユーザー名とパスワードは保存されていません。",
                "保存されているパスワードは読み出せないため、ほかのコンピュータからのアクセスはすべて拒否されます。",
                "設定ウインドウでパスワードを入力し、「適用」を押してください。"]
        ok = wait_for("the message that the password was kept",
                      lambda: message_button(application, kept[0]))
        said = message_lines(application, kept[0])
        check("Apply says that the empty box was not stored", said == kept, said)
        click(ok)
        check("the stored password stays",
              ini_value(os.path.join(folder, "setting.ini"), "Auth", "Pass") == stored)
        wait_for("the web server again", lambda: _try(get, "/preset.asp"))
        check("no other machine signs in with no password", remote_status(port, "radio:") == 401)
        check("nor with the password that cannot be read",
              remote_status(port, "radio:" + made) == 401)
    except Exception as e:  # report, then show what the program said
        check("the road", False, repr(e))
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
        buses[0].terminate()
        if failures:
            with open(os.path.join(work, "program.log")) as f:
                print("program output:\n" + f.read()[-3000:])
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def _try(get, path):
    try:
        return get(path)
    except OSError:
        return None


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(outer())
