"""Frequency calibration end to end: the headless logger on the simulated meter, whose detector
drifts with frequency, read through the frequency calibration the program carries for it and
through one range's table; the frequency set from the command line and over SCPI; grid files
named on the command line."""

import csv
import io
import os
import socket
import subprocess
import tempfile

from wattline_run import SIMULATED_LEVEL_DBM, Wattline, check, main, serve

SHIPPED_GRID = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                            "simulated-detector.fcal")

# (frequency as typed, whether one range's table, made at the default 1 GHz, is more than 1 dB
# off there). Both spellings of the option are used in turn.
FREQUENCIES = [
    ("1M", True),
    ("3.5MHz", True),
    ("14.2M", True),
    ("50 MHz", True),
    ("145000000", False),
    ("433.92M", False),
    ("1G", False),
    ("1.296 GHz", False),
    ("2.45GHz", False),
    ("3.4G", False),
    ("5.8G", True),
    ("6G", True),
]


def logged_rows(program, *arguments):
    """The rows of a 50-reading headless log on standard output, and the run's stderr lines."""
    run = Wattline(program, "--headless", "--simulate", "--log", "-", "--count", "50",
                   *arguments, stdout=subprocess.PIPE)
    try:
        output = run.process.stdout.read()
        code = run.wait()
        check(code == 0, f"{arguments}: exit code {code}, stderr {run.lines}")
        rows = list(csv.reader(io.StringIO(output, newline="")))[1:]
        check(len(rows) == 50, f"{arguments}: {len(rows)} rows")
        return rows, run.lines
    finally:
        run.close()


def mean_level(rows):
    return sum(float(row[2]) for row in rows) / len(rows)


def frequency_arguments(index, typed):
    return ["--frequency", typed] if index % 2 == 0 else [f"--frequency={typed}"]


def grid_reads_the_simulated_meter_at_every_frequency(program):
    """Within 0.2 dB through the grid at every frequency; one range's table is more than 1 dB off
    far from its own frequency."""
    print(f"{'frequency':>10} {'grid error dB':>14} {'table error dB':>15}")
    for index, (typed, table_far_off) in enumerate(FREQUENCIES):
        grid_rows, lines = logged_rows(program, *frequency_arguments(index, typed))
        table_rows, _ = logged_rows(program, *frequency_arguments(index + 1, typed), "--table")
        grid_error = mean_level(grid_rows) - SIMULATED_LEVEL_DBM
        table_error = mean_level(table_rows) - SIMULATED_LEVEL_DBM
        print(f"{typed:>10} {grid_error:>14.3f} {table_error:>15.3f}")
        check(any("frequency calibration simulated-detector.fcal (built in)" in line
                  for line in lines), f"{typed}: the grid is not named: {lines}")
        check(all(row[6] == "grid" and row[11] == "" for row in grid_rows),
              f"{typed}: calibration or flag column {grid_rows[0]}")
        check(all(row[6] == "table" for row in table_rows), f"{typed}: {table_rows[0]}")
        check(abs(grid_error) <= 0.2, f"{typed}: the grid reads {grid_error:+.3f} dB off")
        check((abs(table_error) > 1.0) == table_far_off,
              f"{typed}: the table reads {table_error:+.3f} dB off")


def grid_holds_at_other_levels(program):
    for level in ("-55", "5"):
        for typed in ("2M", "700M", "4.2G"):
            rows, _ = logged_rows(program, "--frequency", typed, "--sim-level", level)
            error = mean_level(rows) - float(level)
            check(abs(error) <= 0.2, f"{typed} at {level} dBm: {error:+.3f} dB off")


def outside_the_grid_is_flagged(program):
    rows, _ = logged_rows(program, "--frequency", "10G")
    check(all(row[11] == "outside" for row in rows), f"flag column {rows[0]}")
    rows, _ = logged_rows(program, "--frequency", "10G", "--sim-level", "19")
    check(all(row[11] == "over outside" for row in rows), f"flag column {rows[0]}")


def frequency_is_kept_only_when_saved(program):
    """--frequency lasts for its run; with --save-settings the next run starts at it."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        for arguments, said in ((["--frequency", "433.92M"], "at 433.92 MHz"),
                                ([], "at 1 GHz"),
                                (["--frequency", "433.92M", "--save-settings"], "at 433.92 MHz"),
                                ([], "at 433.92 MHz")):
            run = Wattline(program, "--headless", "--simulate", "--log", "-", "--count", "3",
                           *arguments, home=home)
            try:
                check(run.wait() == 0, f"exit code, stderr {run.lines}")
                run.wait_for_line(said)
            finally:
                run.close()
    finally:
        subprocess.run(["rm", "-rf", home], check=False)


def scpi_sets_the_frequency(program):
    run, port = serve(program)
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            stream = s.makefile("rwb")

            def ask(line):
                stream.write(line.encode() + b"\n")
                stream.flush()
                return stream.readline().decode().strip()

            stream.write(b"SENS:FREQ 50 MHZ\n")
            check(ask("SENS:FREQ?") == "5.000000000E+07", "frequency answered")
            level = float(ask("MEAS:POW?"))
            check(abs(level - SIMULATED_LEVEL_DBM) <= 0.2, f"MEAS? at 50 MHz: {level}")
            check(ask("SYST:ERR?") == '0,"No error"', "an error was queued")
            stream.write(b"SENS:FREQ 12 GHZ\n")
            ask("MEAS:POW?")
            check(ask("STAT:QUES:COND?") == "256", "calibration bit outside the grid")
    finally:
        run.close()


def grid_named_on_the_command_line(program):
    rows, lines = logged_rows(program, "--frequency", "27M", "--frequency-calibration",
                              SHIPPED_GRID)
    check(any("frequency calibration simulated-detector.fcal at 27 MHz" in line
              for line in lines), f"the file is not named: {lines}")
    check(abs(mean_level(rows) - SIMULATED_LEVEL_DBM) <= 0.2, "the named grid's reading")


def losses_and_uncertainty_in_the_log(program):
    """A stack named with --losses adds its total at the frequency set to every level and to the
    offset column, and says so at the start; every row after the first carries an uncertainty,
    which grows with the return losses entered."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        stack = os.path.join(home, "losses.json")
        with open(stack, "w") as f:
            f.write('{"format": "Wattline loss stack", "version": 1, "components": ['
                    '{"kind": "fixed", "name": "pad", "lossDb": 30},'
                    '{"kind": "table", "name": "cable", "points": ['
                    '{"frequencyHz": 100000000, "lossDb": 0.2},'
                    '{"frequencyHz": 1100000000, "lossDb": 0.6}]}]}')
        rows, lines = logged_rows(program, "--frequency", "600M", "--losses", stack)
        check(any("losses +30.4 dB: 30.0 dB pad, 0.4 dB cable" in line for line in lines),
              f"the losses are not named: {lines}")
        check(all(row[7] == "30.40" for row in rows), f"offset column {rows[0]}")
        check(abs(mean_level(rows) - (SIMULATED_LEVEL_DBM + 30.4)) <= 0.2,
              f"level with the losses {mean_level(rows)}")
        check(rows[0][9] == "" and all(float(row[9]) > 0 for row in rows[1:]),
              f"uncertainty column {rows[0]} {rows[1]}")
        matched = float(rows[-1][9])
        rows, _ = logged_rows(program, "--frequency", "600M", "--source-return-loss", "15",
                              "--sensor-return-loss", "10")
        check(float(rows[-1][9]) > matched, f"mismatch term: {rows[-1][9]} against {matched}")
    finally:
        subprocess.run(["rm", "-rf", home], check=False)


def refused_command_lines(program):
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        broken = os.path.join(home, "broken.fcal")
        with open(SHIPPED_GRID) as f:
            lines = f.read().splitlines()
        lines[9] = lines[9].replace(",2025-", ",2025-13-")
        with open(broken, "w") as f:
            f.write("\n".join(lines) + "\n")
        cases = [
            (["--frequency", "10"], "is not a frequency from 1 kHz to 100 GHz"),
            (["--frequency", "433 furlongs"], "is not a frequency"),
            (["--frequency-calibration", broken, "--table"], "not two of them"),
            (["--frequency-calibration", broken], "broken.fcal, line 10: the date"),
            (["--frequency-calibration", os.path.join(home, "none.fcal")], "cannot be opened"),
            (["--sim-level", "30"], "is not a level from -90 to 20 dBm"),
            (["--losses", os.path.join(home, "none.json")], "none.json cannot be read"),
            (["--sensor-return-loss", "0"], "is not a return loss from 0.1 to 100 dB"),
        ]
        for arguments, said in cases:
            run = Wattline(program, "--headless", "--simulate", "--log", "a.csv", *arguments)
            try:
                code = run.wait()
                check(code == 2, f"{arguments}: exit {code}: {run.lines}")
                run.wait_for_line(said)
            finally:
                run.close()
        run = Wattline(program, "--headless", "--log", "a.csv", "--sim-level", "-30",
                       "--backend", "libftdi")
        try:
            check(run.wait() == 2, f"--sim-level without the simulated meter: {run.lines}")
            run.wait_for_line("--sim-level needs --simulate")
        finally:
            run.close()
    finally:
        subprocess.run(["rm", "-rf", home], check=False)


main([grid_reads_the_simulated_meter_at_every_frequency, grid_holds_at_other_levels,
      outside_the_grid_is_flagged, frequency_is_kept_only_when_saved, scpi_sets_the_frequency,
      grid_named_on_the_command_line, losses_and_uncertainty_in_the_log, refused_command_lines])
