#!/usr/bin/python3
"""N simulated meters, each a headless program of its own, publishing to one local mosquitto
broker: the messages per second the broker delivers to a subscriber of all of them, and the
processor time each program and the broker take.

    bench/mqtt_many_meters.py build/wattline [meters=8] [seconds=20] [interval=1]
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    program = os.path.abspath(sys.argv[1])
    meters = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    interval = sys.argv[4] if len(sys.argv) > 4 else "1"
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    home = tempfile.mkdtemp(prefix="wattline-scale-")
    port = free_port()
    config = os.path.join(home, "mosquitto.conf")
    with open(config, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
    processes = []
    try:
        broker = subprocess.Popen([mosquitto, "-c", config], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        processes.append(broker)
        time.sleep(0.5)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        env.pop("DISPLAY", None)
        runs = []
        for i in range(meters):
            runs.append(subprocess.Popen(
                [program, "--headless", "--simulate", "--mqtt", f"127.0.0.1:{port}",
                 "--mqtt-topic", f"lab/meter-{i}", "--mqtt-interval", interval],
                cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        processes.extend(runs)
        # Every program started and connected.
        time.sleep(6)
        subscriber = subprocess.Popen(
            ["mosquitto_sub", "-p", str(port), "-t", "lab/+/reading", "-v", "-W",
             str(int(seconds))],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        before = [cpu_seconds(p.pid) for p in runs]
        broker_before = cpu_seconds(broker.pid)
        started = time.monotonic()
        per_meter = {}
        for line in subscriber.stdout:
            topic = line.split(" ", 1)[0]
            per_meter[topic] = per_meter.get(topic, 0) + 1
        messages = sum(per_meter.values())
        elapsed = time.monotonic() - started
        cpu = [(cpu_seconds(p.pid) - b) / elapsed for p, b in zip(runs, before)]
        broker_cpu = (cpu_seconds(broker.pid) - broker_before) / elapsed
        print(f"{meters} meters, one message per {interval} s each: {messages / elapsed:.1f} "
              f"messages/s delivered ({meters / float(interval):.1f} expected); processor per "
              f"meter {100 * sum(cpu) / len(cpu):.1f} % (measuring included, highest "
              f"{100 * max(cpu):.1f} %), broker {100 * broker_cpu:.2f} %; per meter "
              f"{min(per_meter.values(), default=0)} to {max(per_meter.values(), default=0)} "
              f"messages, {len(per_meter)} meters heard")
    finally:
        for p in processes:
            p.terminate()
        for p in processes:
            p.wait(timeout=20)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
