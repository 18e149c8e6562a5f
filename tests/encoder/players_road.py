#!/usr/bin/python3
"""Real players on the real program's stream (generated tone, loopback only): the
tuning page's mms:// link and the http:// stream each play 30 s and more in VLC,
FFmpeg plays mmsh://, mpv and ffprobe play http://.

    python3 players_road.py <program folder>

Exits 77 (skipped) when VLC (vlc-bin, vlc-plugin-base), mpv or ffmpeg is missing."""

import array
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screenroad import (check, copy_program, end_process, failures, fake_radio,  # noqa: E402
                        free_port, wait_for)

SKIPPED = 77
VLC_SECONDS = 40  # VLC's run time; at least 30 s of it must come out as sound
LISTEN_SECONDS = 5  # what the other players play


def as_player(work):
    """VLC refuses to run as root: under root it runs as nobody, with a home of its own."""
    home = os.path.join(work, "player-home")
    os.makedirs(home, exist_ok=True)
    os.chmod(work, 0o755)
    os.chmod(home, 0o777)
    env = dict(os.environ, HOME=home)
    if os.geteuid() != 0:
        return [], env
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"], env


def vlc(work, url, name):
    """VLC with its default demuxers, playing url into a WAV file for VLC_SECONDS."""
    out = os.path.join(work, "out", name + ".wav")
    prefix, env = as_player(work)
    log = open(os.path.join(work, name + ".log"), "w")
    process = subprocess.Popen(
        prefix + ["cvlc", "--play-and-exit", "--no-video", "--run-time", str(VLC_SECONDS),
                  "-A", "afile", "--audiofile-file", out, "--audiofile-wav", url],
        env=env, stdout=log, stderr=subprocess.STDOUT)
    return process, out


def seconds_of_sound(path):
    """Seconds of 16-bit PCM in a WAV file (plain or extensible header), and
    whether its level shows a tone rather than silence."""
    if not os.path.exists(path):
        return 0.0, False
    with open(path, "rb") as f:
        riff = f.read()
    at, rate, channels, bits, data = 12, 0, 0, 0, b""
    while at + 8 <= len(riff):
        kind, size = riff[at:at + 4], struct.unpack_from("<I", riff, at + 4)[0]
        if kind == b"fmt ":
            channels, rate = struct.unpack_from("<HI", riff, at + 10)
            bits = struct.unpack_from("<H", riff, at + 22)[0]
        elif kind == b"data":
            data = riff[at + 8:at + 8 + size]  # a size left unset reaches the end
            break
        at += 8 + size + (size & 1)
    if bits != 16 or not rate or not channels:
        return 0.0, False
    samples = array.array("h", data[:len(data) // 2 * 2])
    head = samples[:rate * channels * 2]
    return len(samples) / channels / rate, bool(head) and max(abs(v) for v in head) > 1000


def main():
    program_source = sys.argv[1]
    for tool in ("cvlc", "mpv", "ffmpeg", "ffprobe"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed" % tool)
            return SKIPPED
    work = tempfile.mkdtemp(prefix="vantolo-players-")
    os.mkdir(os.path.join(work, "out"))
    os.chmod(os.path.join(work, "out"), 0o777)
    program = None
    players = []
    try:
        folder = os.path.join(work, "program")
        copy_program(program_source, folder)
        stream_port = free_port()
        lines = ["[Setup]", "Initialize=1", "[Device]", "Version=2", "Audio=Test_Tone",
                 "[WebServer]", "Port=0", "[Streaming]", "Port=%d" % stream_port,
                 "[Auth]", "User=radio", "Pass=players-road", "[UPnP]", "Active=0"]
        with open(os.path.join(folder, "setting.ini"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("cp932"))
        fake_radio(os.path.join(work, "hid"))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VANTOLO_HEADLESS_MESSAGES="1",
                   VANTOLO_UPNP_GATEWAY_URL="none", VANTOLO_TEST_AUDIO="1",
                   VANTOLO_HID_ROOT=os.path.join(work, "hid"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        log_path = os.path.join(work, "program.log")
        program = subprocess.Popen([os.path.join(folder, "vantolo")], env=env,
                                   stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        web_port = int(wait_for("the page address", lambda: re.search(
            r"web pages at http://127\.0\.0\.1:(\d+)/", open(log_path).read()), 60).group(1))

        # The tuning page starts the broadcast and links to it.
        with urllib.request.urlopen("http://127.0.0.1:%d/default.asp" % web_port, timeout=30) as r:
            page = r.read().decode("cp932")
        link = re.search(r"<a href='(mms://[^']*)'>ストリーミングへのリンク</a>", page)
        check("the tuning page links to the stream", link is not None)
        mms_url = link.group(1) if link else ""
        check("the link names this machine's stream",
              mms_url == "mms://127.0.0.1:%d/default.asf" % stream_port, mms_url)
        http_url = "http://127.0.0.1:%d/" % stream_port
        wait_for("the stream", lambda: _stream_answers(stream_port), 30)

        vlc_http = vlc(work, http_url, "vlc-http")
        vlc_mms = vlc(work, mms_url, "vlc-mms")
        players += [vlc_http[0], vlc_mms[0]]

        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate",
             "-of", "default=nw=1", http_url], capture_output=True, text=True, timeout=60)
        check("ffprobe reads the http stream", "codec_name=wmav2" in probe.stdout,
              probe.stdout + probe.stderr)

        mmsh = os.path.join(work, "out", "ffmpeg-mmsh.wav")
        played = subprocess.run(
            ["ffmpeg", "-v", "error", "-i", mms_url.replace("mms://", "mmsh://"),
             "-t", str(LISTEN_SECONDS), mmsh], capture_output=True, text=True, timeout=60)
        seconds, tone = seconds_of_sound(mmsh)
        check("FFmpeg plays mmsh:// (%.1f s)" % seconds,
              played.returncode == 0 and seconds >= LISTEN_SECONDS - 0.1 and tone,
              played.stderr)

        mpv_out = os.path.join(work, "out", "mpv.wav")
        played = subprocess.run(
            ["mpv", "--no-config", "--no-video", "--really-quiet", "--ao=pcm", "--audio-format=s16",
             "--ao-pcm-file=" + mpv_out, "--length=%d" % LISTEN_SECONDS, http_url],
            capture_output=True, text=True, timeout=60)
        seconds, tone = seconds_of_sound(mpv_out)
        check("mpv plays the http stream (%.1f s)" % seconds,
              played.returncode == 0 and seconds >= LISTEN_SECONDS - 0.5 and tone, played.stderr)

        for (process, out), what in ((vlc_http, "the http stream"), (vlc_mms, "the page's mms link")):
            try:
                process.wait(VLC_SECONDS + 60)
            except subprocess.TimeoutExpired:
                process.kill()
            seconds, tone = seconds_of_sound(out)
            check("VLC plays %s for 30 s and more (%.1f s)" % (what, seconds),
                  seconds >= 30 and tone)
    except Exception as e:  # report, then show what the program said
        check("the road", False, repr(e))
    finally:
        for p in players:
            end_process(p, 0)
        if program is not None:
            end_process(program, 20)
        if failures:
            for name in ("program.log", "vlc-http.log", "vlc-mms.log"):
                path = os.path.join(work, name)
                if os.path.exists(path):
                    print(name + ":\n" + open(path, errors="replace").read()[-2000:])
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def _stream_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), 2) as s:
            s.sendall(b"HEAD / HTTP/1.0\r\n\r\n")
            return s.recv(16).startswith(b"HTTP/1.0 200")
    except OSError:
        return False


if __name__ == "__main__":
    sys.exit(main())
