"""What the road scripts share: they drive the real program on a virtual X display
with real mouse events and find its widgets over AT-SPI. pyatspi is imported
where it is used, so that a script may load this before its session bus runs."""

import fcntl
import os
import re
import shutil
import socket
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
    """The application of that name with its windows on the accessibility bus, as
    the registry lists it now: a cached desktop may miss one that registered since,
    and a process may register an empty application before its real one."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None


def wait_for_program(name="vantolo"):
    """The program's application on the accessibility bus, windows and all; a
    loaded two-core machine starts it slowly, so it gets a minute."""
    return wait_for("the program on the accessibility bus", lambda: find_app(name), 60)


def press(node, display):
    """A real left click at the middle of the widget's place on the screen."""
    import pyatspi
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], env=env, check=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "1"], env=env, check=True)


_held = []  # the display numbers' locks, held while the road runs


def start_display(work, processes, size):
    """A virtual display of this run's own, e.g. size "800x600", once it accepts
    connections (Xvfb writes its number only when ready). Each road on the machine
    takes a number of its own: Xvfb alone would pick 0 in every network namespace,
    while the socket paths named after that number (the display's, the
    accessibility bus's) are shared by all.
    Its server joins processes."""
    for number in range(100, 1000):
        lock = open("/tmp/.vantolo-display-%d.lock" % number, "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except OSError:
            lock.close()
    else:
        raise RuntimeError("no display number is free")
    _held.append(lock)
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", size + "x24",
         "-nolisten", "tcp"],
        pass_fds=(write_fd,), stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_fd)
    processes.append(xvfb)
    with os.fdopen(read_fd) as f:
        ready = f.readline().strip()  # empty when Xvfb ended without a display
    if not ready:
        raise RuntimeError("no virtual display could be started")
    return ":" + ready


def _session_bus_call(*args):
    return subprocess.run(["dbus-send", "--session", "--print-reply", *args],
                          capture_output=True, text=True).stdout


def start_accessibility_bus(display, processes, work):
    """The accessibility bus of this session, once its launcher answers with the
    bus address (a program started earlier would find no bus and stay unseen).
    The launcher names its socket after the display number alone, and roads that
    run at once in network namespaces of their own may get the same number; so
    this road's processes, from here on, get a runtime folder of their own."""
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.mkdir(os.environ["XDG_RUNTIME_DIR"], 0o700)
    processes.append(subprocess.Popen(
        ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
        env=dict(os.environ, DISPLAY=display),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_for("the accessibility bus launcher", lambda: "boolean true" in _session_bus_call(
        "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"), 60)
    address = wait_for("the accessibility bus", lambda: re.search(r'string "(unix:[^"]+)"', (
        _session_bus_call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"))), 60)
    # The registry starts at the first call to it; starting it here, with time to
    # spare, names a registry that never answers as such. libatspi's own calls, to
    # the registry and to the program, get longer than their default 800 ms: a
    # sanitized build on two busy cores may need it, and a desktop whose first
    # listing failed stays empty.
    answers = []

    def registry_listing():
        answers.append(subprocess.run(
            ["dbus-send", "--bus=" + address.group(1), "--print-reply", "--reply-timeout=60000",
             "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
             "org.a11y.atspi.Accessible.GetChildren"], capture_output=True, text=True))
        return "array" in answers[-1].stdout
    try:
        wait_for("the accessibility registry", registry_listing, 120)
    except TimeoutError:
        raise TimeoutError("the accessibility registry never answered: "
                           + answers[-1].stderr.strip())
    import pyatspi
    pyatspi.setTimeout(20000, 60000)


# Each test process walks its own stretch of the ports below the kernel's ephemeral
# range, which nothing hands out by itself, so that a parallel test's client socket
# cannot take the port between this check and the program's bind.
_FIRST_PORT, _PORT_SPAN = 20000, 12000
_next_port = os.getpid() * 2654435761 % _PORT_SPAN


def free_port():
    """A port that nothing listens on now, for a server the program opens itself."""
    global _next_port
    for _ in range(_PORT_SPAN):
        port = _FIRST_PORT + _next_port
        _next_port = (_next_port + 1) % _PORT_SPAN
        with socket.socket() as s:
            try:
                s.bind(("", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port below the ephemeral range")


def copy_program(source, folder, names=("vantolo", "defaults.ini")):
    """A program folder of the run's own: the named files and the MP3 profiles of the
    built program folder."""
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(source):
        if name in names or name.endswith(".prx"):
            shutil.copy2(os.path.join(source, name), folder)


def fake_radio(hid_root):
    """A radio SHARK 2 (report ID and seven command bytes) for VANTOLO_HID_ROOT;
    gives the file its reports are appended to."""
    radio = os.path.join(hid_root, "radio")
    os.makedirs(radio)
    with open(os.path.join(radio, "id"), "w") as f:
        f.write("077d:627a\n")
    with open(os.path.join(radio, "report_descriptor"), "wb") as f:
        f.write(bytes.fromhex("0600ff0901a1017508950709019102c0"))
    return os.path.join(radio, "output")


def end_process(process, seconds=10):
    """Asks the process to end, and kills it when it has not after that time."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def finish(work, processes, logs=("program.log", "xvfb.log", "openbox.log"), seconds=10):
    """Ends the processes (last started first), shows the logs of a failed run,
    removes the work folder and gives the exit code."""
    for p in reversed(processes):
        end_process(p, seconds)
    if failures:
        for name in logs:
            path = os.path.join(work, name)
            if os.path.exists(path):
                print(name + ":\n" + open(path, errors="replace").read()[-3000:])
    shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0
