"""What the road scripts share: they drive the real program on a virtual X display
with real mouse events and find its widgets over AT-SPI. pyatspi is imported
where it is used, so that a script may load this before its session bus runs."""

import os
import shutil
import subprocess
import time

failures = []


def check(name, ok, detail=""):
    print(("PASS   " if ok else "FAIL!  ") + name + ("" if ok else " " + str(detail)), flush=True)
    if not ok:
        failures.append(name)


def wait_for(what, test, seconds=20.0):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError("timed out waiting for " + what)


def ini_value(path, section, key):
    """A key of a settings file as the program writes it; None when it is missing."""
    current = None
    with open(path, "rb") as f:
        for raw in f.read().decode("cp932").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = line[1:-1].lower()
            elif current == section.lower() and "=" in line:
                k, v = line.split("=", 1)
                if k.strip().lower() == key.lower():
                    return v.strip()
    return None


def find_app(name):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def press(node, display):
    """A real left click at the middle of the widget's place on the screen."""
    import pyatspi
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], env=env, check=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "1"], env=env, check=True)


def start_display(work, processes, size):
    """A virtual display of this run's own (other test runs share /tmp), e.g. size
    "800x600"; its server joins processes."""
    base = 200 + os.getpid() % 700
    for number in range(base, base + 40):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists(
                "/tmp/.X11-unix/X%d" % number):
            continue
        xvfb = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", size + "x24", "-nolisten", "tcp"],
            stderr=open(os.path.join(work, "xvfb.log"), "w"))
        until = time.monotonic() + 10
        while xvfb.poll() is None and time.monotonic() < until:
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                processes.append(xvfb)
                return ":%d" % number
            time.sleep(0.1)
        if xvfb.poll() is None:
            xvfb.kill()
    raise RuntimeError("no virtual display could be started")


def finish(work, processes):
    """Ends the processes (last started first), shows the logs of a failed run,
    removes the work folder and gives the exit code."""
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
    if failures:
        for name in ("program.log", "xvfb.log"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print(name + ":\n" + open(path, errors="replace").read()[-3000:])
    shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0
