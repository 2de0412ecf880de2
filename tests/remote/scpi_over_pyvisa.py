"""PyVISA's socket resource against `wattline --headless --serve --simulate`."""

import math
import tempfile

from wattline_run import SIMULATED_LEVEL_DBM, Wattline, check, free_port, main, open_meter, serve


def identity_settings_and_readings(program):
    run, port = serve(program)
    try:
        manager, meter = open_meter(port)
        maker, model, serial, version = meter.query("*IDN?").split(",")
        check(maker == "Wattline" and "DLP2232M" in model and serial == "0" and version,
              f"identity {maker!r} {model!r} {serial!r} {version!r}")
        meter.write("*RST;*CLS")
        meter.write("CAL:MODE TABLE;SENS:RANG 3;SENSe:CORRection:OFFSet 10;UNIT:POW W")
        check(meter.query("SENS:RANG?") == "3", "range")
        check(float(meter.query("SENS:CORR:OFFS?")) == 10.0, "offset")
        check(meter.query("unit:power?") == "W", "unit")
        check(meter.query("CAL:MODE?") == "TABLE", "calibration mode")
        expected = 1e-3 * 10 ** ((SIMULATED_LEVEL_DBM + 10.0) / 10.0)
        values = [float(meter.query("MEAS:POW?")) for _ in range(20)]
        for value in values:
            check(math.isclose(value, expected, rel_tol=1e-4),
                  f"reading {value} W, the simulator gives {expected} W")
        check(meter.query("SYST:ERR?") == '0,"No error"', "no error after the readings")
        # The offset belongs to the range: range 2 has none.
        meter.write("SENS:RANG 2;UNIT:POW DBM;SENS:AVER:COUN 8")
        check(meter.query("SENS:AVER:COUN?") == "8", "average count")
        level = float(meter.query("READ?"))
        check(math.isclose(level, SIMULATED_LEVEL_DBM, abs_tol=1e-3), f"averaged level {level}")
        fetched = float(meter.query("FETC?"))
        check(math.isclose(fetched, SIMULATED_LEVEL_DBM, abs_tol=0.5), f"fetched level {fetched}")
        meter.write("CALC:REL:AUTO ONCE")
        check(abs(float(meter.query("MEAS:POW?"))) < 1e-3, "relative to itself")
        check(meter.query("CALC:REL:STAT?") == "1", "relative state")
        meter.write("CALC:REL:STAT OFF")
        meter.close()
        manager.close()
    finally:
        run.close()


def errors_and_continuous_measuring(program):
    run, port = serve(program)
    try:
        manager, meter = open_meter(port)
        meter.write("SENS:RANG 7;SENS:AVER:COUN 0;UNIT:POW FURLONG;NOPE?;SENS:CORR:OFFS abc")
        expected = ["-222,", "-222,", "-224,", "-113,", "-104,"]
        for code in expected:
            answer = meter.query("SYST:ERR?")
            check(answer.startswith(code), f"expected {code} got {answer}")
        check(meter.query("SYST:ERR?") == '0,"No error"', "queue empty")
        check(meter.query("SENS:RANG?") == "2", "a refused range changes nothing")
        meter.write("INIT:CONT ON")
        check(meter.query("*OPC?") == "1", "operation complete")
        check(meter.query("INIT:CONT?") == "1", "continuous on")
        # Answered from the running loop, several times over.
        for _ in range(10):
            float(meter.query("MEAS?"))
        meter.write("ABOR")
        check(meter.query("INIT:CONT?") == "0", "continuous off after ABOR")
        meter.write("INIT")
        check(meter.query("*OPC?") == "1", "INIT then *OPC?")
        check(meter.query("SYST:ERR?") == '0,"No error"', "no error at the end")
        meter.close()
        manager.close()
    finally:
        run.close()


def the_window_serves_too(program):
    with tempfile.TemporaryDirectory(prefix="wattline-e2e-") as home:
        # A first headless run leaves Default.cal and the settings, so the window opens no
        # message box at start.
        first = Wattline(program, "--headless", "--log", "first.csv", "--count", "1",
                         "--simulate", home=home)
        check(first.wait() == 0, f"first run: {first.lines}")
        first.close()
        port = free_port()
        run = Wattline(program, f"--serve={port}", "--simulate", "--bench", home=home,
                       window=True)
        try:
            run.wait_for_line(rf"SCPI server on 127\.0\.0\.1 port {port}$")
            manager, meter = open_meter(port)
            check(meter.query("*IDN?").startswith("Wattline,"), "identity from the window")
            meter.write("SENS:RANG 4;CAL:MODE TABLE")
            check(meter.query("SENS:RANG?;CAL:MODE?") == "4;TABLE", "range and calibration mode "
                  "through the window, one answer")
            level = float(meter.query("MEAS:POW?"))
            check(math.isclose(level, SIMULATED_LEVEL_DBM, abs_tol=1e-3), f"level {level}")
            meter.close()
            manager.close()
        finally:
            run.close()


def serving_while_logging(program):
    port = free_port()
    run = Wattline(program, "--headless", "--log", "both.csv", f"--serve={port}", "--simulate",
                   "--table")
    try:
        run.wait_for_line(rf"SCPI server on 127\.0\.0\.1 port {port}$")
        manager, meter = open_meter(port)
        # Readings come from the log's loop, which the client may not stop.
        for _ in range(5):
            level = float(meter.query("MEAS:POW?"))
            check(math.isclose(level, SIMULATED_LEVEL_DBM, abs_tol=1e-3), f"level {level}")
        meter.write("ABOR")
        check(meter.query("SYST:ERR?").startswith("-221,"), "ABOR refused while logging")
        check(meter.query("INIT:CONT?") == "1", "the log's loop runs on")
        meter.close()
        manager.close()
        check(run.stop() == 0, f"exit code: {run.lines}")
        logged = int(run.wait_for_line(r"(\d+) readings logged to both\.csv").group(1))
        check(logged > 5, f"{logged} readings logged")
    finally:
        run.close()


main([identity_settings_and_readings, errors_and_continuous_measuring, the_window_serves_too,
      serving_while_logging])
