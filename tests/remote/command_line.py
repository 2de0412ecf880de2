"""The command line as a user types it: option values in either spelling, and a clear word when
there is no display for the window; the simulated signal generator's options and its headless
run."""

import os
import shutil
import socket
import tempfile

from wattline_run import Wattline, check, free_port, main, serve


def port_as_a_separate_argument(program):
    """`--serve 5028` takes the port as `--serve=5028` does."""
    run, port = serve(program, port_form="--serve {}")
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(b"*IDN?\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                check(chunk, "connection closed before the answer")
                answer += chunk
            check(answer.startswith(b"Wattline,"), f"unexpected answer {answer!r}")
    finally:
        run.close()


def window_without_a_display(program):
    """Without a display the window cannot open: say so, suggest --headless, exit 2."""
    run = Wattline(program, "--log", "x.csv", "--simulate")
    try:
        code = run.process.wait(timeout=60)
        run._reader.join(timeout=10)
        text = "\n".join(run.lines)
        check(code == 2, f"exit code {code}: {text}")
        check("--headless" in text and "display" in text, f"no hint in {text!r}")
    finally:
        run.close()


def existing_log_is_kept_unless_overwrite(program):
    """An existing --log file is refused (exit 2, named, untouched); --overwrite replaces it."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        path = os.path.join(home, "kept.csv")
        with open(path, "w") as f:
            f.write("earlier run\n")
        run = Wattline(program, "--headless", "--log", "kept.csv", "--count", "3", "--simulate",
                       home=home)
        code = run.process.wait(timeout=60)
        run._reader.join(timeout=10)
        text = "\n".join(run.lines)
        check(code == 2, f"exit code {code}: {text}")
        check("kept.csv" in text and "--overwrite" in text, f"no hint in {text!r}")
        with open(path) as f:
            check(f.read() == "earlier run\n", "the earlier log was touched")
        run = Wattline(program, "--headless", "--log", "kept.csv", "--count", "3", "--overwrite",
                       "--simulate", home=home)
        code = run.process.wait(timeout=60)
        check(code == 0, f"exit code {code} with --overwrite")
        with open(path) as f:
            check(f.readline().startswith("time,elapsed_s"), "not replaced by a new log")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def settings_file(home):
    path = os.path.join(home, "config", "Wattline", "Wattline.ini")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)


def headless_settings_last_for_the_run(program):
    """--offset and --average change this run only; --save-settings keeps them."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        for kept in (False, True):
            arguments = ["--headless", "--simulate", "--log", f"run{kept}.csv", "--count", "3",
                         "--range", "3", "--offset", "30", "--average", "16"]
            run = Wattline(program, *arguments, *(["--save-settings"] if kept else []), home=home)
            code = run.wait()
            check(code == 0, f"exit code {code}: {run.lines}")
            check(any("offset 30.00 dB" in line and "average of 16" in line for line in run.lines),
                  f"the run did not use them: {run.lines}")
            settings = settings_file(home)
            stored = (settings.get("OffsetRange3"), settings.get("AverageCount"))
            expected = ("30", "16") if kept else (None, None)
            check(stored == expected, f"kept={kept}: the settings hold {stored}")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def publishing_options_refused(program):
    """Publishing options that cannot work are refused before anything starts, with why."""
    for arguments, expected in (
            (["--mqtt", "host:0"], "is not a host"),
            (["--mqtt", "[::1"], "is not a host"),
            (["--mqtt-topic", "x"], "--mqtt-topic needs --mqtt"),
            (["--mqtt", "h", "--mqtt-topic", "a/#"], "is not a topic prefix"),
            (["--mqtt", "h", "--mqtt-interval", "0.01"], "0.1 s or more"),
            (["--mqtt", "h", "--mqtt-password-file", "/nonexistent"], "needs --mqtt-user"),
            (["--mqtt", "h", "--mqtt-cafile", "/nonexistent"], "cannot read"),
            (["--metrics=99999"], "is not a TCP port"),
            (["--metrics", "--listen", "0.0.0.0"], "--allow"),
            (["--log", "x.csv", "--listen", "127.0.0.1"], "--listen needs --serve or --metrics"),
            (["--metrics", "--sim-step", "-10"], "is not a level"),
            (["--metrics", "--sim-spike", "30@1s"], "is not a level")):
        run = Wattline(program, "--headless", "--simulate", *arguments)
        try:
            code = run.wait()
            check(code == 2, f"{arguments}: exit code {code}")
            check(any(expected in line for line in run.lines), f"{arguments}: {run.lines}")
        finally:
            run.close()


def password_file_owner_only(program):
    """An MQTT password file others may read is refused; the password is never shown."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        path = os.path.join(home, "mqtt.pass")
        with open(path, "w") as f:
            f.write("hunter2-secret\n")
        os.chmod(path, 0o644)
        run = Wattline(program, "--headless", "--simulate", "--mqtt", "127.0.0.1:1",
                       "--mqtt-user", "lab", "--mqtt-password-file", path)
        code = run.wait()
        text = "\n".join(run.lines)
        check(code == 2 and "chmod 600" in text, f"exit code {code}: {text}")
        check("hunter2" not in text, "the password was shown")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def generator_options_refused(program):
    """The simulated generator needs the simulated meter, and values it can take; refused with
    why before anything starts (exit 2), in the window's run as in the headless one."""
    for arguments, expected in (
            (["--headless", "--sim-generator"], "--sim-generator needs the simulated meter"),
            (["--headless", "--backend", "libftdi", "--sim-generator=5026"],
             "--sim-generator needs the simulated meter"),
            (["--sim-generator", "--backend", "d2xx"], "--sim-generator needs the simulated meter"),
            (["--headless", "--simulate", "--sim-generator=70000"], "is not a TCP port"),
            (["--headless", "--simulate", "--sim-generator-error", "0.5"],
             "--sim-generator-error needs --sim-generator"),
            (["--headless", "--simulate", "--sim-generator-noise=0.5"],
             "--sim-generator-noise needs --sim-generator"),
            (["--headless", "--simulate", "--sim-generator", "--sim-generator-error", "25"],
             "is not a level error from -20 to 20 dB"),
            (["--headless", "--simulate", "--sim-generator", "--sim-generator-error=loud"],
             "is not a level error"),
            (["--headless", "--simulate", "--sim-generator", "--sim-generator-noise", "-1"],
             "is not a standard deviation from 0 to 10 dB"),
            (["--headless", "--simulate", "--sim-generator", "--sim-level", "-20"],
             "both set the simulated input"),
            (["--headless", "--simulate"], "--sim-generator")):
        # Without --headless, the window's command line (on Qt's offscreen platform).
        run = Wattline(program, *arguments, window="--headless" not in arguments)
        try:
            code = run.wait()
            check(code == 2, f"{arguments}: exit code {code}: {run.lines}")
            check(any(expected in line for line in run.lines), f"{arguments}: {run.lines}")
        finally:
            run.close()


def several_simulated_modules(program):
    """--simulate=2 puts two modules on the simulated bus and logs from the first; a count out of
    range, or another backend, is refused (exit 2, with why)."""
    home = tempfile.mkdtemp(prefix="wattline-e2e-")
    try:
        run = Wattline(program, "--headless", "--simulate=2", "--sim-level", "-33", "--log",
                       "two.csv", "--count", "3", home=home)
        code = run.wait()
        check(code == 0, f"exit code {code}: {run.lines}")
        check(any("2 modules on its bus (DL000001 to DL000002); measuring on DL000001" in line
                  for line in run.lines), f"no word of the modules: {run.lines}")
        with open(os.path.join(home, "two.csv")) as f:
            rows = f.read().splitlines()[1:]
        check(len(rows) == 3 and all(",-33.00," in row for row in rows), f"rows {rows}")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    for arguments, expected in (
            (["--simulate=0"], "1 to 8"),
            (["--simulate=9"], "1 to 8"),
            (["--simulate=two"], "1 to 8"),
            (["--simulate=2", "--backend", "libftdi"], "needs the simulated meter")):
        run = Wattline(program, "--headless", "--log", "x.csv", "--count", "1", *arguments)
        try:
            code = run.wait()
            check(code == 2, f"{arguments}: exit code {code}")
            check(any(expected in line for line in run.lines), f"{arguments}: {run.lines}")
        finally:
            run.close()


def ask(connection, line):
    """One command line to the generator, its response line back."""
    connection.sendall(line.encode() + b"\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = connection.recv(4096)
        check(chunk, f"connection closed before the answer to {line!r}")
        answer += chunk
    return answer.decode().rstrip("\n")


def headless_run_serves_the_generator(program):
    """`--headless --simulate --sim-generator PORT` serves the generator and nothing else until
    SIGTERM, which ends it with exit 0; its level error is the command line's."""
    port = free_port()
    run = Wattline(program, "--headless", "--simulate", "--sim-generator", str(port),
                   "--sim-generator-error=+0.5")
    try:
        run.wait_for_line(rf"Simulated signal generator on 127\.0\.0\.1:{port}$")
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            identity = ask(s, "*IDN?")
            check(identity.startswith("Wattline,Simulated signal generator,"),
                  f"unexpected identity {identity!r}")
            # It starts as after *RST: output off, no signal at the meter.
            check(ask(s, "OUTP?") == "0", "the output is on at start")
            off = float(ask(s, "POW -20;SIM:LEV:ACT?"))
            check(off == -90.0, f"output off, yet {off} dBm at the meter")
            actual = float(ask(s, "OUTP ON;SIM:LEV:ACT?"))
            check(abs(actual - (-19.5)) < 1e-6, f"-20 dBm plus 0.5 dB applied as {actual}")
            check(ask(s, "POW 30;SYST:ERR?").startswith("-222,"), "POW 30 was not refused")
            check(ask(s, "SYST:ERR?") == '0,"No error"', "the error queue did not empty")
        code = run.stop()
        check(code == 0, f"exit code {code} after SIGTERM: {run.lines}")
    finally:
        run.close()


def generator_port_in_use(program):
    """A generator port another program holds ends the headless run with exit 2, saying so."""
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        run = Wattline(program, "--headless", "--simulate", f"--sim-generator={port}")
        try:
            code = run.wait()
            text = "\n".join(run.lines)
            check(code == 2, f"exit code {code}: {text}")
            check("simulated signal generator is not running" in text and str(port) in text,
                  f"no reason in {text!r}")
        finally:
            run.close()


main([port_as_a_separate_argument, window_without_a_display, several_simulated_modules,
      existing_log_is_kept_unless_overwrite, headless_settings_last_for_the_run,
      publishing_options_refused, password_file_owner_only, generator_options_refused,
      headless_run_serves_the_generator, generator_port_in_use])
