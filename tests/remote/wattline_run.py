"""Starts the program headless on the simulated meter, in fresh settings, data and working folders,
with no display, and stops it again."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The simulated meter's input at start; its detector and the default calibration file both give
# 200 counts at -80 dBm rising 40 counts per dB, so the table calibration reads it exactly.
SIMULATED_LEVEL_DBM = -20.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def headless_environment(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
    env["XDG_DATA_HOME"] = os.path.join(home, "data")
    return env


class Wattline:
    """The program with its arguments, run in a temporary folder (or `home`, kept); stderr is
    collected. With `window`, the window runs on Qt's offscreen platform; `env` adds variables."""

    def __init__(self, program, *arguments, stdout=subprocess.DEVNULL, home=None, window=False,
                 env=None):
        self.own_home = home is None
        self.home = tempfile.mkdtemp(prefix="wattline-e2e-") if home is None else home
        environment = headless_environment(self.home)
        environment.update(env or {})
        if window:
            environment["QT_QPA_PLATFORM"] = "offscreen"
        self.process = subprocess.Popen(
            [program, *arguments], cwd=self.home, env=environment,
            stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._reader.start()

    def _read_stderr(self):
        for line in self.process.stderr:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for_line(self, pattern, timeout=20.0):
        """The first stderr line matching `pattern`, waiting for it."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    match = expression.search(line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(f"no stderr line matching {pattern!r}; got {self.lines}")
                self._changed.wait(min(left, 0.2))

    def stop(self, sig=signal.SIGTERM, timeout=20.0):
        """Sends `sig` and gives the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.wait(timeout)

    def wait(self, timeout=60.0):
        code = self.process.wait(timeout=timeout)
        self._reader.join(timeout=5)
        return code

    def path(self, name):
        return os.path.join(self.home, name)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


def serve(program, *extra, port_form="--serve={}", address="127.0.0.1", env=None):
    """The program serving SCPI on a free port: (Wattline, port). `port_form` gives the option's
    spelling: "--serve={}" or "--serve {}"; `address` is where it listens (with --listen among
    `extra` for any other than 127.0.0.1)."""
    port = free_port()
    run = Wattline(program, "--headless", *port_form.format(port).split(" "), "--simulate", *extra,
                   env=env)
    try:
        run.wait_for_line(rf"SCPI server on {re.escape(address)} port {port}$")
    except BaseException:
        run.close()
        raise
    return run, port


def open_meter(port, timeout_ms=10000):
    """A PyVISA session with the server on `port`, as the README's examples open one."""
    import pyvisa

    manager = pyvisa.ResourceManager("@py")
    meter = manager.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET",
                                  read_termination="\n", write_termination="\n")
    meter.timeout = timeout_ms
    return manager, meter


def drain_errors(meter):
    """SYST:ERR? until 0, as drivers do after a script: the errors seen before it."""
    errors = []
    for _ in range(40):
        answer = meter.query("SYST:ERR?")
        if answer.startswith("0,"):
            return errors
        errors.append(answer)
    raise AssertionError(f"the error queue does not empty: {errors}")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# What the script ends with when every test was skipped: CTest's SKIP_RETURN_CODE.
ALL_SKIPPED = 77


def main(tests):
    """Runs each test function with the program's path; prints one line per test. A test that
    cannot run here raises unittest.SkipTest with the reason."""
    program = os.path.abspath(sys.argv[1])
    failed = 0
    skipped = 0
    for test in tests:
        try:
            test(program)
            print(f"PASS {test.__name__}")
        except unittest.SkipTest as reason:
            skipped += 1
            print(f"SKIP {test.__name__}: {reason}")
        except Exception as error:  # every failure is reported, then the next test runs
            failed += 1
            print(f"FAIL {test.__name__}: {error!r}")
    print(f"{len(tests) - failed - skipped} passed, {failed} failed, {skipped} skipped")
    if failed:
        sys.exit(1)
    sys.exit(ALL_SKIPPED if skipped == len(tests) else 0)
