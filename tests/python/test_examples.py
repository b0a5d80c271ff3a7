# The examples in examples/python run against the virtual controller as a user runs them.
import csv
import os
import subprocess
import sys

import kestrova
from conftest import SOURCE_DIR

EXAMPLES = os.path.join(SOURCE_DIR, "examples", "python")


def run_example(name, *arguments):
    # A time-out that other tests running beside this one cannot exhaust.
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), "--timeout", "500",
                           *arguments],
                          capture_output=True, text=True, timeout=60)


def test_rig_ramps_the_motor_and_writes_the_csv(sim_port, tmp_path):
    table = tmp_path / "ramp.csv"
    run = run_example("velocity_ramp_rig.py", "--port", sim_port, "--csv", str(table),
                      "--top", "600", "--seconds", "1.5")
    assert run.returncode == 0, run.stderr
    assert "PASS" in run.stdout
    rows = list(csv.DictReader(table.open()))
    assert len(rows) > 10
    assert set(rows[0]) == {"time_s", "command_rpm", "velocity_rpm", "error_rpm"}
    assert max(float(r["velocity_rpm"]) for r in rows) > 300


def test_rig_fails_when_the_band_is_too_narrow(sim_port, tmp_path):
    run = run_example("velocity_ramp_rig.py", "--port", sim_port, "--csv",
                      str(tmp_path / "r.csv"), "--top", "600", "--seconds", "1", "--band", "0")
    assert run.returncode == 1
    assert "FAIL" in run.stdout


def test_config_check_passes_then_names_the_changed_value(sim_port, tmp_path):
    golden = tmp_path / "golden.cfg"
    with kestrova.connect(sim_port) as controller:
        controller.config_save(golden)
    run = run_example("config_check.py", "--port", sim_port, str(golden))
    assert run.returncode == 0, run.stdout + run.stderr
    with kestrova.connect(sim_port) as controller:
        controller.set("_user_value", 2, 42)
    run = run_example("config_check.py", "--port", sim_port, str(golden))
    assert run.returncode == 1
    assert "56,2  _user_value  0  42" in run.stdout
