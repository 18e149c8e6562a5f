#!/usr/bin/python3
"""The demo command of README, `bash scripts/run.sh --demo`, in a copy of the
scripts whose install and build steps are left out (the program folder is the
built one): it prints the page and stream addresses, the page answers from
127.0.0.1 and tunes the fake radio, the stream plays in ffprobe, the demo's
configuration (with the key that a demo kept inside build/demo) lies outside the
folder that the pages serve, and a second start keeps the demo's settings.

    python3 demo_road.py <source folder> <program folder>"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import check, end_process, failures, ini_value, wait_for  # noqa: E402


def start_demo(tree, log_path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    # As on a server reached over the network: no display and no session runtime folder.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "VANTOLO_HID_ROOT",
                 "VANTOLO_TEST_AUDIO"):
        env.pop(name, None)
    return subprocess.Popen(["bash", os.path.join(tree, "scripts", "run.sh"), "--demo"],
                            env=env, stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                            start_new_session=True)


def main():
    source, program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantolo-demo-")
    tree = os.path.join(work, "tree")
    demo = None
    try:
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "build"))
        shutil.copy2(os.path.join(source, "scripts", "run.sh"), os.path.join(tree, "scripts"))
        for step in ("install-deps.sh", "build.sh"):
            with open(os.path.join(tree, "scripts", step), "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(os.path.join(tree, "scripts", step), 0o755)
        os.symlink(program, os.path.join(tree, "build", "program"))
        folder = os.path.join(tree, "build", "demo")

        # What a demo that kept its configuration inside build/demo left there: the key of
        # a stored password.
        old_config = os.path.join(folder, "config")
        os.makedirs(os.path.join(old_config, "Vantolo"), mode=0o700)
        key = os.urandom(32)
        with open(os.open(os.path.join(old_config, "Vantolo", "secret.key"),
                          os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
            f.write(key)

        log_path = os.path.join(work, "demo.log")
        demo = start_demo(tree, log_path)
        said = wait_for("the addresses", lambda: re.search(
            r"tune: +http://127\.0\.0\.1:(\d+)/default\.asp.*\n.*listen: +http://127\.0\.0\.1:(\d+)/",
            open(log_path).read()), 60)
        web, stream = int(said.group(1)), int(said.group(2))
        check("the demo runs in build/demo", os.path.isfile(os.path.join(folder, "vantolo")))
        page = wait_for("the tuning page", lambda: _get(
            "http://127.0.0.1:%d/default.asp?F1=FM1" % web), 60)
        check("the tuning page answers", "ストリーミングへのリンク" in page)
        check("the page links to the demo's stream",
              "mms://127.0.0.1:%d/default.asf" % stream in page)
        check("the old configuration folder is not served",
              _status("http://127.0.0.1:%d/config/Vantolo/secret.key" % web) == 404)
        # No key or configuration of the program lies in the folder that the pages serve
        # (the program runs by now: the script has handed over its process).
        config = os.path.join(tree, "build", "demo-config")
        environ = open("/proc/%d/environ" % demo.pid, "rb").read().split(b"\0")
        check("the program's configuration folder is beside build/demo",
              ("XDG_CONFIG_HOME=" + config).encode() in environ, environ)
        check("the key moved there with the folder",
              open(os.path.join(config, "Vantolo", "secret.key"), "rb").read() == key)
        keys = [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names
                if n == "secret.key"]
        check("no key under build/demo", not os.path.exists(old_config) and not keys, keys)

        output = os.path.join(folder, "hid", "radio", "output")
        check("the fake radio was tuned", wait_for(
            "the radio's report", lambda: os.path.exists(output) and os.path.getsize(output) >= 8,
            30))
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-read_intervals", "%+2", "-show_entries",
             "stream=codec_name", "-of", "default=nw=1", "http://127.0.0.1:%d/" % stream],
            capture_output=True, text=True, timeout=60)
        check("the stream plays in ffprobe", "codec_name=wmav2" in probe.stdout,
              probe.stdout + probe.stderr)
        # What a newcomer reads: the demo's lines, then the program's own; no notes of Qt's.
        lines = [line for line in open(log_path).read().splitlines() if line.strip()]
        check("the demo's lines come first", lines and lines[0].startswith("Vantolo demo in "),
              lines[:1])
        strangers = [line for line in lines if not line.startswith(("Vantolo", "  "))]
        check("no line but the demo's and the program's", not strangers, "\n".join(strangers))
        end_process(demo, 20)

        # A second start: the same folder, its settings kept (FM1 is still current).
        demo = start_demo(tree, log_path)
        again = wait_for("the addresses again", lambda: re.search(
            r"tune: +http://127\.0\.0\.1:(\d+)/", open(log_path).read()), 60)
        check("a second start keeps the demo's ports", int(again.group(1)) == web)
        check("a second start keeps the demo's settings",
              ini_value(os.path.join(folder, "setting.ini"), "Station", "Current") == "FM1")
    except Exception as e:  # report, then show what the demo said
        check("the road", False, repr(e))
    finally:
        if demo is not None:
            end_process(demo, 20)
        if failures and os.path.exists(os.path.join(work, "demo.log")):
            print("demo output:\n" + open(os.path.join(work, "demo.log"),
                                          errors="replace").read()[-3000:])
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def _status(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code
    except OSError:
        return None


def _get(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.read().decode("cp932")
    except OSError:
        return None


if __name__ == "__main__":
    sys.exit(main())
