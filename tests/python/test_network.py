# Controllers behind a serial server: Debian's ser2net on loopback in front of the simulator,
# reached by kestrova.connect("tcp://...") and ("rfc2217://...").
import os
import shutil
import signal
import socket
import subprocess
import time

import pytest

import kestrova

SER2NET = shutil.which("ser2net") or (
    "/usr/sbin/ser2net" if os.path.exists("/usr/sbin/ser2net") else None)
pytestmark = pytest.mark.skipif(SER2NET is None, reason="ser2net is not installed")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return any(line.split()[1] == wanted and line.split()[3] == "0A"
                   for line in table.readlines()[1:])


class Ser2net:
    """ser2net with a raw and a Telnet COM port control accepter, ended by its pid."""

    def __init__(self, device, folder):
        self.ports = {"tcp": free_port(), "rfc2217": free_port()}
        self.config = folder / "ser2net.yaml"
        self.folder = folder
        accepters = {"tcp": "tcp", "rfc2217": "telnet(rfc2217),tcp"}
        self.config.write_text("".join(
            f"connection: &{kind}\n  accepter: {accepters[kind]},127.0.0.1,{port}\n"
            f"  connector: serialdev,{device},115200n81,local\n"
            "  options:\n    kickolduser: true\n    chardelay: false\n"
            for kind, port in self.ports.items()))
        self.process = None

    def name(self, kind):
        return f"{kind}://127.0.0.1:{self.ports[kind]}"

    def start(self):
        self.process = subprocess.Popen(
            [SER2NET, "-n", "-d", "-u", "-P", str(self.folder / "ser2net.pid"),
             "-c", str(self.config)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not all(listening(port) for port in self.ports.values()):
            assert self.process.poll() is None, "ser2net ended"
            assert time.monotonic() < deadline, "ser2net did not listen"
            time.sleep(0.005)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=5)


@pytest.fixture
def server(tmp_path):
    with kestrova.Simulator(controllers=[(1, 102)]) as port:
        ser2net = Ser2net(port, tmp_path)
        ser2net.start()
        try:
            yield ser2net
        finally:
            ser2net.stop()


@pytest.mark.parametrize("kind", ["tcp", "rfc2217"])
def test_a_session_survives_a_server_restart(server, kind):
    with kestrova.connect(server.name(kind), timeout_ms=200) as controller:
        assert controller.info().product_id == 102
        assert controller.set("_user_value", 6, 0xFFFFFFFF) == -1
        server.stop()
        with pytest.raises(kestrova.PortError):
            controller.get("_user_value", 6)
        server.start()
        # The next exchange connects again by itself.
        assert controller.get("_user_value", 6) == -1


def test_a_refused_connection_raises_port_error_with_the_reason(server):
    name = server.name("rfc2217")
    server.stop()
    with pytest.raises(kestrova.PortError, match="connection refused"):
        kestrova.connect(name)


@pytest.mark.parametrize("kind", ["tcp", "rfc2217"])
def test_scan_gives_the_network_port_to_connect_to(server, settings_home, kind):
    found = kestrova.scan([server.name(kind)], ids=range(1, 3))
    assert [(f.port, f.id, f.product_id) for f in found] == [(server.name(kind), 1, 102)]
    with kestrova.connect(found[0].port, timeout_ms=200) as controller:
        assert controller.get("_pid") == 102
