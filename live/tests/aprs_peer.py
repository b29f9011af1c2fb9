#!/usr/bin/env python3
"""The APRS peer of the tests.

  aprs_peer.py agw SOURCE DESTINATION KIND   (data on stdin as hex)
      prints, as hex, an AGW monitor frame: the 36-byte header packed with struct
      and the data (header line, CR, information field, CR, NUL, as the caller gives).

  aprs_peer.py serve PORTFILE RECORDFILE SEND...
      listens on 127.0.0.1 (a free port, written to PORTFILE), takes one connection,
      records the bytes it receives up to the login line's CR LF into RECORDFILE (hex),
      then sends every SEND (hex) as a send of its own, 50 ms apart, and ends when the
      client closes or after 10 s."""
import os, socket, struct, sys, time


def agw(source, destination, kind, data):
    header = struct.pack('<B3xcxBx10s10sII', 0, kind.encode(), 0xF0,
                         source.encode(), destination.encode(), len(data), 0)
    return header + data


def serve(portfile, recordfile, sends):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    listener.settimeout(10)
    with open(portfile + '.tmp', 'w') as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(portfile + '.tmp', portfile)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        return
    conn.settimeout(10)
    received = b''
    deadline = time.time() + 10
    while time.time() < deadline:
        if len(received) > 36 and received.endswith(b'\r\n') and received.count(b'\r\n') >= 2:
            break
        try:
            chunk = conn.recv(4096)
        except socket.timeout:
            break
        if not chunk:
            break
        received += chunk
    # Written aside and renamed, so that the test never reads a half-written record.
    with open(recordfile + '.tmp', 'w') as f:
        f.write(received.hex())
    os.rename(recordfile + '.tmp', recordfile)
    for s in sends:
        conn.sendall(bytes.fromhex(s))
        time.sleep(0.05)
    conn.settimeout(10)
    try:
        while conn.recv(4096):
            pass
    except (socket.timeout, ConnectionError):
        pass
    conn.close()
    listener.close()


if __name__ == '__main__':
    if sys.argv[1] == 'agw':
        data = bytes.fromhex(sys.stdin.read().strip())
        sys.stdout.write(agw(sys.argv[2], sys.argv[3], sys.argv[4], data).hex())
    else:
        serve(sys.argv[2], sys.argv[3], sys.argv[4:])
