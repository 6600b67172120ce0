#!/usr/bin/env python3
"""A slow link on the loopback address, for window tests of network play.

    slow_link.py LISTEN_PORT HOST_PORT DELAY_FILE

Datagrams that reach 127.0.0.1:LISTEN_PORT go on to 127.0.0.1:HOST_PORT, and
the host's answers back to whoever sent last, each after a one-way delay: the
number of milliseconds written in DELAY_FILE (read again every tenth of a
second, so a test can make the link slow in the middle of a match; 0 when the
file is missing). Runs until it is killed.
"""
import heapq
import select
import socket
import sys
import time


def main():
    listen_port, host_port, delay_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", listen_port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    host = ("127.0.0.1", host_port)
    joiner = None
    due = []  # (when, order, socket, to, datagram)
    order = 0
    delay = 0.0
    delay_read = 0.0
    while True:
        now = time.monotonic()
        if now - delay_read >= 0.1:
            delay_read = now
            try:
                with open(delay_file) as f:
                    delay = float(f.read().strip() or 0) / 1000.0
            except (OSError, ValueError):
                delay = 0.0
        timeout = 0.1 if not due else max(0.0, min(0.1, due[0][0] - now))
        ready, _, _ = select.select([front, back], [], [], timeout)
        now = time.monotonic()
        for sock in ready:
            data, sender = sock.recvfrom(65536)
            if sock is front:
                joiner = sender
                heapq.heappush(due, (now + delay, order, back, host, data))
            elif joiner is not None:
                heapq.heappush(due, (now + delay, order, front, joiner, data))
            order += 1
        while due and due[0][0] <= time.monotonic():
            _, _, sock, to, data = heapq.heappop(due)
            sock.sendto(data, to)


if __name__ == "__main__":
    main()
