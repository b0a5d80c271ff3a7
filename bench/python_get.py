#!/usr/bin/env python3
"""What one object read costs from Python: Controller.get in a Python loop, the same exchange in a
C++ loop on the same link, and one kestrova-cli process per value, all against kestrova-sim on a
pseudo-terminal. Prints the medians and their ratios.

    PYTHONPATH=build/python python3 bench/python_get.py [--reads N] [--cli-runs N]
"""

import argparse
import os
import statistics
import subprocess
import time

import kestrova


def python_loop(controller, reads):
    seconds = []
    for _ in range(reads):
        start = time.perf_counter()
        controller.get("_bv")
        seconds.append(time.perf_counter() - start)
    return seconds


def cli_runs(port, runs, program):
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program, "--port", port, "get", "_bv"], check=True,
                       stdout=subprocess.DEVNULL)
        seconds.append(time.perf_counter() - start)
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reads", type=int, default=5000)
    parser.add_argument("--cli-runs", type=int, default=100)
    parser.add_argument("--cli", default=os.environ.get("KESTROVA_CLI", "build/src/cli/kestrova-cli"))
    options = parser.parse_args()
    with kestrova.Simulator() as port:
        with kestrova.connect(port) as controller:
            python_loop(controller, 200)  # warm up both sides
            # Alternating blocks, so a change of load on the machine hits both alike.
            python_times, cpp_times = [], []
            block = max(1, options.reads // 10)
            for _ in range(10):
                python_times += python_loop(controller, block)
                cpp_times += controller._time_exchanges(block)
            in_python = statistics.median(python_times)
            in_cpp = statistics.median(cpp_times)
        # The port is free again for one process per value.
        per_process = statistics.median(cli_runs(port, options.cli_runs, options.cli))
    print(f"Controller.get, Python loop   median {in_python * 1e6:8.1f} us")
    print(f"C++ exchange, same link       median {in_cpp * 1e6:8.1f} us")
    print(f"kestrova-cli get per value    median {per_process * 1e6:8.1f} us")
    print(f"Python / C++                  {in_python / in_cpp:6.2f}x  (target at most 1.2x)")
    print(f"kestrova-cli / Python         {per_process / in_python:6.1f}x  (target at least 20x)")


if __name__ == "__main__":
    main()
