# Shared fixtures: a virtual controller per test, a connected controller, the command line.
import os
import subprocess

import pytest

import kestrova

SOURCE_DIR = os.environ.get("KESTROVA_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture
def sim_port():
    with kestrova.Simulator(controllers=[(1, 102), (2, 111)]) as port:
        yield port


@pytest.fixture
def controller(sim_port):
    # A loaded build machine can hold an answer past the usual 30 ms.
    with kestrova.connect(sim_port, timeout_ms=200) as controller:
        yield controller


@pytest.fixture
def settings_home(tmp_path, monkeypatch):
    """An empty settings directory, so the machine's own settings do not steer a scan."""
    monkeypatch.setenv("KESTROVA_HOME", str(tmp_path))
    return tmp_path


def run_cli(*arguments, holding=None):
    """Runs kestrova-cli; `holding` is a Controller on the same port, closed meanwhile (a port
    is opened by one program at a time)."""
    if holding is not None:
        holding.close()
    try:
        return _run_cli(arguments)
    finally:
        if holding is not None:
            holding.open()


def _run_cli(arguments):
    program = os.environ.get("KESTROVA_CLI", "kestrova-cli")
    return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=60)
