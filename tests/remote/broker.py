"""Debian's mosquitto broker on a free loopback port, in a folder of its own, and an MQTT client
(Debian's python3-paho-mqtt) that keeps every message it receives."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from wattline_run import free_port

MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"


class Broker:
    """mosquitto listening on 127.0.0.1:`port` (a free one by default); stop() and start() again
    on the same port, as a broker that goes away and comes back."""

    def __init__(self, port=None):
        if not os.path.exists(MOSQUITTO):
            raise unittest.SkipTest("mosquitto is not installed (scripts/install-deps installs it)")
        self.folder = tempfile.mkdtemp(prefix="wattline-broker-")
        self.port = port or free_port()
        self.config = os.path.join(self.folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "broker.log"), "a")
        self.process = subprocess.Popen([MOSQUITTO, "-c", self.config], stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        self.stop()
        with open(os.path.join(self.folder, "broker.log")) as f:
            raise unittest.SkipTest(f"mosquitto did not start: {f.read()[-500:]}")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.log.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class Subscriber:
    """An MQTT client subscribed to `topic`, keeping (topic, payload, retained, arrival) tuples."""

    def __init__(self, broker, topic="#"):
        try:
            import paho.mqtt.client as mqtt
        except ImportError:
            raise unittest.SkipTest("python3-paho-mqtt is not installed (scripts/install-deps)")
        self.messages = []
        self._changed = threading.Condition()
        self._subscribed = threading.Event()
        self.client = mqtt.Client(clean_session=True)
        self.client.on_message = self._received
        self.client.on_subscribe = lambda *_: self._subscribed.set()
        self.client.connect("127.0.0.1", broker.port, keepalive=30)
        self.client.subscribe(topic, qos=1)
        self.client.loop_start()
        if not self._subscribed.wait(10):
            raise AssertionError("the subscription was not acknowledged")

    def _received(self, client, userdata, message):
        with self._changed:
            self.messages.append((message.topic, message.payload.decode(), bool(message.retain),
                                  time.monotonic()))
            self._changed.notify_all()

    def wait_for(self, predicate, timeout=20.0, what="a message"):
        """The first message for which `predicate(topic, payload, retained)` holds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for topic, payload, retained, _ in self.messages:
                    if predicate(topic, payload, retained):
                        return topic, payload, retained
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no {what}; got {[m[:3] for m in self.messages][-10:]}")
                self._changed.wait(min(left, 0.2))

    def readings(self, topic):
        with self._changed:
            return [json.loads(payload) for t, payload, _, _ in self.messages if t == topic]

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()
