"""A minute of fast-mode readings streamed to a PyVISA script, buffer after buffer, from the window
on the simulated meter's timed link: the rate delivered, and every measurement's number checked
for gaps and repeats. At least 10,000 readings/s are wanted.

    /usr/bin/python3 bench/reading_stream.py build/wattline [SECONDS [BUFFER]]
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "remote"))

from reading_stream import serving_window, stream  # noqa: E402
from wattline_run import drain_errors, open_meter  # noqa: E402

WANTED_RATE = 10000.0


def run(program, seconds, count):
    with tempfile.TemporaryDirectory(prefix="wattline-bench-") as home:
        window, port = serving_window(program, home)
        try:
            manager, meter = open_meter(port, 20000)
            figures = stream(meter, seconds, count)
            errors = drain_errors(meter)
            meter.close()
            manager.close()
        finally:
            window.close()
    print(f"Stream of buffers of {count} as REAL,32 from the window: {figures}; "
          f"{figures.buffers / figures.seconds:.1f} buffers/s; errors {errors or 'none'}; "
          f"at least {WANTED_RATE:.0f} readings/s wanted")
    good = (figures.rate() >= WANTED_RATE and figures.gaps == 0 and figures.repeats == 0
            and figures.unmeasured == 0 and not errors)
    return 0 if good else 1


if __name__ == "__main__":
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    sys.exit(run(program, seconds, count))
