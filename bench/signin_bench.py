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

Then a flood: --flood-addresses loopback addresses (127.20.x.y) take turns sending one
wrong password each, --flood-inflight connections at once from each of --flood-workers
processes, each given up after --patience ms, for --flood-seconds. Meanwhile the right
password is sent, one request at a time, from 127.0.0.3 (which signed in before the
flood), from a new address each time (127.30.x.y), and 127.0.0.1 asks without one; each
waits at most --probe-timeout s. Prints the wrong passwords answered in each minute of
the flood, and the answer times of the three (median / most, and how many got no answer).

Only loopback addresses are used: on Linux all of 127.0.0.0/8 is local.
Not a test; CI does not run it.
Usage: bench/signin_bench.py [--build build | --program folder] [--seconds 10] [--guessers 8]
                             [--patience 100] [--flood-addresses 10000] [--flood-seconds 120]
                             [--flood-workers 4] [--flood-inflight 32] [--probe-timeout 10]
                             [--skip-guessers]
"""
import argparse
import base64
import multiprocessing
import os
import selectors
import shutil
import socket
import statistics
import subprocess
import tempfile
import threading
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


def loopback(prefix, i):
    """The i-th address of a block of 127.0.0.0/8, never ending in 0 or 255."""
    return f"127.{prefix}.{i // 250}.{i % 250 + 1}"


def flooder(port, sources, inflight, patience, start, until, buckets):
    """Sends one wrong password from each source in turn, inflight connections at once;
    a connection whose answer takes longer than patience is given up. Counts the refusals
    in the bucket of the minute they came in."""
    data = request(f"{USER}:wrong")
    selector = selectors.DefaultSelector()
    counts = [0] * len(buckets)
    turn = 0
    open_ = {}

    def begin():
        nonlocal turn
        s = socket.socket()
        s.setblocking(False)
        s.bind((sources[turn % len(sources)], 0))
        turn += 1
        s.connect_ex(("127.0.0.1", port))
        open_[s] = [time.time(), b"", False]
        selector.register(s, selectors.EVENT_WRITE)

    def end(s):
        selector.unregister(s)
        del open_[s]
        s.close()

    while time.time() < until:
        while len(open_) < inflight:
            try:
                begin()
            except OSError:
                break
        for key, _ in selector.select(timeout=0.01):
            s = key.fileobj
            state = open_[s]
            try:
                if not state[2]:
                    s.send(data)
                    state[2] = True
                    selector.modify(s, selectors.EVENT_READ)
                    continue
                chunk = s.recv(65536)
            except OSError:
                end(s)
                continue
            if chunk:
                state[1] += chunk
                continue
            if state[1].startswith(b"HTTP/1.1 401"):
                minute = int((time.time() - start) // 60)
                if minute < len(counts):
                    counts[minute] += 1
            end(s)
        now = time.time()
        for s in [s for s, state in open_.items() if now - state[0] > patience]:
            end(s)
    for s in list(open_):
        end(s)
    with buckets.get_lock():
        for minute, count in enumerate(counts):
            buckets[minute] += count


def prober(port, sources, data, timeout, until, results):
    """Asks in turn, one request at a time, until the flood ends; notes each answer time
    in ms, "timeout" when nothing came within the timeout, or "dropped" when the
    connection ended without a page."""
    i = 0
    while time.time() < until:
        source = sources(i)
        i += 1
        begun = time.perf_counter()
        answer = ask(port, source, data, timeout)
        took = (time.perf_counter() - begun) * 1000
        if answer is None:
            results.append("timeout")
        elif answer.startswith(b"HTTP/1.1 200"):
            results.append(took)
        else:
            results.append("dropped")
        time.sleep(0.2)


def probe_summary(results):
    answered = sorted(t for t in results if not isinstance(t, str))
    text = (f"{statistics.median(answered):.2f} / {answered[-1]:.1f}" if answered else "-")
    text += f" ({len(answered)} of {len(results)} answered"
    for outcome in ("dropped", "timeout"):
        if results.count(outcome):
            text += f", {results.count(outcome)} {outcome}"
    return text + ")"


def flood(port, args):
    sources = [loopback(20, i) for i in range(args.flood_addresses)]
    signed_in, local = request(f"{USER}:{PASSWORD}"), request(None, "127.0.0.1")
    answer = ask(port, "127.0.0.3", signed_in, 5)
    if not answer or not answer.startswith(b"HTTP/1.1 200"):
        raise RuntimeError("127.0.0.3 could not sign in before the flood")
    minutes = max(1, int(-(-args.flood_seconds // 60)))
    buckets = multiprocessing.Array("q", minutes)
    start = time.time()
    until = start + args.flood_seconds
    workers = [multiprocessing.Process(target=flooder, args=(
        port, sources[w::args.flood_workers], args.flood_inflight, args.patience / 1000,
        start, until, buckets)) for w in range(args.flood_workers)]
    for w in workers:
        w.start()
    results = {"signed in before": [], "new address": [], "127.0.0.1": []}
    probes = [threading.Thread(target=prober, args=(port, pick, data, args.probe_timeout,
                                                    until, results[name]))
              for name, pick, data in (("signed in before", lambda i: "127.0.0.3", signed_in),
                                       ("new address", lambda i: loopback(30, i), signed_in),
                                       ("127.0.0.1", lambda i: "127.0.0.1", local))]
    for p in probes:
        p.start()
    for w in workers:
        w.join()
    for p in probes:
        p.join()
    print()
    print(f"Flood: {args.flood_addresses:,} addresses, {args.flood_workers} x "
          f"{args.flood_inflight} connections at once, each given up after {args.patience:g} ms, "
          f"{args.flood_seconds:g} s")
    print("| minute of the flood | wrong passwords answered |")
    print("|---|---|")
    for minute in range(minutes):
        length = min(60, args.flood_seconds - 60 * minute)
        note = "" if length == 60 else f" (in {length:g} s)"
        print(f"| {minute + 1} | {buckets[minute]:,}{note} |")
    print(f"| right password, one at a time (waiting at most {args.probe_timeout:g} s) "
          "| answer ms (median / most) |")
    print("|---|---|")
    for name, times in results.items():
        print(f"| {name} | {probe_summary(times)} |")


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
    parser.add_argument("--skip-guessers", action="store_true",
                        help="measure only the flood")
    parser.add_argument("--flood-addresses", type=int, default=10000)
    parser.add_argument("--flood-seconds", type=float, default=120,
                        help="0 measures no flood")
    parser.add_argument("--flood-workers", type=int, default=4)
    parser.add_argument("--flood-inflight", type=int, default=32)
    parser.add_argument("--probe-timeout", type=float, default=10,
                        help="s a right password waits for its answer")
    args = parser.parse_args()
    if not 0 < args.flood_addresses <= 250 * 256 or not 0 <= args.flood_seconds <= 600:
        parser.error("at most 64,000 flooding addresses and 600 s")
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
        for label, sources in () if args.skip_guessers else (("nobody", []),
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

        if rows:
            print("| guessing | user signed in from 127.0.0.3, ms (median / p99 / most) "
                  "| user at 127.0.0.1, ms (median / p99 / most) "
                  "| wrong passwords answered per s |")
            print("|---|---|---|---|")
            for label, remote, local, rate in rows:
                print(f"| {label} | {remote} | {local} | {rate:,.1f} |")
            print(f"Aim: the user's p99 <= {USER_AIM_MS} ms while guessers run.")
        if args.flood_seconds > 0:
            flood(web_port, args)
    finally:
        if vantolo:
            stop(vantolo)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
