"""Who the SCPI server lets in, on loopback: the token clients must send first, the clients it
drops when they stay idle (and the places they free), and the command lines it refuses."""

import os
import secrets
import tempfile
import time

from scpi_socket import ask, closed_by_server, connect
from wattline_run import Wattline, check, main, serve

MAX_CLIENTS = 8
MAX_WRONG_TOKENS = 3


class TokenFile:
    """A token in a file of its own, readable by its owner only."""

    def __init__(self, text):
        self.folder = tempfile.TemporaryDirectory(prefix="wattline-token-")
        self.path = os.path.join(self.folder.name, "token")
        with open(os.open(self.path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(text)

    def close(self):
        self.folder.cleanup()


def authenticate(s, token):
    s.sendall(f'SYST:AUTH "{token}"\n'.encode())


def token_never_shown(run, token):
    shown = [line for line in run.lines if token in line]
    check(not shown, f"the token was shown: {shown}")


def commands_wait_for_the_token(program):
    token = "e2e-" + secrets.token_hex(8)
    token_file = TokenFile(f"  {token}\nsecond line is not the token\n")
    run, port = serve(program, "--token-file", token_file.path)
    try:
        run.wait_for_line(r"must send the token \(SYST:AUTH\) first")
        client = connect(port)
        # The query is left unanswered: the first answer is the error queue's.
        client.sendall(b"*IDN?\n")
        answer = ask(client, "SYST:ERR?")
        check(answer.startswith("-203,"), f"before the token: {answer!r}")

        authenticate(client, token.upper())
        answer = ask(client, "SYST:ERR?")
        check(answer == '-203,"Command protected;wrong token"', f"wrong token: {answer!r}")
        run.wait_for_line(r"wrong token from 127\.0\.0\.1:\d+ - attempt 1 of 3$")

        authenticate(client, token)
        check(ask(client, "*IDN?").startswith("Wattline,"), "no identity after the token")
        check(ask(client, "SYST:ERR?") == '0,"No error"', "the token was refused")

        # Each client sends it: the second one is refused until it does.
        other = connect(port)
        other.sendall(b"MEAS:POW?\n")
        check(ask(other, "SYST:ERR?").startswith("-203,"), "a second client got in without it")
        client.close()
        other.close()
        token_never_shown(run, token)
    finally:
        run.close()
        token_file.close()


def wrong_tokens_end_the_connection(program):
    token = secrets.token_hex(8)
    token_file = TokenFile(token)
    run, port = serve(program, "--token-file", token_file.path)
    try:
        guesser = connect(port)
        for guess in range(MAX_WRONG_TOKENS):
            authenticate(guesser, f"guess{guess}")
        check(closed_by_server(guesser), "still connected after three wrong tokens")
        guesser.close()
        run.wait_for_line(rf"closing the connection of 127\.0\.0\.1:\d+ - it sent a wrong token "
                          rf"{MAX_WRONG_TOKENS} times$")
        # Its place is free again, and the right token still opens a new connection.
        client = connect(port)
        authenticate(client, token)
        check(ask(client, "*OPC?") == "1", "no answer after the right token")
        client.close()
        token_never_shown(run, token)
    finally:
        run.close()
        token_file.close()


def token_from_the_environment(program):
    from_environment = secrets.token_hex(8)
    from_file = secrets.token_hex(8)
    cases = [
        # (the file's token or None, the token that opens the session, one that does not)
        (None, from_environment, from_file),
        # The file, named on the command line, wins over the environment.
        (from_file, from_file, from_environment),
    ]
    for file_token, opens, refused in cases:
        token_file = TokenFile(file_token) if file_token else None
        extra = ["--token-file", token_file.path] if token_file else []
        run, port = serve(program, *extra,
                          env={"WATTLINE_SCPI_TOKEN": f" {from_environment} "})
        try:
            client = connect(port)
            authenticate(client, refused)
            check(ask(client, "SYST:ERR?").startswith("-203,"), f"{extra}: {refused} let in")
            authenticate(client, opens)
            check(ask(client, "*OPC?") == "1", f"{extra}: {opens} refused")
            client.close()
            token_never_shown(run, from_environment)
            token_never_shown(run, from_file)
        finally:
            run.close()
            if token_file:
                token_file.close()


def keep_busy(client, seconds):
    """Asks `client` something every quarter second for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(ask(client, "*OPC?") == "1", "the busy client lost its answer")
        time.sleep(0.25)


def idle_clients_give_their_places_back(program):
    run, port = serve(program, "--idle-timeout", "1")
    try:
        run.wait_for_line(r"SCPI clients idle for 1 s are disconnected$")
        busy = connect(port)
        idle = [connect(port) for _ in range(MAX_CLIENTS - 1)]
        check(ask(idle[0], "*OPC?") == "1", "an idle client that had asked once")
        extra = connect(port)
        check(closed_by_server(extra, timeout=5), "a ninth client was let in")
        extra.close()
        run.wait_for_line(r"refused a connection from 127\.0\.0\.1 - already 8 clients$")

        keep_busy(busy, 3)
        for s in idle:
            check(closed_by_server(s, timeout=5), "an idle client is still connected")
            s.close()
        dropped = [line for line in run.lines
                   if "- it was idle for 1 s" in line and "closing the connection of" in line]
        check(len(dropped) == len(idle), f"idle drops logged: {dropped}")
        check(ask(busy, "*OPC?") == "1", "the busy client was dropped")

        # The places are free again.
        newcomers = [connect(port) for _ in range(MAX_CLIENTS - 1)]
        for s in newcomers:
            check(ask(s, "*IDN?").startswith("Wattline,"), "a newcomer after the idle ones")
            s.close()
        busy.close()
    finally:
        run.close()


def chatter_without_the_token_is_dropped(program):
    """Commands refused for want of the token are no activity: such a client is dropped as idle,
    while one that has sent the token and goes on asking is kept."""
    token = secrets.token_hex(8)
    token_file = TokenFile(token)
    run, port = serve(program, "--token-file", token_file.path, "--idle-timeout", "1")
    try:
        chatter = connect(port)
        member = connect(port)
        authenticate(member, token)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                chatter.sendall(b"*IDN?;SYST:ERR?\n")
            except (ConnectionResetError, BrokenPipeError):
                break
            check(ask(member, "*OPC?") == "1", "the client with the token lost its answer")
            time.sleep(0.25)
        check(closed_by_server(chatter, timeout=5), "the client without the token is still in")
        run.wait_for_line(r"closing the connection of 127\.0\.0\.1:\d+ - it sent no token in 1 s$")
        check(ask(member, "*OPC?") == "1", "the client with the token was dropped")
        chatter.close()
        member.close()
    finally:
        run.close()
        token_file.close()


def refused_command_lines(program):
    """Each is refused before anything runs, with exit 2 and the reason."""
    folder = tempfile.TemporaryDirectory(prefix="wattline-e2e-")
    empty = os.path.join(folder.name, "empty")
    open(empty, "w").close()
    cases = [
        (["--serve", "--allow", "192.0.2.0/24"], {}, r"--allow needs --listen"),
        (["--serve", "--listen", "0.0.0.0"], {}, r"--listen 0\.0\.0\.0 needs --allow"),
        (["--serve", "--listen", "10.1"], {}, r'--listen "10\.1" is not an IP address'),
        (["--serve", "--listen", "::", "--allow", "192.0.2.0/33"], {},
         r'"192\.0\.2\.0/33" is not a network'),
        (["--serve", "--token-file", os.path.join(folder.name, "missing")], {},
         r"cannot read the token file .*missing"),
        (["--serve", "--token-file", empty], {}, r"the token file .*empty holds no token"),
        (["--serve"], {"WATTLINE_SCPI_TOKEN": " "}, r"WATTLINE_SCPI_TOKEN holds no token"),
        # A token on the command line would be seen in `ps`: there is no such option.
        (["--serve", "--token", "visible"], {}, r"Unknown option 'token'"),
        (["--serve", "--idle-timeout", "soon"], {}, r'--idle-timeout "soon" is not a time'),
        (["--log", "a.csv", "--token-file", empty], {}, r"--token-file needs --serve"),
    ]
    try:
        for arguments, env, reason in cases:
            run = Wattline(program, "--headless", "--simulate", *arguments, env=env)
            try:
                code = run.wait()
                check(code == 2, f"{arguments}: exit {code}: {run.lines}")
                run.wait_for_line(reason, timeout=1)
            finally:
                run.close()
    finally:
        folder.cleanup()


main([commands_wait_for_the_token, wrong_tokens_end_the_connection, token_from_the_environment,
      idle_clients_give_their_places_back, chatter_without_the_token_is_dropped,
      refused_command_lines])
