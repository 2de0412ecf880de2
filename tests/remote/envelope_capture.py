"""The headless burst capture on the simulated meter playing an envelope: a keyed carrier's edge at
offset 0 with the pre-trigger share before it, on either edge, in a file or on standard output; a
run stopped before the edge writes nothing; the command line's refusals and exit codes."""

import csv
import io
import os
import shutil
import signal
import subprocess
import tempfile

from wattline_run import Wattline, check, main

HEADER = ["offset_us", "level_dbm"]
TRIGGER_DBM = -30.0
# On at the simulated -20 dBm for 5 ms, off at the meter's floor for 15 ms: a pre-trigger share
# of 20 readings lies well within one off (or on) time even on a slow machine.
KEYED = ["--simulate", "--sim-envelope", "keyed", "--sim-keyed", "5/15"]


def read_capture(text):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    check(rows and rows[0] == HEADER, f"header {rows[:1]}")
    return [(int(offset), float(level)) for offset, level in rows[1:]]


def check_edge(points, readings, before, rising):
    check(len(points) == readings, f"{len(points)} readings, {readings} asked for")
    offsets = [offset for offset, _ in points]
    check(all(b > a for a, b in zip(offsets, offsets[1:])), "times rise throughout")
    check(offsets[before] == 0, f"the trigger reading at {before}: offsets {offsets[:before + 2]}")
    check(sum(1 for offset in offsets if offset < 0) == before, "the pre-trigger share")
    crossed = (lambda level: level >= TRIGGER_DBM) if rising else (lambda level: level <= TRIGGER_DBM)
    check(crossed(points[before][1]), f"the trigger reading {points[before]}")
    # Every reading before the edge lies on the side it starts from: the keyed carrier's other
    # state, a good 10 dB away.
    for offset, level in points[:before]:
        check(not crossed(level) and abs(level - TRIGGER_DBM) > 5.0,
              f"a pre-trigger reading {offset} us, {level} dBm")


def edge_at_offset_zero(program):
    for edge, readings, percent in (("rising", 100, 20), ("falling", 60, 25)):
        before = round(readings * percent / 100)
        run = Wattline(program, "--headless", *KEYED, "--capture", str(TRIGGER_DBM),
                       "--capture-edge", edge, "--capture-pretrigger", str(percent),
                       "--capture-points", str(readings), "--capture-out", "burst.csv")
        try:
            check(run.wait() == 0, f"{edge}: exit code, stderr {run.lines}")
            run.wait_for_line(r"fast speed")
            run.wait_for_line(rf"capture complete: {readings} readings written to burst.csv")
            with open(run.path("burst.csv"), newline="") as file:
                check_edge(read_capture(file.read()), readings, before, edge == "rising")
        finally:
            run.close()


def capture_on_standard_output(program):
    run = Wattline(program, "--headless", *KEYED, "--capture", str(TRIGGER_DBM),
                   "--capture-points", "50", "--capture-out", "-", stdout=subprocess.PIPE)
    try:
        output = run.process.stdout.read()
        check(run.wait() == 0, f"exit code, stderr {run.lines}")
        # The default share: 10 % before the trigger.
        check_edge(read_capture(output), 50, 5, True)
        run.wait_for_line(r"written to standard output")
    finally:
        run.close()


def stopped_before_the_edge_writes_nothing(program):
    # A steady carrier at -20 dBm never reaches -10 dBm.
    run = Wattline(program, "--headless", "--simulate", "--capture", "-10", "--capture-out",
                   "never.csv")
    try:
        run.wait_for_line(r"capture armed: 1000 readings, 100 of them before")
        check(run.stop(signal.SIGINT) == 0, f"exit code after Ctrl-C, stderr {run.lines}")
        run.wait_for_line(r"before the level crossed the trigger level: nothing was written")
        check(not os.path.exists(run.path("never.csv")), "no file")
    finally:
        run.close()


def existing_file_is_kept_unless_overwritten(program):
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        with open(os.path.join(home, "kept.csv"), "w") as file:
            file.write("earlier\n")
        arguments = ["--headless", *KEYED, "--capture", str(TRIGGER_DBM), "--capture-points",
                     "10", "--capture-out", "kept.csv"]
        kept = Wattline(program, *arguments, home=home)
        check(kept.wait() == 2, f"an existing file without --overwrite: {kept.lines}")
        kept.wait_for_line(r"kept.csv exists and is kept")
        with open(os.path.join(home, "kept.csv")) as file:
            check(file.read() == "earlier\n", "the earlier file untouched")
        replaced = Wattline(program, *arguments, "--overwrite", home=home)
        check(replaced.wait() == 0, f"with --overwrite: {replaced.lines}")
        with open(os.path.join(home, "kept.csv"), newline="") as file:
            check(len(read_capture(file.read())) == 10, "the new capture")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def exit_codes(program):
    capture = ["--capture", "-30", "--capture-out", "a.csv"]
    cases = [
        (2, ["--simulate", *capture]),
        (2, ["--headless", "--simulate", "--capture", "-30"]),
        (2, ["--headless", "--simulate", "--capture", "loud", "--capture-out", "a.csv"]),
        (2, ["--headless", "--simulate", *capture, "--capture-edge", "sideways"]),
        (2, ["--headless", "--simulate", *capture, "--capture-pretrigger", "101"]),
        (2, ["--headless", "--simulate", *capture, "--capture-points", "0"]),
        (2, ["--headless", "--simulate", *capture, "--capture-points", "100001"]),
        (2, ["--headless", "--simulate", *capture, "--capture-hysteresis", "-1"]),
        (2, ["--headless", "--simulate", *capture, "--speed", "normal"]),
        (2, ["--headless", "--simulate", *capture, "--log", "b.csv"]),
        (2, ["--headless", "--simulate", "--capture-points", "10", "--log", "b.csv"]),
        (2, ["--headless", "--simulate", "--capture", "-30", "--capture-out", "no/such/a.csv"]),
        (2, ["--headless", "--sim-envelope", "keyed", *capture]),
        (2, ["--headless", "--simulate", "--sim-envelope", "square", *capture]),
        (2, ["--headless", "--simulate", "--sim-keyed", "5/15", *capture]),
        (2, ["--headless", "--simulate", "--sim-envelope", "keyed", "--sim-keyed", "5", *capture]),
        (2, ["--headless", "--simulate", "--sim-envelope", "keyed", "--sim-keyed", "0/0",
             *capture]),
        (2, ["--headless", "--simulate", "--sim-envelope", "two-tone", "--sim-keyed", "5/15",
             *capture]),
        (2, ["--headless", "--simulate", "--sim-envelope", "keyed", "--sim-tone-spacing", "1000",
             *capture]),
        # No module on this machine's USB bus, whatever libftdi1 finds there.
        (3, ["--headless", "--backend", "libftdi", *capture]),
    ]
    for expected, arguments in cases:
        run = Wattline(program, *arguments)
        try:
            code = run.wait()
            check(code == expected, f"{arguments}: exit {code}, expected {expected}: {run.lines}")
            check(any(line.startswith("wattline: ") for line in run.lines),
                  f"{arguments}: nothing said on standard error")
            check(not os.path.exists(run.path("a.csv")), f"{arguments}: a file written")
        finally:
            run.close()
    # Standard output that takes nothing: the complete capture cannot be written.
    with open("/dev/full", "w") as full:
        run = Wattline(program, "--headless", *KEYED, "--capture", "-30", "--capture-points", "5",
                       "--capture-out", "-", stdout=full)
        try:
            check(run.wait() == 5, f"standard output full: {run.lines}")
            run.wait_for_line(r"could not be written to standard output")
        finally:
            run.close()


main([edge_at_offset_zero, capture_on_standard_output, stopped_before_the_edge_writes_nothing,
      existing_file_is_kept_unless_overwritten, exit_codes])
