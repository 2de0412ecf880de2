"""The SCPI server under clients that misbehave: garbage, an overlong line, a client that never
reads its answers, one client too many. A well-behaved PyVISA client keeps its answers."""

import random
import time

import pyvisa

from scpi_socket import ask, closed_by_server, connect
from wattline_run import check, main, serve

MAX_CLIENTS = 8


def send_until_closed(s, data):
    """Sends `data`; the server may close the connection part way, which is what it should do."""
    try:
        s.sendall(data)
    except (ConnectionResetError, BrokenPipeError):
        pass


def garbage_and_overlong_lines(program):
    run, port = serve(program)
    try:
        manager = pyvisa.ResourceManager("@py")
        meter = manager.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET",
                                      read_termination="\n", write_termination="\n")
        meter.timeout = 10000
        identity = meter.query("*IDN?")

        # 1 MiB of random bytes, line breaks among them.
        noise = random.Random(2232).randbytes(1024 * 1024)
        garbage = connect(port)
        send_until_closed(garbage, noise)
        check(closed_by_server(garbage), "the garbage sender is still connected")
        garbage.close()
        check(meter.query("*IDN?") == identity, "first client after the garbage")

        # One endless line with no break is closed too.
        endless = connect(port)
        send_until_closed(endless, b"A" * (256 * 1024))
        check(closed_by_server(endless), "the endless line's sender is still connected")
        endless.close()

        # A 10 KiB line is an error, and the connection goes on.
        long_line = connect(port)
        long_line.sendall(b"X" * 10240 + b"\n")
        answer = ask(long_line, "SYST:ERR?")
        check(answer.startswith("-363,"), f"overlong line reported as {answer!r}")
        check(ask(long_line, "*IDN?") == identity, "the long line's client still answered")
        long_line.close()

        check(meter.query("*IDN?") == identity, "first client at the end")
        check(float(meter.query("MEAS:POW?")) < 100, "first client still measures")
        meter.close()
        manager.close()
    finally:
        run.close()


def clients_that_do_not_read_and_one_too_many(program):
    run, port = serve(program)
    try:
        first = connect(port)
        identity = ask(first, "*IDN?")

        # Questions poured in, answers never read: the server stops reading this client rather
        # than let its answers pile up, and everyone else is still served.
        silent = connect(port)
        silent.setblocking(False)
        line = b"*IDN?\n" * 1000
        sent = 0
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                sent += silent.send(line)
            except BlockingIOError:
                break
            except (ConnectionResetError, BrokenPipeError):
                break
        check(ask(first, "*IDN?") == identity, "first client beside a client that never reads")
        check(ask(first, "MEAS:POW?") != "", "first client measures beside it")

        others = [connect(port) for _ in range(MAX_CLIENTS - 2)]
        for other in others:
            check(ask(other, "*OPC?") == "1", "a client within the limit")
        extra = connect(port)
        check(closed_by_server(extra), "a ninth client was let in")
        extra.close()
        check(ask(first, "*IDN?") == identity, "first client with the server full")
        for s in [first, silent, *others]:
            s.close()
    finally:
        run.close()


main([garbage_and_overlong_lines, clients_that_do_not_read_and_one_too_many])
