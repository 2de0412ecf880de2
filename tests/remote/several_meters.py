"""Several meters in the headless logger: --meter all or a list of serials logs each meter's
readings with its serial, each meter at its own simulated level; a serial not present is refused
naming those that are; one meter without --meter keeps the single meter's log; two meters on a
coupler with a known reflection give its SWR and return loss in the log, and through the SCPI
server's channels and CALC:MATH."""

import csv
import os
import io

from scpi_socket import ask, connect
from wattline_run import Wattline, check, main, serve

HEADER = ["time", "elapsed_s", "level_dbm", "watts", "count", "range", "calibration", "offset_db",
          "average_dbm", "uncertainty_db", "limit", "flag", "pad"]
LINE = ["forward_dbm", "reflected_dbm", "return_loss_db", "gamma", "swr", "mismatch_loss_db",
        "net_w"]


def read_log(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data.endswith(b"\r\n"), "the log's last line is cut short")
    return list(csv.reader(io.StringIO(data.decode(), newline="")))


def logged(program, *arguments):
    """The rows of a headless run logging to a file, which must end well."""
    run = Wattline(program, "--headless", "--log", "run.csv", *arguments)
    try:
        code = run.wait()
        check(code == 0, f"{arguments}: exit {code}: {run.lines}")
        return read_log(run.path("run.csv")), run.lines
    finally:
        run.close()


def each_meter_logs_its_own_level(program):
    for choice, serials in (("all", ["DL000001", "DL000002"]),
                            ("DL000002,DL000001", ["DL000002", "DL000001"]),
                            ("DL000002", ["DL000002"])):
        rows, _ = logged(program, "--simulate=2", "--meter", choice, "--count", "4",
                         "--sim-level", "1:-30", "--sim-level", "2:-12.5")
        expected = HEADER[:-1] + ["meter"] + (["ratio_db"] if len(serials) == 2 else []) + ["pad"]
        check(rows[0] == expected, f"{choice}: header {rows[0]}")
        meter = expected.index("meter")
        data = rows[1:]
        check(len(data) == 4 * len(serials), f"{choice}: {len(data)} rows")
        # In the order asked for, pass by pass, each meter at its own module's level.
        check([r[meter] for r in data] == serials * 4, f"{choice}: meters {[r[meter] for r in data]}")
        for row in data:
            want = -30.0 if row[meter] == "DL000001" else -12.5
            check(abs(float(row[2]) - want) < 0.05, f"{choice}: {row[meter]} read {row[2]}")
        if len(serials) == 2:
            ratio = expected.index("ratio_db")
            # The second meter's averaged level over the first's, on the second meter's row.
            for first, second in zip(data[0::2], data[1::2]):
                check(first[ratio] == "", f"{choice}: ratio on the first meter's row {first}")
                want = float(second[8]) - float(first[8])
                check(abs(float(second[ratio]) - want) < 0.011, f"{choice}: ratio {second}")


def known_reflection_gives_its_swr(program):
    # |Gamma| = 0.2: the reflected port 20 log10(0.2) = -13.98 dB below the forward one, both
    # through 20 dB couplers.
    rows, lines = logged(program, "--simulate=2", "--meter", "all", "--coupling", "20,20",
                         "--count", "5", "--sim-level", "1:-20", "--sim-level", "2:-33.98")
    check(rows[0] == HEADER[:-1] + ["meter", "ratio_db"] + LINE + ["pad"], f"header {rows[0]}")
    at = {name: rows[0].index(name) for name in rows[0]}
    reflected = [r for r in rows[1:] if r[at["meter"]] == "DL000002"]
    check(len(reflected) == 5, f"{len(reflected)} reflected rows")
    for row in reflected:
        check(abs(float(row[at["return_loss_db"]]) - 13.98) <= 0.05, f"return loss {row}")
        check(row[at["swr"]].startswith("1.50"), f"SWR {row}")
        check(abs(float(row[at["gamma"]]) - 0.2) < 0.002, f"gamma {row}")
        check(abs(float(row[at["forward_dbm"]]) - 0.0) < 0.05, f"forward {row}")
        # 1 mW forward, 0.04 mW reflected.
        check(abs(float(row[at["net_w"]]) - 0.96e-3) < 0.02e-3, f"net {row}")
    forward = [r for r in rows[1:] if r[at["meter"]] == "DL000001"]
    check(all(all(r[at[name]] == "" for name in LINE) for r in forward),
          "the line's figures stand on the reflected meter's rows alone")
    check(any("meter DL000002: range" in line for line in lines), f"start-up lines {lines}")

    # Reflected power reading above the forward power: a total reflection, never a made-up SWR.
    rows, _ = logged(program, "--simulate=2", "--meter", "all", "--coupling", "20,20",
                     "--count", "2", "--sim-level", "1:-30", "--sim-level", "2:-20")
    at = {name: rows[0].index(name) for name in rows[0]}
    for row in [r for r in rows[1:] if r[at["meter"]] == "DL000002"]:
        check(row[at["swr"]] == "inf" and row[at["mismatch_loss_db"]] == "inf", f"total {row}")
        check(float(row[at["return_loss_db"]]) < 0 and float(row[at["net_w"]]) < 0, f"{row}")


def one_meter_keeps_the_single_log(program):
    plain, _ = logged(program, "--simulate", "--count", "3")
    check(plain[0] == HEADER, f"header {plain[0]}")
    check(all(len(r) == len(HEADER) for r in plain[1:]), "a column was added")
    # Several present and no --meter: the first, as a single meter.
    first, _ = logged(program, "--simulate=2", "--count", "3", "--sim-level", "2:-50")
    check(first[0] == HEADER and all(r[2] == "-20.00" for r in first[1:]), f"{first}")
    own, _ = logged(program, "--simulate=2", "--count", "3", "--sim-level", "1:-30")
    check(all(r[2] == "-30.00" for r in own[1:]), f"the first module's own level: {own}")


def meters_not_present_are_refused(program):
    cases = [
        (["--simulate=2", "--meter", "DL000003"], "no meter DL000003 is present (present: "
                                                   "DL000001, DL000002)"),
        (["--simulate=2", "--meter", "DL000001,DL000001"], "names DL000001 twice"),
        (["--simulate=2", "--meter", "DL000001,"], "is not \"all\" or a list"),
        (["--simulate=3", "--meter", "all", "--coupling", "20,20"], "--coupling needs two"),
        (["--simulate=2", "--meter", "all", "--coupling", "20"], "is not two coupling factors"),
        (["--simulate=2", "--coupling", "20,20"], "--coupling needs --meter"),
        (["--simulate=2", "--meter", "all", "--speed", "fast"], "normal speed"),
        (["--simulate=2", "--sim-level", "3:-20"], "the simulated modules are 1 to 2"),
        (["--simulate=2", "--sim-level", "2:-200"], "is not a level from -90 to 20 dBm"),
    ]
    for arguments, said in cases:
        run = Wattline(program, "--headless", "--log", "a.csv", "--count", "2", *arguments)
        try:
            code = run.wait()
            check(code == 2, f"{arguments}: exit {code}: {run.lines}")
            check(any(said in line for line in run.lines), f"{arguments}: said {run.lines}")
            check(not os.path.exists(run.path("a.csv")) or
                  open(run.path("a.csv")).read() == "", f"{arguments}: a log was written")
        finally:
            run.close()


def channels_over_scpi_give_the_line(program):
    run, port = serve(program, "--simulate=2", "--sim-level", "1:-10", "--sim-level", "2:-23.98")
    try:
        with connect(port) as s:
            check(abs(float(ask(s, "MEAS1?")) + 10.0) < 0.05, "channel 1's level")
            check(abs(float(ask(s, "MEAS2?")) + 23.98) < 0.05, "channel 2's level")
            check(ask(s, "MEAS3?;SYST:ERR?").startswith("-241,"), "channel 3 is missing")
            ask(s, "CALC:MATH:COUP1 20;COUP2 20;*OPC?")
            swr = ask(s, "CALC:MATH:SWR?")
            check(f"{float(swr):.2f}" == "1.50", f"SWR {swr}")
            loss = float(ask(s, "CALC:MATH:RLOS?"))
            check(abs(loss - 13.98) <= 0.05, f"return loss {loss}")
            check(abs(float(ask(s, "CALC:MATH:FORW?")) - 10.0) < 0.05, "forward power")
            check(ask(s, "SYST:ERR?").startswith("0,"), "no error")
    finally:
        run.close()


main([each_meter_logs_its_own_level, channels_over_scpi_give_the_line, known_reflection_gives_its_swr,
      one_meter_keeps_the_single_log, meters_not_present_are_refused])
