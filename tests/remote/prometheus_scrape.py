"""Two headless programs on simulated meters at different levels, scraped by Debian's prometheus
server; their series are read back through its HTTP query API."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from wattline_run import Wattline, check, free_port, main

PROMETHEUS = shutil.which("prometheus") or "/usr/bin/prometheus"
LEVELS = (-20.0, -35.0)


class Prometheus:
    """prometheus scraping `targets` every second, its API on a free loopback port."""

    def __init__(self, targets):
        if not os.path.exists(PROMETHEUS):
            raise unittest.SkipTest("prometheus is not installed (scripts/install-deps installs it)")
        self.folder = tempfile.mkdtemp(prefix="wattline-prometheus-")
        self.port = free_port()
        config = os.path.join(self.folder, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "scrape_configs:\n  - job_name: wattline\n    static_configs:\n"
                    f"      - targets: [{', '.join(repr(t) for t in targets)}]\n")
        self.log = open(os.path.join(self.folder, "prometheus.log"), "w")
        self.process = subprocess.Popen(
            [PROMETHEUS, f"--config.file={config}",
             f"--storage.tsdb.path={os.path.join(self.folder, 'data')}",
             f"--web.listen-address=127.0.0.1:{self.port}"],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/-/ready", timeout=2):
                    return
            except OSError:
                time.sleep(0.2)
        self.close()
        raise unittest.SkipTest("prometheus did not start")

    def query(self, expression):
        url = (f"http://127.0.0.1:{self.port}/api/v1/query?"
               + urllib.parse.urlencode({"query": expression}))
        with urllib.request.urlopen(url, timeout=10) as answer:
            body = json.load(answer)
        check(body["status"] == "success", f"{expression}: {body}")
        return body["data"]["result"]

    def wait_for(self, expression, count, timeout=30.0):
        """The query's result once it has `count` series."""
        deadline = time.monotonic() + timeout
        while True:
            result = self.query(expression)
            if len(result) >= count or time.monotonic() > deadline:
                return result
            time.sleep(0.5)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def two_meters_scraped(program):
    """Both programs' series are there, told apart by instance, with their own levels."""
    ports = [free_port() for _ in LEVELS]
    runs = []
    prometheus = None
    try:
        for port, level in zip(ports, LEVELS):
            run = Wattline(program, "--headless", "--simulate", "--metrics", str(port),
                           "--sim-level", str(level))
            runs.append(run)
            run.wait_for_line(rf"metrics on http://127\.0\.0\.1:{port}/metrics")
        prometheus = Prometheus([f"127.0.0.1:{port}" for port in ports])
        levels = prometheus.wait_for('wattline_level_dbm{job="wattline"}', len(LEVELS))
        by_instance = {series["metric"]["instance"]: series for series in levels}
        check(len(by_instance) == len(LEVELS), f"{levels}")
        for port, level in zip(ports, LEVELS):
            series = by_instance[f"127.0.0.1:{port}"]
            labels = series["metric"]
            check(labels["meter"] == "sim" and labels["range"] == "2" and labels["unit"] == "dBm",
                  f"{labels}")
            check(abs(float(series["value"][1]) - level) < 0.5, f"{series}")
        for name in ("wattline_level_min_dbm", "wattline_level_max_dbm"):
            result = prometheus.wait_for(name, len(LEVELS))
            values = sorted(float(s["value"][1]) for s in result)
            check(all(abs(v - l) < 0.5 for v, l in zip(values, sorted(LEVELS))), f"{name}: {values}")
        # Counters that grow: hundreds of readings a second, no failures.
        rates = prometheus.wait_for("rate(wattline_readings_total[5s]) > 100", len(LEVELS), 30)
        check(len(rates) == len(LEVELS), f"reading rates {rates}")
        failures = prometheus.query("wattline_failures_total")
        check(len(failures) == len(LEVELS) and all(s["value"][1] == "0" for s in failures),
              f"{failures}")
        connected = prometheus.query("wattline_meter_connected == 1")
        check(len(connected) == len(LEVELS), f"{connected}")
        build = prometheus.query("wattline_build_info")
        check(len(build) == len(LEVELS) and build[0]["metric"]["version"], f"{build}")
        for run in runs:
            check(run.stop() == 0, f"stderr {run.lines}")
    finally:
        if prometheus:
            prometheus.close()
        for run in runs:
            run.close()


if __name__ == "__main__":
    main([two_meters_scraped])
