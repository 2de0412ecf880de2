"""An automatic calibration of 1,220 points timed end to end: the headless program calibrates the
simulated meter (timed link, fast mode) against its simulated signal generator over TCP. At most
5 minutes are wanted.

    /usr/bin/python3 bench/auto_calibration.py build/wattline [SETTLE_MS [READINGS]]
"""

import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "remote"))

from wattline_run import Wattline, free_port  # noqa: E402

WANTED_SECONDS = 300.0


def run(program, settle_ms, readings):
    with tempfile.TemporaryDirectory(prefix="wattline-bench-") as home:
        plan = os.path.join(home, "plan.txt")
        with open(plan, "w", encoding="utf-8") as text:
            text.write("frequencies: 1 MHz to 5.701 GHz step 300 MHz\n"
                       "levels: -75 to 15 step 1.5\n"
                       f"settle: {settle_ms} ms\nreadings: {readings}\n")
        port = free_port()
        started = time.monotonic()
        calibration = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}",
                               "--calibrate", plan, "--generator",
                               f"TCPIP::127.0.0.1::{port}::SOCKET",
                               "--out", os.path.join(home, "bench.fcal"), home=home)
        try:
            code = calibration.wait(timeout=1800)
        finally:
            calibration.close()
        seconds = time.monotonic() - started
        points = [line for line in calibration.lines if re.search(r"calibrating (\d+) points", line)]
        print(f"{points[0] if points else calibration.lines}")
        print(f"Automatic calibration: exit {code}, {seconds:.1f} s "
              f"({1000 * seconds / 1220:.0f} ms a point, {settle_ms} ms of it settling); "
              f"at most {WANTED_SECONDS:.0f} s wanted")
        return 0 if code == 0 and seconds <= WANTED_SECONDS else 1


if __name__ == "__main__":
    settle = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    sys.exit(run(os.path.abspath(sys.argv[1]), settle, count))
