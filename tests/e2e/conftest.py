"""Fixtures of the end-to-end suite: one X server per test file, and per scenario a fresh
simulator, a settings directory and the program, all stopped by pid at the end."""

import os
import shutil
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from desktop import Desktop, XServer  # noqa: E402
from session import Kestrova, Simulator  # noqa: E402


@pytest.fixture(scope="module")
def desktop():
    server = XServer()
    try:
        yield Desktop(server.display)
    finally:
        server.stop()


class Session:
    """One scenario's simulator and program; start() opens the program."""

    def __init__(self, desktop, directory):
        self.desktop = desktop
        self.directory = directory
        self.sim = None
        self.app = None

    def start_sim(self, controllers=("1:102",), extra=()):
        self.sim = Simulator(self.directory, controllers, extra)
        return self.sim

    def start(self, settings=None, controllers=("1:102",)):
        if self.sim is None:
            self.start_sim(controllers)
        self.app = Kestrova(self.desktop, self.directory, self.sim, settings)
        return self.app

    def path(self, name):
        return os.path.join(self.directory, name)

    def stop(self):
        if self.app is not None:
            self.app.stop()
        if self.sim is not None:
            self.sim.stop()


@pytest.fixture
def session(desktop, request):
    directory = tempfile.mkdtemp(prefix="kestrova-e2e-")
    current = Session(desktop, directory)
    try:
        yield current
    finally:
        current.stop()
        failed = getattr(request.node, "failed", False)
        if failed and os.environ.get("KESTROVA_E2E_KEEP"):
            print(f"kept {directory}")
        else:
            shutil.rmtree(directory, ignore_errors=True)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        item.failed = True
        log = None
        session = item.funcargs.get("session")
        if session is not None and os.environ.get("KESTROVA_E2E_KEEP"):
            subprocess.run(["import", "-window", "root", session.path("failure.png")],
                           env=session.desktop.env, check=False, timeout=30)
        if session is not None and session.app is not None:
            log = session.app.log_path
        if log and os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as file:
                text = file.read()[-3000:]
            report.sections.append(("kestrova output", text))
