#!/usr/bin/env python3
"""Benchmark of Vantolo's web server on loopback, beside well-known servers.

Measures requests per second for a small page answer with 1 and 50 concurrent
clients (ApacheBench, one request per connection) and the download throughput
of a 200 MB file (curl), for Vantolo, nginx (when installed) and
`python3 -m http.server`, and prints each reference's figure as a ratio.

Needs: ab (apache2-utils) and curl; nginx is optional. Not a test; CI does not run it.
Usage: bench/web_bench.py [--build build] [--requests 5000] [--size-mb 200]
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = b"<html>\r\n<body>Vantolo</body>\r\n</html>\r\n"  # what the driver's pages answer


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def ab(url, requests, concurrency):
    run = subprocess.run(["ab", "-q", "-r", "-n", str(requests), "-c", str(concurrency), url],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f"  ab failed at {url} with c={concurrency}: {run.stderr.strip()}", file=sys.stderr)
        return float("nan")
    out = run.stdout
    failed = int(re.search(r"Failed requests:\s+(\d+)", out).group(1))
    rps = float(re.search(r"Requests per second:\s+([\d.]+)", out).group(1))
    if failed:
        print(f"  note: {failed} failed requests at {url}", file=sys.stderr)
    return rps


def download(url, expected):
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{speed_download}", url],
                         capture_output=True, text=True, check=True).stdout.split()
    if int(out[0]) != expected:
        raise RuntimeError(f"{url}: {out[0]} bytes instead of {expected}")
    return float(out[1]) / 1e6  # MB/s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--requests", type=int, default=5000)
    parser.add_argument("--size-mb", type=int, default=200)
    args = parser.parse_args()
    for tool in ("ab", "curl"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (apt-get install apache2-utils curl)")

    subprocess.run(["cmake", "--build", args.build, "--target", "web_bench_server"], check=True,
                   stdout=subprocess.DEVNULL)
    driver = os.path.join(args.build, "bench", "web_bench_server")

    work = tempfile.mkdtemp(prefix="vantolo-bench-")
    procs = []
    try:
        program, rec = os.path.join(work, "program"), os.path.join(work, "rec")
        os.makedirs(program)
        os.makedirs(rec)
        size = args.size_mb * 1024 * 1024
        with open(os.path.join(rec, "big.wma"), "wb") as f:
            block = os.urandom(1024 * 1024)
            for _ in range(args.size_mb):
                f.write(block)
        with open(os.path.join(rec, "page.asp"), "wb") as f:
            f.write(PAGE)

        servers = []
        vantolo = subprocess.Popen([driver, program, rec], stdout=subprocess.PIPE, text=True)
        procs.append(vantolo)
        port = int(vantolo.stdout.readline())
        servers.append(("Vantolo", f"http://127.0.0.1:{port}/default.asp",
                        f"http://127.0.0.1:{port}/Files/big.wma"))

        if shutil.which("nginx"):
            port = free_port()
            conf = os.path.join(work, "nginx.conf")
            with open(conf, "w") as f:
                f.write(f"""daemon off; worker_processes 1; pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{ access_log off; default_type text/html;
  client_body_temp_path {work}; proxy_temp_path {work}; fastcgi_temp_path {work};
  uwsgi_temp_path {work}; scgi_temp_path {work};
  server {{ listen 127.0.0.1:{port}; root {rec}; keepalive_timeout 0; }} }}
""")
            procs.append(subprocess.Popen(["nginx", "-c", conf, "-p", work], stderr=subprocess.DEVNULL))
            wait_port(port)
            servers.append(("nginx (1 worker)", f"http://127.0.0.1:{port}/page.asp",
                            f"http://127.0.0.1:{port}/big.wma"))

        port = free_port()
        procs.append(subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                                       "--directory", rec], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_port(port)
        servers.append(("python3 http.server", f"http://127.0.0.1:{port}/page.asp",
                        f"http://127.0.0.1:{port}/big.wma"))

        results = {}
        for name, page, big in servers:
            ab(page, 200, 1)  # warm up
            results[name] = (ab(page, args.requests, 1), ab(page, args.requests, 50), download(big, size))

        base = results["Vantolo"]
        print(f"{'server':22} {'page req/s c=1':>15} {'page req/s c=50':>16} {args.size_mb} MB download MB/s")
        for name, (r1, r50, mbps) in results.items():
            print(f"{name:22} {r1:15.0f} {r50:16.0f} {mbps:12.1f}")
        for name, (r1, r50, mbps) in results.items():
            if name != "Vantolo":
                print(f"Vantolo / {name}: c=1 {base[0] / r1:.2f}, c=50 {base[1] / r50:.2f}, "
                      f"download {base[2] / mbps:.2f}")
    finally:
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
