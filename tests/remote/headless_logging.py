"""The headless logger: a timed run, a stop by SIGTERM, CSV on standard output, the progress
line on a terminal, the exit codes, and logs that cannot be written as asked: a reader that stops
reading, a file removed during the run, a file size limit."""

import csv
import datetime
import io
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from wattline_run import Wattline, check, headless_environment, main

HEADER = ["time", "elapsed_s", "level_dbm", "watts", "count", "range", "calibration", "offset_db",
          "average_dbm", "uncertainty_db", "limit", "flag", "pad"]


def check_rows(rows):
    """Data rows as a CSV reader gives them: every field in place, the time and the elapsed
    seconds in microseconds and agreeing with each other, the pad field blank."""
    first = None
    for row in rows:
        check(len(row) == len(HEADER), f"row {row}")
        float(row[2]), float(row[3]), int(row[4])
        check(re.fullmatch(r"\d+\.\d{6}", row[1]), f"elapsed {row[1]!r}")
        check(re.fullmatch(r"[-\dT:]+\.\d{6}(Z|[+-]\d\d:\d\d)", row[0]), f"time {row[0]!r}")
        check(row[9] == "" or 0 < float(row[9]) < 10, f"uncertainty {row[9]!r}")
        check(row[10] in ("", "pass", "fail-high", "fail-low"), f"limit {row[10]!r}")
        check(row[11] in ("", "over", "under"), f"flag {row[11]!r}")
        check(row[12].strip() == "", f"pad {row[12]!r}")
        time = datetime.datetime.fromisoformat(row[0])
        first = first or (time, float(row[1]))
        apart = (time - first[0]) / datetime.timedelta(microseconds=1)
        check(apart == round((float(row[1]) - first[1]) * 1e6), f"time against elapsed: {row}")
    return rows


def read_log(path):
    """The rows of a log, checked to be whole: header, every field a row, CR LF line ends."""
    with open(path, "rb") as f:
        data = f.read()
    check(data.endswith(b"\r\n"), "the log's last line is cut short")
    rows = list(csv.reader(io.StringIO(data.decode(), newline="")))
    check(rows[0] == HEADER, f"header {rows[0]}")
    return check_rows(rows[1:])


def reported_count(run):
    return int(run.wait_for_line(r"(\d+) readings logged to ").group(1))


def timed_run_writes_what_it_reports(program):
    run = Wattline(program, "--headless", "--log", "run.csv", "--duration", "5s", "--simulate",
                   "--range", "3", "--table", "--offset", "6")
    try:
        check(run.wait() == 0, f"exit code, stderr {run.lines}")
        rows = read_log(run.path("run.csv"))
        check(len(rows) > 0, "no readings in five seconds")
        check(len(rows) == reported_count(run), "rows against the reported count")
        check(all(r[5] == "3" and r[6] == "table" and r[7] == "6.00" for r in rows),
              "range, calibration and offset in every row")
        check(float(rows[-1][1]) >= 4.5, f"the run lasted {rows[-1][1]} s")
        # The simulated input is -20 dBm; with the 6 dB offset the settled level is -14 dBm.
        check(rows[-1][2] == "-14.00", f"last level {rows[-1][2]}")
    finally:
        run.close()


def fast_run_logs_every_reading_with_its_count(program):
    run = Wattline(program, "--headless", "--log", "fast.csv", "--count", "5000", "--simulate",
                   "--speed", "fast", "--average", "64")
    try:
        check(run.wait() == 0, f"exit code, stderr {run.lines}")
        rows = read_log(run.path("fast.csv"))
        check(len(rows) == 5000, f"{len(rows)} rows")
        run.wait_for_line(r"fast speed, average of 64")
        # Every reading is its own row: its raw count, its own level and the average of 64.
        check(all(1 <= int(r[4]) <= 4095 and r[2] and r[8] for r in rows), "count, level, average")
        elapsed = float(rows[-1][1])
        check(elapsed < 5.0, f"5000 fast readings took {elapsed} s")
        # Several readings a millisecond, each at its own time.
        times = [round(float(r[1]) * 1e6) for r in rows]
        check(times == sorted(times), "elapsed times out of order")
        check(len(set(times)) > len({t // 1000 for t in times}), "elapsed times in milliseconds")
    finally:
        run.close()


def limits_judge_the_logged_level(program):
    """--upper-limit and --lower-limit judge every row's level, offset included; without them the
    limit column stays empty (the limits are off in fresh settings)."""
    cases = [
        ([], ""),
        (["--upper-limit", "-25", "--lower-limit=-35"], "pass"),
        (["--upper-limit", "-40"], "fail-high"),
        (["--lower-limit", "-20"], "fail-low"),
        # The 6 dB offset lifts -30 dBm to -24 dBm, above the upper limit.
        (["--upper-limit", "-25", "--offset", "6"], "fail-high"),
    ]
    for arguments, verdict in cases:
        run = Wattline(program, "--headless", "--log", "limits.csv", "--overwrite", "--count",
                       "20", "--simulate", "--sim-level", "-30", *arguments)
        try:
            check(run.wait() == 0, f"{arguments}: exit code, stderr {run.lines}")
            rows = read_log(run.path("limits.csv"))
            check(len(rows) == 20 and all(r[10] == verdict for r in rows),
                  f"{arguments}: limit column {[r[10] for r in rows]}, expected {verdict!r}")
        finally:
            run.close()


def log_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def sigterm_leaves_a_whole_file(program):
    run = Wattline(program, "--headless", "--log", "stopped.csv", "--duration", "10m",
                   "--simulate")
    try:
        # Stopped once rows have reached the file, in the middle of the run.
        deadline = time.monotonic() + 20
        while log_size(run.path("stopped.csv")) < 10000 and time.monotonic() < deadline:
            time.sleep(0.05)
        check(run.stop(signal.SIGTERM) == 0, f"exit code after SIGTERM, stderr {run.lines}")
        rows = read_log(run.path("stopped.csv"))
        check(len(rows) == reported_count(run), "rows against the reported count")
        run.wait_for_line(r"stopping on SIGTERM")
    finally:
        run.close()


def csv_on_standard_output(program):
    run = Wattline(program, "--headless", "--log", "-", "--count", "25", "--simulate",
                   stdout=subprocess.PIPE)
    try:
        output = run.process.stdout.read()
        check(run.wait() == 0, f"exit code, stderr {run.lines}")
        rows = list(csv.reader(io.StringIO(output, newline="")))
        check(rows[0] == HEADER and len(rows) == 26, f"{len(rows)} lines on standard output")
        check_rows(rows[1:])
        check(reported_count(run) == 25, "reported count")
    finally:
        run.close()


def reader_that_goes_away_fails_the_log(program):
    run = Wattline(program, "--headless", "--log", "-", "--simulate", stdout=subprocess.PIPE)
    try:
        # Read the header and a row, then close the pipe as `head` does.
        run.process.stdout.readline()
        run.process.stdout.readline()
        run.process.stdout.close()
        check(run.wait() == 5, f"exit code after the reader left: {run.lines}")
        run.wait_for_line(r"Logging to - stopped")
    finally:
        run.close()


def reader_that_stops_reading_stalls_nothing(program):
    for sig, said in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "Ctrl-C")):
        run = Wattline(program, "--headless", "--log", "-", "--simulate", "--speed", "fast",
                       stdout=subprocess.PIPE)
        try:
            # Nobody reads: the pipe is full long before the signal; measuring goes on.
            run.wait_for_line(r"fast speed")
            time.sleep(2.5)
            run.process.send_signal(sig)
            try:
                code = run.wait(timeout=5)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"{said} did not end the run: {run.lines}") from None
            check(code == 5, f"exit code {code} after {said}: {run.lines}")
            run.wait_for_line(rf"stopping on {said}")
            logged = reported_count(run)
            waiting = int(run.wait_for_line(
                r"(\d+) readings did not reach standard output").group(1))
            rows = list(csv.reader(io.StringIO(run.process.stdout.read(), newline="")))
            check(rows[0] == HEADER, f"header {rows[0]}")
            check_rows(rows[1:])
            check(logged <= len(rows) - 1, f"{logged} rows reported, {len(rows) - 1} in the pipe")
            check(waiting > len(rows), f"measuring stalled: {waiting} readings waiting")
        finally:
            run.close()


def log_gone_during_the_run_fails(program):
    for how in ("folder removed", "file replaced"):
        home = tempfile.mkdtemp(prefix="wattline-e2e-")
        folder = os.path.join(home, "dir")
        os.mkdir(folder)
        run = Wattline(program, "--headless", "--log", "dir/log.csv", "--duration", "3s",
                       "--simulate", home=home)
        try:
            run.wait_for_line(r"normal speed")
            time.sleep(1.5)
            if how == "folder removed":
                shutil.rmtree(folder)
            else:
                os.remove(os.path.join(folder, "log.csv"))
                with open(os.path.join(folder, "log.csv"), "w") as other:
                    other.write("another program's file\n")
            code = run.wait()
            check(code == 5, f"{how}: exit code {code}: {run.lines}")
            run.wait_for_line(r"^wattline: Logging to dir/log\.csv stopped: the file was removed "
                              r"or replaced")
            check(not any("readings logged" in line for line in run.lines),
                  f"{how}: reported as logged: {run.lines}")
        finally:
            run.close()
            shutil.rmtree(home, ignore_errors=True)


# Runs the program with a file size limit, as `ulimit -f` does.
LIMITED = ("import os, resource, sys; limit = int(sys.argv[1]); "
           "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)); "
           "os.execv(sys.argv[2], sys.argv[2:])")


def file_size_limit_fails_the_log_cleanly(program):
    limit = 8192
    run = Wattline(sys.executable, "-c", LIMITED, str(limit), program, "--headless", "--simulate",
                   "--log", "f.csv", "--duration", "30s", "--verbose")
    try:
        code = run.wait()
        check(code == 5, f"exit code {code} (killed by SIGXFSZ is -25): {run.lines[-5:]}")
        run.wait_for_line(r"^wattline: Logging to f\.csv stopped: ")
        check(os.path.getsize(run.path("f.csv")) <= limit, "the log outgrew the limit")
        check(len(read_log(run.path("f.csv"))) > 0, "no whole rows kept")
        # The module was closed and the settings say the meter no longer measures.
        run.wait_for_line(r"FT_Close: status 0")
        with open(run.path("config/Wattline/Wattline.ini")) as settings:
            check("Active=N" in settings.read().split(), "Active is not N in the settings")
    finally:
        run.close()


def progress_line_on_a_terminal(program):
    main_end, child_end = pty.openpty()
    shown = b""
    with tempfile.TemporaryDirectory(prefix="wattline-e2e-") as home:
        process = subprocess.Popen(
            [program, "--headless", "--log", "pty.csv", "--duration", "2s", "--simulate"],
            cwd=home, env=headless_environment(home), stdin=subprocess.DEVNULL,
            stdout=child_end, stderr=subprocess.DEVNULL)
        os.close(child_end)
        try:
            # Everything the terminal shows until the program closes it.
            while select.select([main_end], [], [], 10)[0]:
                try:
                    chunk = os.read(main_end, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            check(process.wait(timeout=20) == 0, "exit code")
        finally:
            os.close(main_end)
            if process.poll() is None:
                process.kill()
                process.wait()
    redraws = shown.count(b"\r")
    check(redraws >= 3, f"{redraws} redraws of the progress line in two seconds")
    text = shown.decode(errors="replace")
    check(re.search(r"\d+ readings\s+\d+/s\s+-?\d+\.\d\d dBm\s+\[[#-]{20}\] \d+%", text),
          f"progress line {text[-200:]!r}")


def help_without_display(program):
    # Short options run together, or a short name after two dashes, ask for the help too.
    for asked in ("--help", "-hv", "--h"):
        run = Wattline(program, asked, stdout=subprocess.PIPE)
        try:
            shown = run.process.stdout.read()
            check(run.wait() == 0, f"{asked}: exit code: {run.lines}")
            for option in ("--headless", "--log", "--serve", "--listen", "--bench"):
                check(option in shown, f"{asked}: {option} missing from the help")
        finally:
            run.close()


def append_goes_on_after_an_earlier_log(program):
    """--append adds this run's rows after those of a log with the same header (elapsed_s
    restarting at 0), makes a missing file a new log, and leaves any other file as it is,
    refusing the run (exit 2) with a message that names the file and what differs."""
    header_line = (",".join(HEADER) + "\r\n").encode()
    other = b"time,elapsed,level_dbm\r\n1,2,3\r\n"
    cut = header_line + b"2026-12-16T10:20:30.045123+01:00,0.0"
    cases = [
        # name, file before (None: no file), options, exit code, stderr line, rows before
        ("same header", "earlier run", ["--append"], 0, r"7 readings logged to log\.csv", 5),
        ("missing file", None, ["--append"], 0, r"7 readings logged to log\.csv", 0),
        ("empty file", b"", ["--append"], 0, r"7 readings logged to log\.csv", 0),
        ("another header", other, ["--append"], 2,
         r"log\.csv cannot be appended to: its first line is not the log's header \(column 2 "
         r"is \"elapsed\" where the log's header has \"elapsed_s\"\)", None),
        ("last row cut short", cut, ["--append"], 2,
         r"log\.csv cannot be appended to: its last row has no line end", None),
        ("both options", "earlier run", ["--append", "--overwrite"], 2,
         r"give --overwrite or --append, not both", None),
        ("standard output", None, ["--append", "--log", "-"], 2,
         r"--append needs a log file", None),
    ]
    for name, before, options, expected, said, rows_before in cases:
        home = tempfile.mkdtemp(prefix="wattline-e2e-")
        path = os.path.join(home, "log.csv")
        try:
            if before == "earlier run":
                first = Wattline(program, "--headless", "--log", "log.csv", "--count", "5",
                                 "--simulate", home=home)
                check(first.wait() == 0, f"{name}: the earlier run failed: {first.lines}")
            elif before is not None:
                with open(path, "wb") as f:
                    f.write(before)
            kept = None
            if os.path.exists(path):
                with open(path, "rb") as f:
                    kept = f.read()
            log = [] if "-" in options else ["--log", "log.csv"]
            run = Wattline(program, "--headless", *log, "--count", "7", "--simulate", *options,
                           home=home)
            code = run.wait()
            check(code == expected, f"{name}: exit {code}, expected {expected}: {run.lines}")
            run.wait_for_line(said)
            if expected != 0:
                if kept is None:
                    check(not os.path.exists(path), f"{name}: a refused run made the file")
                else:
                    with open(path, "rb") as f:
                        check(f.read() == kept, f"{name}: the refused file was changed")
                continue
            with open(path, "rb") as f:
                data = f.read()
            check(data.startswith(kept or header_line), f"{name}: the earlier rows changed")
            check(data.count(header_line) == 1, f"{name}: {data.count(header_line)} headers")
            rows = list(csv.reader(io.StringIO(data.decode(), newline="")))[1:]
            check(len(rows) == rows_before + 7, f"{name}: {len(rows)} rows")
            check_rows(rows[:rows_before])
            check_rows(rows[rows_before:])
            check(rows[rows_before][1] == "0.000000",
                  f"{name}: the run's first elapsed_s is {rows[rows_before][1]}")
        finally:
            shutil.rmtree(home, ignore_errors=True)


def first_start_says_each_sentence_apart(program):
    """A message box's lines reach standard error as sentences of their own, never run together:
    the first start (no Default.cal yet) says it creates one, then what to do."""
    run = Wattline(program, "--headless", "--log", "first.csv", "--count", "3", "--simulate")
    try:
        check(run.wait() == 0, f"exit code, stderr {run.lines}")
        created = run.wait_for_line(r"^wattline: The calibration file (\S+) was not found - "
                                    r"creating a Default\.cal\. You will need to perform a full "
                                    r"calibration of the meter\.$")
        check(created.group(1).endswith("/Default.cal"), f"file named {created.group(1)!r}")
    finally:
        run.close()


def exit_codes(program):
    cases = [
        (2, ["--headless"]),
        (2, ["--headless", "--log", "a.csv", "--count", "0", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--duration", "soon", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--duration", "1000h", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--duration", "0.0004", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--range", "5", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--table", "--quick", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--offset", "1e9", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--upper-limit", "loud", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--lower-limit", "-301", "--simulate"]),
        (2, ["--upper-limit", "-10"]),
        (2, ["--headless", "--serve=5025", "--listen", "nowhere", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--frobnicate"]),
        (2, ["--headless", "--log", "a.csv", "--bench", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--speed", "turbo", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--average", "1025", "--simulate"]),
        (2, ["--headless", "--log", "a.csv", "--conversion-time", "0", "--simulate"]),
        (5, ["--headless", "--log", "no/such/folder/a.csv", "--count", "3", "--simulate"]),
        # No module on this machine's USB bus, whatever libftdi1 finds there.
        (3, ["--headless", "--log", "a.csv", "--count", "3", "--backend", "libftdi"]),
    ]
    for expected, arguments in cases:
        run = Wattline(program, *arguments)
        try:
            code = run.wait()
            check(code == expected, f"{arguments}: exit {code}, expected {expected}: {run.lines}")
            errors = [line for line in run.lines if line.startswith("wattline: ")]
            check(errors, f"{arguments}: nothing said on standard error")
        finally:
            run.close()


main([timed_run_writes_what_it_reports, fast_run_logs_every_reading_with_its_count,
      limits_judge_the_logged_level,
      sigterm_leaves_a_whole_file, csv_on_standard_output,
      reader_that_goes_away_fails_the_log, reader_that_stops_reading_stalls_nothing,
      log_gone_during_the_run_fails, file_size_limit_fails_the_log_cleanly,
      progress_line_on_a_terminal, help_without_display, append_goes_on_after_an_earlier_log,
      first_start_says_each_sentence_apart, exit_codes])
