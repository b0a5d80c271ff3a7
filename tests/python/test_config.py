# Configuration files: save, load, load with verification and diff, in Python and on the command
# line.
import pytest

import kestrova
from conftest import run_cli


def test_save_then_load_restores_the_values(controller, tmp_path):
    controller.set("_user_value", 4, 1234)
    path = tmp_path / "a.cfg"
    assert controller.config_save(path) > 100
    assert "I, 56, 4 = 1234" in path.read_text()
    controller.set("_user_value", 4, 0)
    result = controller.config_load(path)
    assert result.writes > 50 and result.mismatches == ()
    assert controller.get("_user_value", 4) == 1234


def test_diff_is_empty_until_the_controller_changes(controller, tmp_path, sim_port):
    path = tmp_path / "golden.cfg"
    controller.config_save(path)
    assert controller.config_diff(path) == []
    cli = run_cli("--port", sim_port, "config", "diff", str(path), holding=controller)
    assert cli.returncode == 0, cli.stderr

    controller.set("_user_value", 7, 99)
    controller.set("_max_velocity", 2, 1234.5)
    differences = controller.config_diff(path)
    assert sorted((d.index, d.sub_index, d.kind, d.file_value, d.controller_value)
                  for d in differences) == [(56, 7, "differs", "0", "99"),
                                            (153, 2, "differs", "3000", "1234.5")]
    cli = run_cli("--port", sim_port, "config", "diff", str(path), holding=controller)
    assert cli.returncode == 1
    assert sorted(cli.stdout.splitlines()) == sorted(str(d) for d in differences)
    assert "56,7  _user_value  0  99" in cli.stdout.splitlines()


def test_load_with_verify_reports_limited_and_refused_values(controller, tmp_path, sim_port):
    path = tmp_path / "wish.cfg"
    path.write_text("F,153, 1 = 40000\r\nI, 32, 0 = 9\r\nI, 56, 1 = 5\r\n")
    result = controller.config_load(path, verify=True)
    assert not result.ok
    found = {(m.index, m.sub_index): m for m in result.mismatches}
    assert set(found) == {(153, 1), (32, 0)}
    assert (found[153, 1].kind, found[153, 1].controller_value) == ("limited", "30000")
    assert (found[32, 0].kind, found[32, 0].reason) == ("refused", "error answer")
    assert controller.get("_user_value", 1) == 5

    cli = run_cli("--port", sim_port, "config", "load", str(path), "--verify",
                  holding=controller)
    assert cli.returncode == 1
    assert "153,1  _max_velocity  40000  30000  limited" in cli.stdout
    assert "32,0  _pwm_frequency  9  ---  refused (error answer)" in cli.stdout
    assert "2 of 3 values were not taken as written" in cli.stderr


def test_load_without_verify_raises_on_a_refused_write(controller, tmp_path):
    path = tmp_path / "bad.cfg"
    path.write_text("I, 32, 0 = 9\r\nI, 56, 1 = 5\r\n")
    with pytest.raises(kestrova.ExchangeError, match="^config load: 1 of 2 writes failed$"):
        controller.config_load(path)
    assert controller.get("_user_value", 1) == 5  # the load went on after the refused write


@pytest.mark.parametrize("method", ["config_diff", "config_load"])
def test_a_missing_file_raises_file_error(controller, tmp_path, method):
    with pytest.raises(kestrova.FileError, match="No such file"):
        getattr(controller, method)(tmp_path / "missing.cfg")


@pytest.mark.parametrize("arguments, status", [
    (["config", "diff"], 2),
    (["config", "diff", "a.cfg", "b.cfg"], 2),
    (["config", "save", "a.cfg", "--verify"], 2),
])
def test_cli_usage_errors(sim_port, arguments, status):
    assert run_cli("--port", sim_port, *arguments).returncode == status


def test_cli_diff_of_a_file_without_values_fails(sim_port, tmp_path):
    path = tmp_path / "empty.cfg"
    path.write_text("# nothing here\r\n")
    cli = run_cli("--port", sim_port, "config", "diff", str(path))
    assert cli.returncode == 1
    assert "holds no value to compare" in cli.stderr
