"""A lab script's stream of fast-mode readings, buffer after buffer, through PyVISA against the
window (`wattline --simulate --serve PORT` on Qt's offscreen platform): with INIT:CONT ON each INIT
continues where the last buffer ended, and FETC:ARR:SEQ? numbers every measurement, so the script
sees that none was dropped or repeated. bench/reading_stream runs the same client for a minute and
asks for its rate."""

import tempfile
import time

from wattline_run import Wattline, check, drain_errors, free_port, main, open_meter

NOT_A_NUMBER = 9.91e37


def serving_window(program, home):
    """The window on the simulated meter (its timed link) serving SCPI: (Wattline, port). A first
    headless run in `home` leaves Default.cal and the settings, so no message box opens."""
    first = Wattline(program, "--headless", "--log", "first.csv", "--count", "1", "--simulate",
                     home=home)
    check(first.wait() == 0, f"first run: {first.lines}")
    first.close()
    port = free_port()
    run = Wattline(program, f"--serve={port}", "--simulate", home=home, window=True)
    try:
        run.wait_for_line(rf"SCPI server on 127\.0\.0\.1 port {port}$")
    except BaseException:
        run.close()
        raise
    return run, port


class StreamFigures:
    """What a stream delivered: measurements, buffers, numbers skipped (gaps) or seen again
    (repeats), levels without a measurement, and the seconds it took."""

    def __init__(self):
        self.readings = 0
        self.buffers = 0
        self.gaps = 0
        self.repeats = 0
        self.unmeasured = 0
        self.seconds = 0.0
        self.first = None

    def rate(self):
        return self.readings / self.seconds if self.seconds > 0 else 0.0

    def __str__(self):
        return (f"{self.readings} readings in {self.buffers} buffers over {self.seconds:.1f} s: "
                f"{self.rate():.0f} readings/s; {self.gaps} dropped, {self.repeats} repeated, "
                f"{self.unmeasured} without a level")


def stream(meter, seconds, count):
    """Fast mode, one conversion per measurement, buffers of `count` as REAL,32, for `seconds`:
    each buffer fetched with its numbers, then the next INIT. Its figures."""
    meter.write("*RST;*CLS")
    meter.write(f"FORM REAL,32;SENS:SPE FAST;SENS:AVER:COUN 1;TRIG:SOUR IMM;TRIG:COUN {count};"
                "INIT:CONT ON;INIT")
    figures = StreamFigures()
    expected = 0
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        levels = meter.query_binary_values("FETC:ARR?", datatype="f", is_big_endian=True)
        numbers = meter.query_binary_values("FETC:ARR:SEQ?;INIT", datatype="f",
                                            is_big_endian=True)
        check(len(levels) == len(numbers) == count,
              f"buffer {figures.buffers}: {len(levels)} levels, {len(numbers)} numbers")
        if figures.first is None:
            figures.first = int(numbers[0])
        for number in map(int, numbers):
            if number < expected:
                figures.repeats += 1
            else:
                figures.gaps += number - expected
                expected = number + 1
        figures.unmeasured += sum(1 for level in levels if level >= NOT_A_NUMBER)
        figures.readings += len(levels)
        figures.buffers += 1
    figures.seconds = time.monotonic() - start
    meter.write("ABOR")
    return figures


def stream_has_every_reading(program):
    with tempfile.TemporaryDirectory(prefix="wattline-e2e-") as home:
        run, port = serving_window(program, home)
        try:
            manager, meter = open_meter(port, 20000)
            figures = stream(meter, 5.0, 2000)
            print(figures)
            check(figures.first == 0, f"the stream starts at {figures.first}")
            check(figures.buffers >= 2, f"{figures.buffers} buffers")
            check(figures.gaps == 0 and figures.repeats == 0, str(figures))
            check(figures.unmeasured == 0, str(figures))
            check(drain_errors(meter) == [], "no error in the script")
            check(meter.query("INIT:CONT?") == "0", "ABOR ended continuous measuring")
            meter.close()
            manager.close()
        finally:
            run.close()


if __name__ == "__main__":
    main([stream_has_every_reading])
