#!/usr/bin/env python3
"""Benchmark of Vantolo's sign-in throttle: the user's pages while others guess passwords.

Starts the real program from a temporary program folder (fake radio) and measures on
loopback the time of the user's page answers (/preset.asp, one request per connection,
one after another), signed in with the right password from 127.0.0.3 and, by the
loopback rule, from 127.0.0.1:
- while nobody guesses;
- while 8 guessers send wrong passwords in parallel from one address (127.0.0.2);
- while 8 guessers do so from eight other addresses (127.0.0.10 to 127.0.0.17).
A guesser gives up on an answer after --patience ms and asks again on a new connection,
as a brute-force tool does. Prints the user's answer times (median, 99th percentile,
most) and how many wrong passwords the program answered per second. The aim: the user's
answers stay within a few ms (99th percentile <= 5 ms) while guessers run.

Not a test; CI does not run it.
Usage: bench/signin_bench.py [--build build | --program folder] [--seconds 10] [--guessers 8]
                             [--patience 100]
"""
import argparse
import base64
import multiprocessing
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

from web_bench import ROOT, free_port, pinned, program_folder, stop, wait_port, write_settings

USER, PASSWORD = "radio", "bench"
USER_AIM_MS = 5


def request(auth, host="radio.example"):
    lines = ["GET /preset.asp HTTP/1.1", f"Host: {host}"]
    if auth:
        lines.append("Authorization: Basic " + base64.b64encode(auth.encode()).decode())
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def ask(port, source, data, timeout):
    """One request on a connection of its own; the answer, or None when it took too long."""
    with socket.socket() as s:
        if source != "127.0.0.1":
            s.bind((source, 0))
        s.settimeout(timeout)
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(data)
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
            return answer
        except (socket.timeout, ConnectionError):
            return None


def guesser(port, source, patience, until, answered):
    data = request(f"{USER}:wrong")
    count = 0
    while time.time() < until:
        answer = ask(port, source, data, patience)
        if answer and answer.startswith(b"HTTP/1.1 401"):
            count += 1
    with answered.get_lock():
        answered.value += count


def user_times(port, seconds):
    """The user's answer times in ms, alternately from 127.0.0.3 and 127.0.0.1."""
    signed_in, local = request(f"{USER}:{PASSWORD}"), request(None, "127.0.0.1")
    times = {"127.0.0.3": [], "127.0.0.1": []}
    end = time.time() + seconds
    while time.time() < end:
        for source, data in (("127.0.0.3", signed_in), ("127.0.0.1", local)):
            start = time.perf_counter()
            answer = ask(port, source, data, 30)
            if not answer or not answer.startswith(b"HTTP/1.1 200"):
                raise RuntimeError(f"the user at {source} got {answer[:40] if answer else None}")
            times[source].append((time.perf_counter() - start) * 1000)
    return times


def summary(times):
    ordered = sorted(times)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]
    return f"{statistics.median(ordered):.2f} / {p99:.2f} / {ordered[-1]:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--program", help="a built program folder to measure instead of the "
                        "build's (it is not rebuilt), to compare builds")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--guessers", type=int, default=8)
    parser.add_argument("--patience", type=float, default=100, help="ms a guesser waits")
    args = parser.parse_args()
    if not args.program:
        subprocess.run(["cmake", "--build", args.build, "--target", "vantolo"], check=True,
                       stdout=subprocess.DEVNULL)
    cpus = sorted(os.sched_getaffinity(0))
    server_cpu = cpus[-1] if shutil.which("taskset") and len(cpus) > 1 else None

    work = tempfile.mkdtemp(prefix="vantolo-signin-bench-")
    vantolo = None
    try:
        program, env = program_folder(args.program or os.path.join(args.build, "program"),
                                      work)
        web_port, stream_port = free_port(), free_port()
        write_settings(os.path.join(program, "setting.ini"),
                       ["[Setup]", "Initialize=1", "[Profiles]", "Copy=1", "CopyMP3=1",
                        "[Device]", "Version=2", "Audio=Test_Tone",
                        "[WebServer]", f"Port={web_port}", "[Streaming]", f"Port={stream_port}",
                        "[Auth]", f"User={USER}", f"Pass={PASSWORD}"])
        vantolo = subprocess.Popen(pinned(server_cpu, [os.path.join(program, "vantolo")]),
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(web_port)
        user_times(web_port, 1)  # warm up

        rows = []
        for label, sources in (("nobody", []),
                               (f"{args.guessers} from one address",
                                ["127.0.0.2"] * args.guessers),
                               (f"{args.guessers} from {args.guessers} addresses",
                                [f"127.0.0.{10 + i}" for i in range(args.guessers)])):
            answered = multiprocessing.Value("q", 0)
            until = time.time() + args.seconds
            guessers = [multiprocessing.Process(target=guesser, args=(
                web_port, source, args.patience / 1000, until, answered)) for source in sources]
            for g in guessers:
                g.start()
            times = user_times(web_port, args.seconds)
            for g in guessers:
                g.join()
            rows.append((label, summary(times["127.0.0.3"]), summary(times["127.0.0.1"]),
                         answered.value / args.seconds))

        print("| guessing | user signed in from 127.0.0.3, ms (median / p99 / most) "
              "| user at 127.0.0.1, ms (median / p99 / most) | wrong passwords answered per s |")
        print("|---|---|---|---|")
        for label, remote, local, rate in rows:
            print(f"| {label} | {remote} | {local} | {rate:,.1f} |")
        print(f"Aim: the user's p99 <= {USER_AIM_MS} ms while guessers run.")
    finally:
        if vantolo:
            stop(vantolo)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
