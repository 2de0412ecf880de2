"""Publishing to Debian's mosquitto broker, read back by a real MQTT client: one summary per
interval computed from every reading (a one-conversion spike in fast mode shows in its
interval's max), the retained status with its last will, Home Assistant discovery, and a broker
that goes away and comes back."""

import json
import signal
import time

from broker import Broker, Subscriber
from wattline_run import Wattline, check, main

PREFIX = "wattline/sim"
READING = PREFIX + "/reading"
STATUS = PREFIX + "/status"


def publish(program, broker, *extra):
    run = Wattline(program, "--headless", "--simulate", "--mqtt", f"127.0.0.1:{broker.port}",
                   *extra)
    try:
        run.wait_for_line(r"connected to the MQTT broker")
    except BaseException:
        run.close()
        raise
    return run


def near(value, expected, tolerance=0.5):
    return value is not None and abs(value - expected) <= tolerance


def intervals_follow_the_step_and_the_spike(program):
    """Fast mode, -20 dBm stepping to -10 dBm at 2 s, one conversion at 0 dBm at 4 s: every
    interval's message has the levels of all its readings; the spike is one interval's max
    only; the mean is the mean power."""
    broker = Broker()
    subscriber = Subscriber(broker)
    run = None
    try:
        run = publish(program, broker, "--speed", "fast", "--sim-step", "-10@2",
                      "--sim-spike", "0@4.5")
        subscriber.wait_for(lambda t, p, r: t == READING and json.loads(p)["readings"] > 0
                            and near(json.loads(p)["max"], 0.0), timeout=20,
                            what="interval with the spike")
        time.sleep(1.5)
        check(run.stop() == 0, f"exit code, stderr {run.lines}")
        intervals = [m for m in subscriber.readings(READING) if m["readings"] > 0]
        check(len(intervals) >= 4, f"{len(intervals)} intervals")
        for m in intervals:
            check(m["unit"] == "dBm" and m["misses"] >= 0 and m["failures"] == 0, f"{m}")
            check(m["min"] <= m["mean"] <= m["max"] and m["min"] <= m["last"] <= m["max"], f"{m}")
            check(m["frequency_hz"] == 1e9 and m["offset_db"] == 0, f"{m}")
            check(not any(m["flags"].values()), f"flags in {m}")
            check(m["uncertainty_db"] is not None, f"no uncertainty in {m}")
        # Fast mode: hundreds of readings per interval.
        check(all(m["readings"] > 200 for m in intervals[1:-1]), f"{[m['readings'] for m in intervals]}")
        spiked = [m for m in intervals if m["max"] > -5]
        check(len(spiked) == 1, f"spike in {len(spiked)} intervals: {[m['max'] for m in intervals]}")
        spike = spiked[0]
        check(near(spike["max"], 0.0) and near(spike["min"], -10.0), f"{spike}")
        # One reading of hundreds barely moves the mean power.
        check(near(spike["mean"], -10.0, 1.0), f"{spike}")
        check(near(intervals[0]["mean"], -20.0) and near(intervals[-1]["mean"], -10.0),
              f"{intervals[0]} ... {intervals[-1]}")
        stepped = [m for m in intervals if m["min"] < -15 and m["max"] > -15]
        check(len(stepped) == 1, f"the step shows in {len(stepped)} intervals")
        check(-20 < stepped[0]["mean"] < -10, f"{stepped[0]}")
        times = [m["time"] for m in intervals]
        check(times == sorted(times), f"times out of order: {times}")
        # A clean end leaves the retained status offline.
        subscriber.wait_for(lambda t, p, r: t == STATUS and p == "offline", what="offline")
    finally:
        if run:
            run.close()
        subscriber.close()
        broker.close()


def retained_status_discovery_and_last_will(program):
    """A client that comes later finds online and both sensors' discovery retained; killed
    without a goodbye, the broker says offline for it."""
    broker = Broker()
    run = publish(program, broker)
    later = None
    try:
        later = Subscriber(broker)
        later.wait_for(lambda t, p, r: t == STATUS and p == "online" and r, what="retained online")
        configs = {}
        for kind, unit in (("level", "dBm"), ("power", "W")):
            topic = f"homeassistant/sensor/wattline_sim/{kind}/config"
            _, payload, _ = later.wait_for(lambda t, p, r: t == topic and r, what=topic)
            config = json.loads(payload)
            check(config["state_topic"] == READING and config["availability_topic"] == STATUS,
                  f"{config}")
            check(config["unit_of_measurement"] == unit, f"{config}")
            configs[kind] = config
        check(configs["level"]["unique_id"] != configs["power"]["unique_id"], "same unique_id")
        # The template's field is in the messages.
        _, payload, _ = later.wait_for(lambda t, p, r: t == READING, what="reading")
        check(json.loads(payload)["power_w"] > 0, payload)
        later.close()
        later = None
        run.process.send_signal(signal.SIGKILL)
        run.wait()
        # The broker sees the socket close at once and gives the will.
        after = Subscriber(broker, STATUS)
        try:
            after.wait_for(lambda t, p, r: p == "offline" and r, timeout=20, what="last will")
        finally:
            after.close()
    finally:
        if later:
            later.close()
        run.close()
        broker.close()


def broker_away_and_back(program):
    """The broker stops for a few seconds: measuring goes on, the program says so, reconnects on
    its own, and the intervals of the outage arrive afterwards from its queue."""
    broker = Broker()
    run = publish(program, broker, "--mqtt-interval", "0.2")
    subscriber = None
    try:
        broker.stop()
        run.wait_for_line(r"lost the MQTT broker")
        stopped = time.time()
        time.sleep(3)
        broker.start()
        subscriber = Subscriber(broker, READING)
        subscriber.wait_for(lambda t, p, r: True, timeout=30, what="reading after the outage")
        time.sleep(1.0)
        check(sum(1 for line in run.lines if "connected to the MQTT broker" in line) == 2,
              f"{run.lines}")
        # Messages timed during the outage, measured then and sent now.
        outage = [m for m in subscriber.readings(READING)
                  if stopped + 0.5 < _epoch(m["time"]) < stopped + 2.5]
        check(len(outage) >= 5, f"{len(outage)} messages from the outage")
        check(all(m["readings"] > 0 for m in outage), "the measuring stopped during the outage")
        check(run.stop() == 0, f"stderr {run.lines}")
    finally:
        if subscriber:
            subscriber.close()
        run.close()
        broker.close()


def _epoch(iso):
    from datetime import datetime
    return datetime.fromisoformat(iso.replace("Z", "+00:00")).timestamp()


if __name__ == "__main__":
    main([intervals_follow_the_step_and_the_spike, retained_status_discovery_and_last_will,
          broker_away_and_back])
