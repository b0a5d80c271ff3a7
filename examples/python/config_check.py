#!/usr/bin/env python3
"""Check a controller's configuration against a golden file saved earlier (config_save, the
Configuration page or kestrova-cli config save): prints every value the controller holds
otherwise, as "index,sub  name  file-value  controller-value".

    config_check.py --port /dev/ttyUSB0 golden.cfg

Exit status 0 when the controller matches the file, 1 when it does not or cannot be read.
"""

import argparse
import sys

import kestrova


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", required=True)
    parser.add_argument("--id", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=30,
                        help="response time-out in ms (a busy or slow line needs more)")
    parser.add_argument("golden")
    options = parser.parse_args()
    with kestrova.connect(options.port, id=options.id, timeout_ms=options.timeout) as controller:
        model = controller.info().model
        differences = controller.config_diff(options.golden)
    for difference in differences:
        print(difference)
    if differences:
        print(f"FAIL: {len(differences)} value(s) of {model} differ from {options.golden}")
        return 1
    print(f"OK: {model} matches {options.golden}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (kestrova.Error, OSError) as error:
        print(f"config_check: {error}", file=sys.stderr)
        sys.exit(1)
