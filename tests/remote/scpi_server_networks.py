"""The SCPI server listening beyond loopback, reached from another network namespace over a veth
pair: a client of an allowed network gets in, one of another network is refused and logged, and
this machine's own client is let in. Everything stays on this machine: the pair's far end lives
in a namespace the test makes and removes. Needs root and iproute2; skipped without them."""

import ipaddress
import json
import os
import shutil
import subprocess
import sys
import unittest

from scpi_socket import ask, connect
from wattline_run import check, main, serve

# The server listens in one of the networks kept for documentation, whose clients are refused, and
# lets in those of a 10.x network: of each kind the first this machine has no address or route in
# (a machine, a container among them, may well use one of them).
LISTEN_NETWORKS = [ipaddress.ip_network(n)
                   for n in ("192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24")]
ALLOWED_NETWORKS = [ipaddress.ip_network(f"10.{n}.77.0/24") for n in (231, 232, 233, 234)]

# Run inside the namespace: connects from `source` to `host`:`port`, asks *IDN? and reports what
# came back (an answer, or the connection's end) as JSON.
CLIENT = r"""
import json, socket, sys
source, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
s = socket.socket()
s.settimeout(10)
s.bind((source, 0))
s.connect((host, port))
try:
    s.sendall(b"*IDN?\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = s.recv(4096)
        if not chunk:
            break
        answer += chunk
    print(json.dumps({"port": s.getsockname()[1], "answer": answer.decode()}))
except (ConnectionResetError, BrokenPipeError):
    print(json.dumps({"port": s.getsockname()[1], "answer": ""}))
"""


def ip(*arguments):
    return subprocess.run(["ip", *arguments], capture_output=True, text=True, timeout=30)


def networks_in_use():
    """Every IPv4 network this machine has an address or a route in, the default route aside."""
    used = []
    for listing in (ip("-4", "-o", "addr", "show"), ip("-4", "route", "show", "table", "all")):
        for word in listing.stdout.split():
            try:
                network = ipaddress.ip_network(word, strict=False)
            except ValueError:
                continue
            if network.prefixlen > 0:
                used.append(network)
    return used


def first_free(candidates, used):
    for network in candidates:
        if not any(network.overlaps(u) for u in used):
            return network
    raise unittest.SkipTest(f"{', '.join(map(str, candidates))} are all in use on this machine")


class Namespace:
    """A network namespace joined to this machine by a veth pair: this machine's end has the
    first host address of each network, the namespace's end the second."""

    def __init__(self, networks):
        self.name = f"wattline-e2e-{os.getpid()}"
        self.near = f"wl{os.getpid() % 100000}h"
        self.far = f"wl{os.getpid() % 100000}n"
        self.networks = networks
        self.made = False

    def host(self, network, index):
        return str(network.network_address + index)

    def make(self):
        made = ip("netns", "add", self.name)
        if made.returncode != 0:
            raise unittest.SkipTest(f"cannot make a network namespace: {made.stderr.strip()}")
        self.made = True
        steps = [
            ["link", "add", self.near, "type", "veth", "peer", "name", self.far],
            ["link", "set", self.far, "netns", self.name],
            ["-n", self.name, "link", "set", "lo", "up"],
        ]
        for network in self.networks:
            steps.append(["addr", "add", f"{self.host(network, 1)}/{network.prefixlen}",
                          "dev", self.near])
            steps.append(["-n", self.name, "addr", "add",
                          f"{self.host(network, 2)}/{network.prefixlen}", "dev", self.far])
        steps += [["link", "set", self.near, "up"], ["-n", self.name, "link", "set", self.far, "up"]]
        for step in steps:
            done = ip(*step)
            if done.returncode != 0:
                raise unittest.SkipTest(f"ip {' '.join(step)}: {done.stderr.strip()}")

    def ask_identity(self, source, host, port):
        """The far end's client, from `source`: {"port": its port, "answer": what came back}."""
        done = subprocess.run(
            ["ip", "netns", "exec", self.name, sys.executable, "-c", CLIENT, source, host,
             str(port)], capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"client from {source} failed: {done.stderr}")
        return json.loads(done.stdout)

    def remove(self):
        # Removing the namespace removes the pair with it; the near end is removed on its own in
        # case the far end never got there.
        if self.made:
            ip("netns", "del", self.name)
        if ip("link", "show", self.near).returncode == 0:
            ip("link", "del", self.near)


def allowed_network_in_another_refused(program):
    if os.geteuid() != 0:
        raise unittest.SkipTest("making a network namespace needs root")
    if shutil.which("ip") is None:
        raise unittest.SkipTest("iproute2's ip is not installed")
    used = networks_in_use()
    listened = first_free(LISTEN_NETWORKS, used)
    allowed = first_free(ALLOWED_NETWORKS, used)
    namespace = Namespace([listened, allowed])
    try:
        namespace.make()
        address = namespace.host(listened, 1)
        run, port = serve(program, "--listen", address, "--allow", str(allowed), address=address)
        try:
            run.wait_for_line(rf"let in from {allowed} and from this machine$")
            run.wait_for_line(r"warning: no token is asked for")

            member = namespace.ask_identity(namespace.host(allowed, 2), address, port)
            check(member["answer"].startswith("Wattline,"), f"allowed client got {member}")
            run.wait_for_line(
                rf"client {namespace.host(allowed, 2)}:{member['port']} connected$")

            stranger = namespace.host(listened, 2)
            refused = namespace.ask_identity(stranger, address, port)
            check(refused["answer"] == "", f"a client of {listened} got {refused}")
            run.wait_for_line(
                rf"refused a connection from {stranger} - not in the allowed networks$")

            # This machine's own client, reaching the address from itself.
            with connect(port, host=address) as own:
                check(ask(own, "*IDN?").startswith("Wattline,"), "this machine's client refused")
        finally:
            run.close()
    finally:
        namespace.remove()
    check(ip("netns", "list").stdout.find(namespace.name) < 0, "the namespace was left behind")


main([allowed_network_in_another_refused])
