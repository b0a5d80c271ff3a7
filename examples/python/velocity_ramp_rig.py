#!/usr/bin/env python3
"""End-of-line check of one motor: ramp the velocity command up, hold it, and check that the
measured velocity follows the command within a band. Every sample goes to a CSV file.

    velocity_ramp_rig.py --port /dev/ttyUSB0 --csv ramp.csv [--motor 1] [--top 1000]

Exit status 0 when the motor followed (PASS), 1 when not (FAIL) or when the controller failed.
"""

import argparse
import csv
import sys
import time

import kestrova


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", required=True)
    parser.add_argument("--id", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=30,
                        help="response time-out in ms (a busy or slow line needs more)")
    parser.add_argument("--motor", type=int, default=1)
    parser.add_argument("--top", type=float, default=1000.0, help="RPM at the end of the ramp")
    parser.add_argument("--seconds", type=float, default=2.0, help="length of the ramp")
    parser.add_argument("--hold", type=float, default=0.5, help="seconds held at the top")
    parser.add_argument("--band", type=float, default=None,
                        help="allowed |velocity - command| in RPM (default 15%% of --top)")
    parser.add_argument("--lag", type=float, default=0.3,
                        help="seconds the motor may take before it is held to the band")
    parser.add_argument("--rate", type=float, default=20.0, help="samples per second")
    parser.add_argument("--csv", required=True)
    return parser.parse_args()


def ramp(controller, options):
    """Commands the ramp and samples it; returns rows (time, command, velocity)."""
    rows = []
    period = 1.0 / options.rate
    total = options.seconds + options.hold
    start = time.monotonic()
    while (now := time.monotonic() - start) <= total:
        command = options.top * min(now / options.seconds, 1.0)
        controller.set("_velocity_command", options.motor, command)
        velocity = controller.get("_velocity", options.motor)
        rows.append((now, command, velocity))
        time.sleep(max(0.0, start + len(rows) * period - time.monotonic()))
    return rows


def main():
    options = arguments()
    band = options.band if options.band is not None else 0.15 * abs(options.top)
    with kestrova.connect(options.port, id=options.id, timeout_ms=options.timeout) as controller:
        controller.command(options.motor, "clear_fault")
        controller.command(options.motor, "power_on")
        try:
            rows = ramp(controller, options)
        finally:
            controller.set("_velocity_command", options.motor, 0.0)
            controller.command(options.motor, "slowdown_stop")
    with open(options.csv, "w", newline="") as table:
        writer = csv.writer(table)
        writer.writerow(["time_s", "command_rpm", "velocity_rpm", "error_rpm"])
        for at, command, velocity in rows:
            writer.writerow([f"{at:.3f}", f"{command:.1f}", f"{velocity:.1f}",
                             f"{velocity - command:.1f}"])
    judged = [(at, velocity - command) for at, command, velocity in rows if at >= options.lag]
    worst = max((abs(error) for _, error in judged), default=0.0)
    verdict = "PASS" if judged and worst <= band else "FAIL"
    print(f"{verdict}: worst velocity error {worst:.1f} RPM over {len(judged)} samples "
          f"(band {band:.1f} RPM); {len(rows)} samples in {options.csv}")
    return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except kestrova.ExchangeError as error:
        print(f"velocity_ramp_rig: {error}", file=sys.stderr)
        sys.exit(1)
