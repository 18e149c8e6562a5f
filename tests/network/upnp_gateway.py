#!/usr/bin/env python3
"""Runs the port-mapping client test against a real UPnP gateway.

Two network namespaces of this run's own: a gateway running miniupnpd (LAN side
192.168.77.1, a public-looking WAN address that exists only inside it) and a
LAN client (192.168.77.2) in which the test executable searches for the
gateway by SSDP. Everything is removed again on every path: processes,
namespaces and with them their interfaces and nftables rules.

Usage: upnp_gateway.py <test executable>
Exit code 77 (skipped) where namespaces cannot be made (not root, tools missing).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
GATEWAY_LAN = "192.168.77.1"
CLIENT_LAN = "192.168.77.2"
WAN_ADDRESS = "45.67.89.10"  # miniupnpd refuses a private or reserved external address

NFT_RULES = """
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
"""


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def remove_namespace(ns):
    # Anything still running inside was started by the run that made it.
    pids = subprocess.run(["ip", "netns", "pids", ns], capture_output=True,
                          text=True).stdout.split()
    for pid in pids:
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (ProcessLookupError, ValueError):
            pass
    subprocess.run(["ip", "netns", "del", ns], capture_output=True)


def remove_stale_namespaces():
    """Namespaces of earlier runs that were killed before they could clean up."""
    listing = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    for name in re.findall(r"^(vt(?:gw|lan)(\d+))\b", listing, re.MULTILINE):
        ns, pid = name
        if not os.path.exists(f"/proc/{pid}"):
            remove_namespace(ns)


def stop(signum, _frame):
    raise SystemExit(128 + signum)


def skip(message):
    print(f"SKIP: {message}")
    sys.exit(SKIP)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    test = sys.argv[1]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "nft", "miniupnpd"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            skip(f"{tool} is not installed")
    miniupnpd = shutil.which("miniupnpd") or "/usr/sbin/miniupnpd"

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    remove_stale_namespaces()
    suffix = f"{os.getpid()}"
    gw, lan = f"vtgw{suffix}", f"vtlan{suffix}"
    made = []
    daemon = None
    work = tempfile.mkdtemp(prefix="vantolo-upnp-")
    try:
        for ns in (gw, lan):
            try:
                run("ip", "netns", "add", ns)
            except subprocess.CalledProcessError as e:
                skip(f"cannot create a network namespace: {e.stderr.strip()}")
            made.append(ns)

        # The veth pair and the WAN pair are created inside the namespaces, so
        # no interface ever appears on the host.
        run("ip", "-n", gw, "link", "add", "gwlan", "type", "veth", "peer", "name", "lan0",
            "netns", lan)
        run("ip", "-n", gw, "link", "add", "wan0", "type", "veth", "peer", "name", "wanpeer")
        run("ip", "-n", gw, "addr", "add", f"{GATEWAY_LAN}/24", "dev", "gwlan")
        run("ip", "-n", gw, "addr", "add", f"{WAN_ADDRESS}/24", "dev", "wan0")
        for link in ("lo", "gwlan", "wan0", "wanpeer"):
            run("ip", "-n", gw, "link", "set", link, "up")
        run("ip", "-n", lan, "addr", "add", f"{CLIENT_LAN}/24", "dev", "lan0")
        for link in ("lo", "lan0"):
            run("ip", "-n", lan, "link", "set", link, "up")
        run("ip", "-n", lan, "route", "add", "default", "via", GATEWAY_LAN)
        # SSDP's multicast needs a route on each side of the veth.
        run("ip", "-n", lan, "route", "add", "239.0.0.0/8", "dev", "lan0")
        run("ip", "-n", gw, "route", "add", "239.0.0.0/8", "dev", "gwlan")
        # The chains miniupnpd fills in (Debian's nft_init.sh does not work as shipped).
        run("ip", "netns", "exec", gw, "nft", "-f", "-", input=NFT_RULES)

        conf = os.path.join(work, "miniupnpd.conf")
        with open(conf, "w") as f:
            f.write(f"""ext_ifname=wan0
ext_ip={WAN_ADDRESS}
listening_ip=gwlan
http_port=0
enable_natpmp=no
enable_upnp=yes
secure_mode=no
system_uptime=yes
uuid=3d5e1a70-0000-4000-8000-0000000{suffix[-5:].zfill(5)}
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
""")
        log_path = os.path.join(work, "miniupnpd.log")
        log = open(log_path, "w")
        daemon = subprocess.Popen(
            ["ip", "netns", "exec", gw, miniupnpd, "-f", conf, "-d", "-4",
             "-P", os.path.join(work, "miniupnpd.pid")],
            stdout=log, stderr=subprocess.STDOUT)
        port = None
        deadline = time.monotonic() + 10
        while port is None and time.monotonic() < deadline:
            if daemon.poll() is not None:
                break
            with open(log_path) as f:
                m = re.search(r"HTTP listening on port (\d+)", f.read())
            port = m.group(1) if m else None
            time.sleep(0.1)
        if port is None:
            with open(log_path) as f:
                print(f.read())
            print("FAIL: miniupnpd did not start")
            return 1

        env = dict(os.environ, VANTOLO_TEST_NETNS="1", QT_QPA_PLATFORM="offscreen",
                   VANTOLO_TEST_GATEWAY_URL=f"http://{GATEWAY_LAN}:{port}/rootDesc.xml")
        env.pop("VANTOLO_UPNP_GATEWAY_URL", None)
        first = subprocess.run(["ip", "netns", "exec", lan, test], env=env, timeout=200)

        daemon.terminate()
        daemon.wait(timeout=10)
        daemon = None
        env["VANTOLO_TEST_NO_GATEWAY"] = "1"
        second = subprocess.run(["ip", "netns", "exec", lan, test], env=env, timeout=60)
        if first.returncode or second.returncode:
            with open(log_path) as f:
                print(f.read())
        return first.returncode or second.returncode
    finally:
        if daemon is not None:
            daemon.terminate()
            try:
                daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        for ns in made:
            remove_namespace(ns)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
