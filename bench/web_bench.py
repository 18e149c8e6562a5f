#!/usr/bin/env python3
"""Benchmark of Vantolo's web server and stream on loopback, beside nginx.

Starts the real program from a temporary program folder (fake radio, generated
audio, recorded files and one large one, 1,000 weekly reservations) and measures,
one client at a time:
- requests per second of the real pages /preset.asp, /default.asp, /filelist.asp
  with 50, 500 and 5,000 files and /reserves.asp with 1,000 lines, and of nginx
  serving the very same bytes (ApacheBench, one request per connection);
- the time from exec to the web port listening, and the memory (RSS) of the idle
  program a second later, beside nginx;
- the throughput of a large download, Vantolo against nginx with sendfile (curl);
- a new listener's time from connect to the first whole data packet after the
  stream header (the aim is below 50 ms).
Each server runs pinned to one core when taskset is there; runs alternate between
the two servers. Prints a table with the median ratios and the aims.

Needs: ab (apache2-utils), curl, nginx. Not a test; CI does not run it.
Usage: bench/web_bench.py [--build build] [--requests 3000] [--size-mb 200] [--runs 5]
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = ["/preset.asp", "/default.asp", "/filelist.asp", "/reserves.asp"]
LIST_SIZES = [50, 500, 5000]
PAGE_AIM = 0.5
SMALL_PAGE_AIM = 0.6
STARTUP_AIM_MS = 100
MEMORY_AIM_MB = 50
DOWNLOAD_AIM = 0.3
LISTENER_AIM_MS = 50


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def pinned(cpu, argv):
    return (["taskset", "-c", str(cpu)] if cpu is not None else []) + argv


def ab(url, requests, cpu):
    run = subprocess.run(pinned(cpu, ["ab", "-q", "-r", "-n", str(requests), "-c", "1", url]),
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f"  ab failed at {url}: {run.stderr.strip()}", file=sys.stderr)
        return float("nan")
    failed = int(re.search(r"Failed requests:\s+(\d+)", run.stdout).group(1))
    if failed:
        print(f"  note: {failed} failed requests at {url}", file=sys.stderr)
    return float(re.search(r"Requests per second:\s+([\d.]+)", run.stdout).group(1))


def fetch(url):
    return subprocess.run(["curl", "-sf", url], capture_output=True, check=True).stdout


def download(url, expected, cpu):
    out = subprocess.run(pinned(cpu, ["curl", "-s", "-o", "/dev/null", "-w",
                                      "%{size_download} %{speed_download}", url]),
                         capture_output=True, text=True, check=True).stdout.split()
    if int(out[0]) != expected:
        raise RuntimeError(f"{url}: {out[0]} bytes instead of {expected}")
    return float(out[1]) / 1e6  # MB/s


def first_packet_ms(port):
    """Connect, ask for the stream, and return the ms until the first whole data packet."""
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
        data = b""
        needed = None
        while needed is None or len(data) < needed:
            chunk = s.recv(65536)
            if not chunk:
                raise RuntimeError("stream closed early")
            data += chunk
            if needed is None:
                head = data.find(b"\r\n\r\n")
                if head >= 0 and len(data) >= head + 4 + 30:
                    asf = head + 4
                    header_size = struct.unpack_from("<Q", data, asf + 16)[0]
                    # The File Properties object holds the packet size; the Data
                    # object's own header (50 bytes) follows the header object.
                    if len(data) < asf + header_size:
                        continue
                    props = data.find(bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365"), asf)
                    packet = struct.unpack_from("<I", data, props + 92)[0]
                    needed = asf + header_size + 50 + packet
    return (time.perf_counter() - start) * 1000


def rss_mb(pids):
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/status") as f:
            total += int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
    return total / 1024


def listening_ms(argv, port, env, cpu):
    """Exec the server and return (ms until its port accepts, process)."""
    start = time.perf_counter()
    proc = subprocess.Popen(pinned(cpu, argv), env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return (time.perf_counter() - start) * 1000, proc
        except OSError:
            if proc.poll() is not None or time.perf_counter() - start > 20:
                raise RuntimeError(f"{argv[0]} did not listen on {port}")
            time.sleep(0.0005)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def write_settings(path, lines):
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp932"))


def program_folder(source, work):
    """A program folder in work with the built program of source and its profiles, and a
    fake radio; returns the folder and the environment to start the program in."""
    program = os.path.join(work, "program")
    hid = os.path.join(work, "hid", "radio")
    for d in (program, hid):
        os.makedirs(d)
    for name in os.listdir(source):
        if name in ("vantolo", "defaults.ini") or name.endswith(".prx"):
            shutil.copy2(os.path.join(source, name), program)
    with open(os.path.join(hid, "id"), "w") as f:
        f.write("077d:627a\n")
    with open(os.path.join(hid, "report_descriptor"), "wb") as f:
        f.write(bytes.fromhex("0600ff0901a101750895070901" + "9102c0"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VANTOLO_TEST_AUDIO="1",
               VANTOLO_HID_ROOT=os.path.join(work, "hid"), VANTOLO_HEADLESS_MESSAGES="1",
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    return program, env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--requests", type=int, default=3000)
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--listeners", type=int, default=20)
    parser.add_argument("--hold", action="store_true",
                        help="set up, print both servers' addresses and wait (for profiling)")
    args = parser.parse_args()
    for tool in ("ab", "curl", "nginx"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (apt-get install apache2-utils curl nginx)")
    cpus = sorted(os.sched_getaffinity(0))
    server_cpu, client_cpu = (cpus[-1], cpus[-2]) if shutil.which("taskset") and len(cpus) > 1 \
        else (None, None)

    subprocess.run(["cmake", "--build", args.build, "--target", "vantolo"], check=True,
                   stdout=subprocess.DEVNULL)
    source = os.path.join(args.build, "program")

    work = tempfile.mkdtemp(prefix="vantolo-bench-")
    procs = []
    try:
        program, env = program_folder(source, work)
        rec, www = (os.path.join(work, d) for d in ("rec", "www"))
        for d in (rec, www):
            os.makedirs(d)

        # Recordings with titles in folders of 50, 500 and 5,000 files, and one
        # large file for the download.
        recorded = []
        folders = {}
        for count in LIST_SIZES:
            folder = rec if count == LIST_SIZES[0] else os.path.join(work, f"rec{count}")
            os.makedirs(folder, exist_ok=True)
            folders[count] = folder
            for i in range(count):
                name = f"2026-12-{1 + i % 28:02d}_{i:05d}__FM{1 + i % 8}.wma"
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(os.urandom(64 * 1024 + i) if count == LIST_SIZES[0] else b"x")
                if count == LIST_SIZES[-1] or count == LIST_SIZES[0]:
                    recorded += [f"[{name}]", "Start=2026/12/01 10:00", "End=2026/12/01 11:00",
                                 f"Station=FM{1 + i % 8}", f"Title=番組 {i} の録音"]
        write_settings(os.path.join(program, "recorded.ini"), recorded)
        # 1,000 weekly reservations, none of them due while the benchmark runs.
        late = time.localtime(time.time() + 12 * 3600)
        with open(os.path.join(program, "reserve_week.dat"), "wb") as f:
            for i in range(1000):
                f.write((f'"月水金","{late.tm_hour:02d}:{i % 60:02d}","{late.tm_hour:02d}:59",'
                         f'"FM{1 + i % 8}","週の番組 {i}"\r\n').encode("cp932"))
        size = args.size_mb * 1024 * 1024
        block = os.urandom(1024 * 1024)
        for target in (os.path.join(rec, "big.wma"), os.path.join(www, "big.wma")):
            with open(target, "wb") as f:
                for _ in range(args.size_mb):
                    f.write(block)

        web_port, stream_port = free_port(), free_port()
        settings = ["[Setup]", "Initialize=1", "[Profiles]", "Copy=1", "CopyMP3=1",
                    "[Device]", "Version=2", "Audio=Test_Tone",
                    "[WebServer]", f"Port={web_port}", "[Streaming]", f"Port={stream_port}",
                    "[Auth]", "User=radio", "Pass=bench", "[Files]", f"Location={rec}"]
        settings += [f"[Station-{i}]\r\nName=局 {i}" for i in range(1, 17)]
        write_settings(os.path.join(program, "setting.ini"), settings)

        vantolo = subprocess.Popen(pinned(server_cpu, [os.path.join(program, "vantolo")]), env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(vantolo)
        wait_port(web_port)
        base = f"http://127.0.0.1:{web_port}"
        fetch(base + "/default.asp?F1=FM1")  # tunes and starts the stream
        for page in PAGES:
            with open(os.path.join(www, page.lstrip("/")), "wb") as f:
                f.write(fetch(base + page))
        setting_ini = os.path.join(program, "setting.ini")

        def list_folder(folder):
            # A hand edit of the settings file, as a user would make it.
            with open(setting_ini, "rb") as f:
                text = f.read()
            text = re.sub(rb"Location=[^\r\n]*", b"Location=" + folder.encode(), text)
            with open(setting_ini, "wb") as f:
                f.write(text)

        for count in LIST_SIZES[1:]:
            list_folder(folders[count])
            with open(os.path.join(www, f"filelist{count}.asp"), "wb") as f:
                f.write(fetch(base + "/filelist.asp"))
        list_folder(rec)

        nginx_port = free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off; worker_processes 1; pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{ access_log off; default_type text/html; sendfile on;
  client_body_temp_path {work}; proxy_temp_path {work}; fastcgi_temp_path {work};
  uwsgi_temp_path {work}; scgi_temp_path {work};
  server {{ listen 127.0.0.1:{nginx_port}; root {www}; keepalive_timeout 0; }} }}
""")
        procs.append(subprocess.Popen(pinned(server_cpu, ["nginx", "-c", conf, "-p", work]),
                                      stderr=subprocess.DEVNULL))
        wait_port(nginx_port)
        nginx = f"http://127.0.0.1:{nginx_port}"

        if args.hold:
            print(f"Vantolo {base} (pid {vantolo.pid}), nginx {nginx}, stream port {stream_port}",
                  flush=True)
            signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT, signal.SIGTERM])
            signal.sigwait([signal.SIGINT, signal.SIGTERM])
            return

        # Listeners first: the encoder stops by itself after half a minute without any.
        fetch(base + "/default.asp?F1=FM1")
        wait_port(stream_port)
        time.sleep(1.5)  # a few packets published
        times = []
        for _ in range(args.listeners):
            times.append(first_packet_ms(stream_port))
            time.sleep(0.17)  # listeners arrive at any point of the packet interval
        listener = f"{statistics.median(times):.0f} ms median, {max(times):.0f} max"

        rows = []

        def side_by_side(name, ours, theirs, aim):
            # Runs alternate between the two servers, so that both meet the same
            # load of the machine; the ratio is the median of the runs' ratios.
            pairs = [(ours(), theirs()) for _ in range(args.runs)]
            rows.append((name, statistics.median(a for a, _ in pairs),
                         statistics.median(b for _, b in pairs),
                         statistics.median(a / b for a, b in pairs), aim))

        def pages(label, ours, theirs, requests, aim):
            ab(ours, 50, client_cpu)  # warm up both
            ab(theirs, 50, client_cpu)
            side_by_side(label, lambda: ab(ours, requests, client_cpu),
                         lambda: ab(theirs, requests, client_cpu), aim)

        for page in ["/preset.asp", "/default.asp"]:
            pages(f"`{page}`, req/s, 1 client", base + page, nginx + page, args.requests,
                  f">= {SMALL_PAGE_AIM}")
        per_request = {}
        for count in LIST_SIZES:
            list_folder(folders[count])
            theirs = nginx + ("/filelist.asp" if count == LIST_SIZES[0]
                              else f"/filelist{count}.asp")
            requests = max(100, args.requests * LIST_SIZES[0] // count)
            pages(f"`/filelist.asp`, {count:,} files, req/s, 1 client", base + "/filelist.asp",
                  theirs, requests, f">= {SMALL_PAGE_AIM if count == LIST_SIZES[0] else PAGE_AIM}")
            per_request[count] = 1 / rows[-1][1]
        list_folder(rec)
        pages("`/reserves.asp`, 1,000 weekly lines, req/s, 1 client", base + "/reserves.asp",
              nginx + "/reserves.asp", max(200, args.requests // 5), f">= {PAGE_AIM}")
        side_by_side(f"{args.size_mb} MB download, MB/s",
                     lambda: download(base + "/Files/big.wma", size, client_cpu),
                     lambda: download(nginx + "/big.wma", size, client_cpu), f">= {DOWNLOAD_AIM}")

        # Start-up: a fresh program on a port of its own (the first one ended, since
        # a second copy is refused), beside nginx's start.
        stop(vantolo)
        procs.remove(vantolo)
        starts, memory = [], []
        for _ in range(args.runs):
            port = free_port()
            list_folder(rec)
            with open(setting_ini, "rb") as f:
                text = f.read()
            with open(setting_ini, "wb") as f:
                f.write(re.sub(rb"(\[WebServer\]\r\nPort=)\d+", rb"\g<1>" + str(port).encode(),
                               text))
            ms, proc = listening_ms([os.path.join(program, "vantolo")], port, env, server_cpu)
            time.sleep(1)
            ours_mb = rss_mb([proc.pid])
            stop(proc)
            nport = free_port()
            nconf = os.path.join(work, "nginx-start.conf")
            with open(conf) as f:
                text = f.read().replace(f"127.0.0.1:{nginx_port}", f"127.0.0.1:{nport}")
            with open(nconf, "w") as f:
                f.write(text.replace(f"{work}/nginx.pid", f"{work}/nginx-start.pid"))
            nms, nproc = listening_ms(["nginx", "-c", nconf, "-p", work], nport, None, server_cpu)
            time.sleep(1)
            workers = subprocess.run(["pgrep", "-P", str(nproc.pid)], capture_output=True,
                                     text=True).stdout.split()
            theirs_mb = rss_mb([nproc.pid] + [int(w) for w in workers])
            stop(nproc)
            starts.append((ms, nms))
            memory.append((ours_mb, theirs_mb))

        print(f"| measure | Vantolo | nginx, same bytes | ratio | aim |")
        print(f"|---|---|---|---|---|")
        for name, a, b, ratio, aim in rows:
            print(f"| {name} | {a:,.0f} | {b:,.0f} | {ratio:.2f} | {aim} |")
        growth = per_request[LIST_SIZES[-1]] / per_request[LIST_SIZES[-2]]
        print(f"| `/filelist.asp`, time per request, {LIST_SIZES[-1]:,} files against "
              f"{LIST_SIZES[-2]:,} | {growth:.1f} times | - | - | <= 12 times |")
        print(f"| start-up, exec to web port listening, ms | "
              f"{statistics.median(a for a, _ in starts):.0f} | "
              f"{statistics.median(b for _, b in starts):.1f} | - | <= {STARTUP_AIM_MS} ms |")
        print(f"| idle memory (RSS), MB | {statistics.median(a for a, _ in memory):.0f} | "
              f"{statistics.median(b for _, b in memory):.0f} | - | <= {MEMORY_AIM_MB} MB |")
        print(f"| new listener: connect to first whole data packet (WMA 64) | {listener} | - | - "
              f"| < {LISTENER_AIM_MS} ms |")
    finally:
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
