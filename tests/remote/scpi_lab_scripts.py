"""Lab scripts in the style of common power-meter drivers, through PyVISA against
`wattline --headless --simulate --serve PORT`: IEEE 488.2 status and synchronisation, a triggered
measurement fetched, and a buffer of fast-mode readings read back as a binary block."""

import math
import struct

from wattline_run import SIMULATED_LEVEL_DBM, check, drain_errors, main, open_meter, serve

NOT_A_NUMBER = 9.91e37


def triggered_measurement(program):
    run, port = serve(program, "--table")
    try:
        manager, meter = open_meter(port, 20000)
        meter.write("*RST; *CLS")
        meter.write("SENS:FREQ 1E9; SENS:AVER:COUN 4; INIT:CONT OFF; TRIG:SOUR IMM")
        meter.write("INIT")
        check(meter.query("*OPC?") == "1", "operation complete after INIT")
        level = float(meter.query("FETC?"))
        check(math.isclose(level, SIMULATED_LEVEL_DBM, abs_tol=1e-3), f"fetched level {level}")
        check(meter.query("CONF?") == '"POW:AC DEF,DEF"', "configuration")
        check(drain_errors(meter) == [], "no error in the script")

        # Several queries on one line: one answer, joined; a compound header keeps its path.
        check(meter.query("UNIT:POW?;SENS:AVER:COUN?") == "DBM;4", "one response message")
        check(meter.query("SENS:CORR:OFFS 3DB;OFFS?") == "3.00000E+00", "relative header")
        check(meter.query("SENS:CORR:OFFS? MAX") == "2.00000E+02", "a setting's maximum")
        check(math.isclose(float(meter.query("READ?")), SIMULATED_LEVEL_DBM + 3, abs_tol=1e-3),
              "READ? with the offset")
        meter.write("SENS:CORR:OFFS DEF")

        # Waiting for a bus trigger: FETC? has nothing yet, *TRG starts the measurement.
        meter.write("TRIG:SOUR BUS;INIT")
        check(int(meter.query("STAT:OPER:COND?")) == 32, "waiting for the trigger")
        check(float(meter.query("FETC?")) == NOT_A_NUMBER, "nothing to fetch before *TRG")
        check(meter.query("SYST:ERR?").startswith("-230,"), "-230 before the trigger")
        meter.write("*TRG")
        level = float(meter.query("FETC?"))
        check(math.isclose(level, SIMULATED_LEVEL_DBM, abs_tol=1e-3), f"after *TRG: {level}")
        check(float(meter.query("READ?")) == NOT_A_NUMBER, "READ? with a bus trigger")
        check(meter.query("SYST:ERR?").startswith("-214,"), "trigger deadlock")

        # The standard event status: *OPC sets bit 0, an error its class bit, *ESR? clears.
        meter.write("*CLS;*ESE 61;*OPC")
        check(meter.query("*ESR?") == "1", "operation complete event")
        meter.write("NOPE")
        check(int(meter.query("*STB?")) & (4 | 32) == 36, "error queue and event summary bits")
        check(meter.query("*ESR?") == "32", "command error event")
        check(meter.query("SYST:ERR:COUN?") == "1", "one error queued")
        check(meter.query("*TST?") == "0", "self-test passes")
        meter.write("*CLS")
        check(drain_errors(meter) == [], "no error after *CLS")
        meter.close()
        manager.close()
    finally:
        run.close()


def buffered_fast_readings(program):
    run, port = serve(program, "--table")
    try:
        manager, meter = open_meter(port, 20000)
        meter.write("*RST;*CLS")
        meter.write("FORM REAL,32; SENS:SPE FAST; TRIG:COUN 20000")
        meter.write("INIT")
        check(meter.query("*OPC?") == "1", "the buffer is complete")
        values = meter.query_binary_values("FETC:ARR?", datatype="f", is_big_endian=True)
        check(len(values) == 20000, f"{len(values)} readings")
        wrong = [v for v in values if not math.isclose(v, SIMULATED_LEVEL_DBM, abs_tol=0.05)]
        check(not wrong, f"{len(wrong)} readings off the level, first {wrong[:3]}")

        # The same readings as doubles in the other byte order, and as text.
        meter.write("FORM REAL,64;FORM:BORD SWAP")
        doubles = meter.query_binary_values("FETC:ARR?", datatype="d", is_big_endian=False)
        check(len(doubles) == 20000, "doubles")
        check(all(struct.pack(">f", d) == struct.pack(">f", v) for d, v in zip(doubles, values)),
              "the same levels in both formats")
        # As text the answer is over 256 KiB: one large answer is no client that fails to read.
        meter.write("FORM ASC")
        text = meter.query_ascii_values("FETC:ARR?")
        check(len(text) == 20000, f"{len(text)} ASCII readings")
        check(all(math.isclose(t, v, abs_tol=1e-4) for t, v in zip(text, values)), "as text")
        check(drain_errors(meter) == [], "no error in the script")
        meter.close()
        manager.close()
    finally:
        run.close()


main([triggered_measurement, buffered_fast_readings])
