"""Automatic calibration end to end: the headless run calibrates the simulated meter against the
simulated signal generator it serves, over a real TCP connection, with and without a reference
meter (a small SCPI server here that reports the level truly applied); then the calibration it
wrote reads the simulated meter between its points. Also how it ends when an instrument fails or
a signal comes, and the command lines it refuses."""

import csv
import io
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from wattline_run import Wattline, check, free_port, main
from scpi_socket import ask, connect

# Ten frequencies in 1 MHz to 6 GHz (evenly in log), nineteen levels 5 dB apart.
PLAN = """# a test plan
frequencies: 1 MHz, 3 MHz, 10 MHz, 30 MHz, 100 MHz, 300 MHz, 1 GHz, 2 GHz, 4 GHz, 6 GHz
levels: -75 to 15 step 5
settle: 2 ms
readings: 200
max_level: 15
"""

# Between the plan's frequencies and between its levels, as the done check asks.
CHECKS = [("1.7M", -62.5), ("5.5M", -41.0), ("17M", -27.5), ("55M", -12.5), ("170M", 2.5),
          ("550M", -67.5), ("1.4G", -33.0), ("2.8G", -7.5), ("5G", 7.5), ("433.92M", -52.5)]


# At the plan's own frequencies, between its levels: what the generator's error does, apart from
# what interpolating across frequency adds.
TRANSFER_CHECKS = [("10M", -42.5), ("100M", -12.5), ("1G", -27.5), ("4G", 2.5)]


def write_plan(home, text=PLAN, name="plan.txt"):
    path = os.path.join(home, name)
    with open(path, "w", encoding="utf-8") as plan:
        plan.write(text)
    return path


def calibrate(program, home, out, *extra, expect=0):
    """Runs a calibration of the simulated meter against its own simulated generator."""
    port = free_port()
    run = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}",
                   "--calibrate", write_plan(home), "--generator",
                   f"TCPIP::127.0.0.1::{port}::SOCKET", "--out", out, *extra, home=home)
    try:
        code = run.wait(timeout=300)
        check(code == expect, f"calibration exit {code}: {run.lines}")
        return run.lines
    finally:
        run.close()


def mean_level(program, home, grid, frequency, level):
    """The mean of 50 logged levels of the simulated input at `level`, through `grid`."""
    run = Wattline(program, "--headless", "--simulate", "--log", "-", "--count", "50",
                   "--frequency-calibration", grid, "--frequency", frequency,
                   "--sim-level", str(level), stdout=subprocess.PIPE, home=home)
    try:
        output = run.process.stdout.read()
        check(run.wait() == 0, f"log at {frequency}: {run.lines}")
        rows = list(csv.reader(io.StringIO(output, newline="")))[1:]
        return sum(float(row[2]) for row in rows) / len(rows)
    finally:
        run.close()


class ReferenceMeter:
    """A SCPI power meter on a free port that measures the level the simulated generator truly
    applies (its SIM:LEV:ACT?), as one behind a splitter would."""

    def __init__(self, generator_port):
        self.generator_port = generator_port
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.commands = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        connection, _ = self.server.accept()
        generator = None
        with connection, connection.makefile("rwb") as stream:
            for raw in stream:
                line = raw.decode().strip()
                self.commands.append(line)
                answer = None
                if line == "*IDN?":
                    answer = "Test,Reference meter,1,1"
                elif line == "*OPC?":
                    answer = "1"
                elif line == "SYST:ERR?":
                    answer = '0,"No error"'
                elif line == "READ?":
                    if generator is None:
                        generator = connect(self.generator_port)
                    answer = ask(generator, "SIM:LEV:ACT?")
                if answer is not None:
                    stream.write(answer.encode() + b"\n")
                    stream.flush()
        if generator is not None:
            generator.close()

    def close(self):
        self.server.close()


def calibration_reads_between_its_points(program):
    """After a calibration against the simulated generator, the simulated meter reads within
    0.2 dB at ten frequencies and levels between the calibration's points."""
    home = tempfile.mkdtemp(prefix="wattline-autocal-")
    try:
        out = os.path.join(home, "auto.fcal")
        lines = calibrate(program, home, out)
        check(any("calibration complete" in line for line in lines), f"{lines}")
        for report in (out + ".report.csv", out + ".report.png"):
            check(os.path.getsize(report) > 0, f"{report} missing")
        with open(out + ".report.csv", encoding="utf-8") as report:
            rows = list(csv.DictReader(report))
        check(len(rows) == 10 * 19, f"{len(rows)} report rows")
        print(f"{'frequency':>10} {'level dBm':>10} {'read dBm':>9} {'error dB':>9}")
        for frequency, level in CHECKS:
            read = mean_level(program, home, out, frequency, level)
            print(f"{frequency:>10} {level:>10.1f} {read:>9.3f} {read - level:>+9.3f}")
            check(abs(read - level) <= 0.2, f"{frequency} {level} dBm reads {read:.3f}")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def transfer_calibration_removes_the_generator_error(program):
    """A generator 0.5 dB high: trusted, the calibration reads 0.5 dB low; through a reference
    meter it reads within 0.1 dB."""
    home = tempfile.mkdtemp(prefix="wattline-transfer-")
    try:
        port = free_port()
        plan = write_plan(home, PLAN.replace("readings: 200", "readings: 100"))
        results = {}
        for kind in ("trusted", "transfer"):
            out = os.path.join(home, f"{kind}.fcal")
            reference = ReferenceMeter(port) if kind == "transfer" else None
            extra = ["--reference", f"TCPIP::127.0.0.1::{reference.port}::SOCKET"] \
                if reference else []
            run = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}",
                           "--sim-generator-error", "0.5", "--calibrate", plan, "--generator",
                           f"127.0.0.1:{port}", "--out", out, *extra, home=home)
            try:
                code = run.wait(timeout=300)
                check(code == 0, f"{kind}: exit {code}: {run.lines}")
            finally:
                run.close()
                if reference:
                    reference.close()
            if reference:
                check(reference.commands[:2] == ["*IDN?", "*CLS"], f"{reference.commands[:4]}")
                check(reference.commands.count("READ?") == 10 * 19, "a READ? for every point")
            results[kind] = [mean_level(program, home, out, f, level) - level
                             for f, level in TRANSFER_CHECKS]
        print(f"errors trusting the generator: {results['trusted']}")
        print(f"errors through the reference:  {results['transfer']}")
        check(all(abs(error + 0.5) <= 0.1 for error in results["trusted"]),
              f"trusting a generator 0.5 dB high reads {results['trusted']}")
        check(all(abs(error) <= 0.1 for error in results["transfer"]),
              f"the transfer calibration reads {results['transfer']}")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def failures_leave_files_alone(program):
    """An unreachable generator, a signal mid-run and a reference that fails: the exit code says
    which, an existing calibration file is byte for byte what it was, the generator's output is
    off, and the points measured are kept under a new name."""
    home = tempfile.mkdtemp(prefix="wattline-autocal-fail-")
    try:
        out = os.path.join(home, "kept.fcal")
        with open(out, "wb") as kept:
            kept.write(b"the user's own calibration\n")
        plan = write_plan(home, PLAN.replace("settle: 2 ms", "settle: 100 ms"))
        unused = free_port()
        run = Wattline(program, "--headless", "--simulate", "--calibrate", plan, "--generator",
                       f"TCPIP::127.0.0.1::{unused}::SOCKET", "--out", out, "--overwrite",
                       home=home)
        try:
            check(run.wait() == 3, f"unreachable generator: {run.lines}")
            run.wait_for_line(rf"Generator TCPIP::127\.0\.0\.1::{unused}::SOCKET")
        finally:
            run.close()

        # The generator in a process of its own, so its output can be asked after the run.
        port = free_port()
        generator = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}")
        try:
            generator.wait_for_line(rf"Simulated signal generator on 127\.0\.0\.1:{port}")
            run = Wattline(program, "--headless", "--simulate", "--calibrate", plan,
                           "--generator", f"TCPIP::127.0.0.1::{port}::SOCKET", "--out", out,
                           "--overwrite", home=home)
            try:
                run.wait_for_line(r"calibrating 190 points", timeout=60)
                # 19 s of settling in all: two seconds in, the run is well under way.
                time.sleep(2)
                check(run.stop(signal.SIGINT) == 0, f"SIGINT: {run.lines}")
                run.wait_for_line("the calibration was cancelled; .*kept.fcal was not written")
                kept = run.wait_for_line(r"points measured are kept in (\S+)")
            finally:
                run.close()
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                check(ask(s, "OUTP?") in ("0", "OFF"), "the output is still on after SIGINT")
        finally:
            generator.stop()
            generator.close()
        check(open(out, "rb").read() == b"the user's own calibration\n", "kept.fcal changed")
        partial = kept.group(1).rstrip(",")
        check(os.path.basename(partial).startswith("kept.partial-"), f"{partial}")
        check(os.path.exists(partial), f"{partial} missing")

        port = free_port()
        failing = socket.create_server(("127.0.0.1", 0))
        def answer_then_close():
            connection, _ = failing.accept()
            with connection, connection.makefile("rwb") as stream:
                for raw in stream:
                    line = raw.decode().strip()
                    if line == "READ?":
                        stream.write(b"9.91E37\n")
                    elif line == "*IDN?":
                        stream.write(b"Test,Broken meter,1,1\n")
                    elif line in ("*OPC?",):
                        stream.write(b"1\n")
                    elif line == "SYST:ERR?":
                        stream.write(b'0,"No error"\n')
                    stream.flush()
        threading.Thread(target=answer_then_close, daemon=True).start()
        run = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}",
                       "--calibrate", plan, "--generator", f"TCPIP::127.0.0.1::{port}::SOCKET",
                       "--reference", f"TCPIP::127.0.0.1::{failing.getsockname()[1]}::SOCKET",
                       "--out", out, "--overwrite", home=home)
        try:
            check(run.wait(timeout=60) == 4, f"failing reference: {run.lines}")
            run.wait_for_line(r"the calibration failed: Reference meter .*READ\?")
        finally:
            run.close()
            failing.close()
        check(open(out, "rb").read() == b"the user's own calibration\n", "kept.fcal changed")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def refused_command_lines(program):
    home = tempfile.mkdtemp(prefix="wattline-autocal-refused-")
    try:
        plan = write_plan(home)
        four = write_plan(home, PLAN.replace(
            "1 MHz, 3 MHz, 10 MHz, 30 MHz, 100 MHz, 300 MHz, 1 GHz, 2 GHz, 4 GHz, 6 GHz",
            "14 MHz, 144 MHz, 432 MHz, 1.296 GHz"), "four.txt")
        bad = write_plan(home, PLAN.replace("levels: -75 to 15 step 5", "levels: -75 to 15"),
                         "bad.txt")
        existing = os.path.join(home, "existing.fcal")
        open(existing, "w").close()
        generator = ["--generator", "TCPIP::127.0.0.1::5026::SOCKET"]
        cases = [
            (["--headless", "--calibrate", plan, "--out", "a.fcal"],
             "--calibrate needs --generator and --out"),
            (["--headless", "--generator", "x", "--log", "a.csv"], "--generator needs --calibrate"),
            (["--headless", "--calibrate", bad, *generator, "--out", "a.fcal"],
             r"bad.txt, line 3: levels:"),
            (["--headless", "--calibrate", plan, *generator, "--out", "a.cal"],
             "exactly four frequencies"),
            (["--headless", "--calibrate", plan, *generator, "--out", existing],
             "give --overwrite to replace it"),
            (["--headless", "--calibrate", plan, *generator, "--out", "none/a.fcal"],
             "does not exist"),
            (["--headless", "--calibrate", plan, *generator, "--out", "a.fcal", "--log", "a.csv"],
             "holds the meter for itself"),
            (["--headless", "--calibrate", four, "--generator", "GPIB0::5::INSTR",
              "--out", "a.cal"], "--generator: .*only raw-socket resources"),
        ]
        for arguments, said in cases:
            run = Wattline(program, "--simulate", *arguments, home=home)
            try:
                code = run.wait()
                check(code == 2, f"{arguments}: exit {code}: {run.lines}")
                run.wait_for_line(said)
            finally:
                run.close()
        check(os.path.getsize(existing) == 0, "the existing file was touched")
    finally:
        shutil.rmtree(home, ignore_errors=True)


main([calibration_reads_between_its_points, transfer_calibration_removes_the_generator_error,
      failures_leave_files_alone, refused_command_lines])
