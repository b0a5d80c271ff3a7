"""Debian's ser2net on 127.0.0.1 in front of one serial device, with a raw and a Telnet COM port
control accepter on ports that were free; started and ended (by its pid) by the test."""

import os
import shutil
import signal
import socket
import subprocess
import time

SER2NET = shutil.which("ser2net") or (
    "/usr/sbin/ser2net" if os.path.exists("/usr/sbin/ser2net") else None)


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
        self.folder = str(folder)
        self.config = os.path.join(self.folder, "ser2net.yaml")
        accepters = {"tcp": "tcp", "rfc2217": "telnet(rfc2217),tcp"}
        with open(self.config, "w", encoding="utf-8") as config:
            config.write("".join(
                f"connection: &{kind}\n  accepter: {accepters[kind]},127.0.0.1,{port}\n"
                f"  connector: serialdev,{device},115200n81,local\n"
                "  options:\n    kickolduser: true\n    chardelay: false\n"
                for kind, port in self.ports.items()))
        self.process = None

    def name(self, kind):
        return f"{kind}://127.0.0.1:{self.ports[kind]}"

    def start(self):
        # -u: no UUCP lock of its own, which an ordinary user cannot write in /run/lock.
        self.process = subprocess.Popen(
            [SER2NET, "-n", "-d", "-u", "-P", os.path.join(self.folder, "ser2net.pid"),
             "-c", self.config],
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
