#!/usr/bin/python3
"""A scripted Hayes modem on one end of a pseudo-terminal pair.

Usage: dialer_modem.py DEVICE ANSWER RECEIVED_LOG SENT_LOG

Reads the first command up to its carriage return, echoing each byte as a
modem in command mode does, then answers as ANSWER says: "ok", "ok-split"
("OK" in two pieces, a moment apart), "never", "no-carrier" or "busy". Every
byte received goes to RECEIVED_LOG and every byte sent to SENT_LOG as it
happens, so a test can read what the program wrote, the hang-up included.
Prints "ready" once the device is open.
"""
import os
import sys
import time

device, answer, received_log, sent_log = sys.argv[1:5]

ANSWERS = {
    "ok": [b"\r\nOK\r\n"],
    "ok-split": [b"\r\nO", b"K\r\n"],
    "never": [],
    "no-carrier": [b"\r\nNO CARRIER\r\n"],
    "busy": [b"\r\nBUSY\r\n"],
}
pieces = ANSWERS[answer]

# The line is raw already (socat's "raw,echo=0"); setting it again would
# flush what may already be waiting.
fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
with open(received_log, "ab", buffering=0) as received, open(sent_log, "ab", buffering=0) as sent:

    def send(data):
        os.write(fd, data)
        sent.write(data)

    print("ready", flush=True)
    command_done = False
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        received.write(data)
        if command_done:
            continue
        # Echo up to and including the first carriage return.
        cr = data.find(b"\r")
        send(data if cr < 0 else data[: cr + 1])
        if cr < 0:
            continue
        command_done = True
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.3)
            send(piece)
