#!/usr/bin/python3
"""A radio SHARK as PulseAudio names it, on a first start: a sound server of the run's
own offers a silent source "Built-in Audio Analog Stereo" and a 1 kHz source
"radioSHARK Analog Stereo". The real program starts headless from a program folder
without settings, keeps the device name "radioSHARK", and a preset pressed over HTTP
streams the radio's tone, which FFmpeg and mpv play.

    python3 radioshark_road.py <program folder>

Exits 77 (skipped) when PulseAudio, ffmpeg or mpv is missing."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, copy_program, failures, fake_radio, finish,  # noqa: E402
                        ini_value, wait_for)
from players_road import seconds_of_sound, _stream_answers  # noqa: E402

SKIPPED = 77
LISTEN_SECONDS = 4


def start_sound_server(work):
    """PulseAudio as this user, with a runtime folder and socket of this run's own, so
    that runs at once never share one server; gives the process and its address."""
    runtime = os.path.join(work, "pulse-runtime")
    os.makedirs(runtime, mode=0o700)
    socket_path = os.path.join(runtime, "native")
    env = dict(os.environ, HOME=os.path.join(work, "pulse-home"), XDG_RUNTIME_DIR=runtime)
    env.pop("PULSE_SERVER", None)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--log-target=stderr", "--log-level=error",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_path,
         "-L", 'module-null-source source_name=builtin description="Built-in Audio Analog Stereo"',
         "-L", "module-sine-source source_name=radioshark frequency=1000 "
               "source_properties='device.description=\"radioSHARK Analog Stereo\"'"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulse.log"), "w"))
    address = "unix:" + socket_path
    wait_for("the sound server's two sources", lambda: _sources(address) >= 2, 20)
    return server, address, runtime


def _sources(address):
    listed = subprocess.run(["pactl", "--server", address, "list", "short", "sources"],
                            capture_output=True, text=True)
    return len(listed.stdout.splitlines()) if listed.returncode == 0 else 0


def main():
    program_source = sys.argv[1]
    for tool in ("pulseaudio", "pactl", "ffmpeg", "mpv"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed" % tool)
            return SKIPPED
    work = tempfile.mkdtemp(prefix="vantolo-radioshark-")
    processes = []
    try:
        server, address, runtime = start_sound_server(work)
        processes.append(server)
        folder = os.path.join(work, "program")
        copy_program(program_source, folder)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VANTOLO_HEADLESS_MESSAGES="1",
                   VANTOLO_UPNP_GATEWAY_URL="none", PULSE_SERVER=address,
                   XDG_RUNTIME_DIR=runtime, VANTOLO_HID_ROOT=os.path.join(work, "hid"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("VANTOLO_TEST_AUDIO", None)
        fake_radio(env["VANTOLO_HID_ROOT"])
        log_path = os.path.join(work, "program.log")
        program = subprocess.Popen([os.path.join(folder, "vantolo")], env=env,
                                   stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        processes.append(program)
        web_port = int(wait_for("the page address", lambda: re.search(
            r"web pages at http://127\.0\.0\.1:(\d+)/", open(log_path).read()), 60).group(1))
        settings = os.path.join(folder, "setting.ini")
        device = ini_value(settings, "Device", "Audio")
        check("the first start keeps the radio's part of the device name",
              device == "radioSHARK", device)

        with urllib.request.urlopen("http://127.0.0.1:%d/default.asp?F1=FM1" % web_port,
                                    timeout=30) as answer:
            check("the preset press is answered", answer.status == 200, answer.status)
        stream_port = int(ini_value(settings, "Streaming", "Port"))
        url = "http://127.0.0.1:%d/" % stream_port
        wait_for("the stream", lambda: _stream_answers(stream_port) or program.poll() is not None,
                 30)
        check("the program runs on after the press", program.poll() is None, program.poll())

        out = os.path.join(work, "ffmpeg.wav")
        played = subprocess.run(["ffmpeg", "-v", "error", "-i", url, "-t", str(LISTEN_SECONDS),
                                 out], capture_output=True, text=True, timeout=60)
        seconds, tone = seconds_of_sound(out)
        check("FFmpeg plays the radio's tone (%.1f s)" % seconds,
              played.returncode == 0 and seconds >= LISTEN_SECONDS - 0.5 and tone, played.stderr)
        out = os.path.join(work, "mpv.wav")
        played = subprocess.run(
            ["mpv", "--no-config", "--no-video", "--really-quiet", "--ao=pcm",
             "--audio-format=s16", "--ao-pcm-file=" + out, "--length=%d" % LISTEN_SECONDS, url],
            env=dict(os.environ, HOME=work), capture_output=True, text=True, timeout=60)
        seconds, tone = seconds_of_sound(out)
        check("mpv plays the radio's tone (%.1f s)" % seconds,
              played.returncode == 0 and seconds >= LISTEN_SECONDS - 0.5 and tone, played.stderr)
    except Exception as e:  # report, then show what the program said
        check("the road", False, repr(e))
    return finish(work, processes, ("program.log", "pulse.log"), 20)


if __name__ == "__main__":
    sys.exit(main())
