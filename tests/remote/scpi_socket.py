"""A raw SCPI client over one TCP socket, for tests that need to misbehave or watch the server
close the connection."""

import socket


def connect(port, host="127.0.0.1"):
    return socket.create_connection((host, port), timeout=10)


def ask(s, line):
    """Sends one line and reads one answer line."""
    s.sendall(line.encode() + b"\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = s.recv(4096)
        if not chunk:
            raise AssertionError(f"connection closed while waiting for the answer to {line!r}")
        answer += chunk
    return answer.decode().rstrip("\r\n")


def closed_by_server(s, timeout=10.0):
    """True once the server has closed `s`, reading away whatever it sent before."""
    s.settimeout(timeout)
    try:
        while s.recv(65536):
            pass
        return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except socket.timeout:
        return False
