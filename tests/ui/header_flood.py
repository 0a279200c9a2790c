#!/usr/bin/env python3
"""Another local user's flood of the web host on 127.0.0.1: requests without any mark of the run.

Holds `idle` connections that each send many requests for a page file and never read the
answers (a worker writes into each until its time-out), and sends whole request headers from
`senders` threads at about `rate` a second on fresh connections, each closed unread after a
few more. Prints "flooding" once the idle connections are up and the headers flow; ends
after `seconds`, after `count` headers or on SIGTERM, printing "sent <n> headers".
Loopback only.
Usage: header_flood.py <port> [seconds] [count]
"""
import signal
import socket
import sys
import threading
import time

IDLE = 300
RATE = 3300
SENDERS = 4
REQUESTS_PER_IDLE = 200


def request(port, path):
    return (f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            f"User-Agent: flood\r\n\r\n").encode()


def connect(port):
    connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A small receive window, so that the host's answers fill it at once.
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    connection.settimeout(5)
    connection.connect(("127.0.0.1", port))
    return connection


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    port = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    end = [time.monotonic() + seconds]
    signal.signal(signal.SIGTERM, lambda *_: end.__setitem__(0, 0))
    sent = [0]
    lock = threading.Lock()

    idle = []
    pipelined = request(port, "/ui/MainUI/index.html") * REQUESTS_PER_IDLE
    for _ in range(IDLE):
        try:
            connection = connect(port)
            connection.setblocking(False)
            try:
                connection.send(pipelined)
            except BlockingIOError:
                pass
            idle.append(connection)
        except OSError:
            pass

    header = request(port, "/ui/MainUI/main.js")

    def send_headers():
        open_ones = []
        interval = SENDERS / RATE
        next_at = time.monotonic()
        while time.monotonic() < end[0]:
            with lock:
                if sent[0] >= count:
                    break
                sent[0] += 1
            try:
                connection = connect(port)
                connection.sendall(header)
                open_ones.append(connection)
            except OSError:
                pass
            if len(open_ones) > 8:
                open_ones.pop(0).close()
            next_at += interval
            delay = next_at - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            else:
                next_at = time.monotonic()
        for connection in open_ones:
            connection.close()

    senders = [threading.Thread(target=send_headers, daemon=True) for _ in range(SENDERS)]
    for sender in senders:
        sender.start()
    print(f"flooding with {len(idle)} idle connections", flush=True)

    for sender in senders:
        while sender.is_alive():
            sender.join(0.2)
    for connection in idle:
        connection.close()
    print(f"sent {sent[0]} headers", flush=True)


if __name__ == "__main__":
    main()
