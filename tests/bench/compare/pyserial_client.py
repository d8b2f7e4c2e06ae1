#!/usr/bin/env python3
"""One contender of scripts/bench-compare.sh: COUNT exchanges with a module
served on DEVICE (varn-sim on a pty) through pyserial, each timed and checked
against the expected reply. Prints the time of each exchange in nanoseconds,
one a line; exits 1 at the first exchange that fails.

  pyserial_client.py DEVICE COUNT MODE COMMAND EXPECTED_REPLY

MODE "read_until": the usual loop, read_until(CR).
MODE "in_waiting": reads what in_waiting says is there, at least one byte,
until the CR has come.
"""
import sys
import time

import serial


def read_until_cr(port):
    return port.read_until(b"\r")


def read_by_in_waiting(port):
    reply = b""
    while not reply.endswith(b"\r"):
        chunk = port.read(max(1, port.in_waiting))
        if not chunk:
            break  # the time-out
        reply += chunk
    return reply


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    device, count, mode, command, expected = sys.argv[1:]
    read = {"read_until": read_until_cr, "in_waiting": read_by_in_waiting}.get(mode)
    if read is None:
        print("pyserial_client: MODE is read_until or in_waiting", file=sys.stderr)
        return 2
    request = command.encode("ascii") + b"\r"
    want = expected.encode("ascii") + b"\r"
    times = []
    with serial.Serial(device, 115200, timeout=1.0) as port:
        for i in range(int(count)):
            begin = time.perf_counter_ns()
            port.write(request)
            reply = read(port)
            end = time.perf_counter_ns()
            if reply != want:
                print(f"pyserial_client: exchange {i} got {reply!r}", file=sys.stderr)
                return 1
            times.append(end - begin)
    sys.stdout.write("".join(f"{t}\n" for t in times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
