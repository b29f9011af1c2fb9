#!/usr/bin/env python3
"""Loopback anonymous FTP server for the download tests.

Serves --root read-only to the anonymous user on --host:--port (port 0: any free
port), prints "PORT <n>" once listening, logs every command
to --log as "<host> <command>", and ends by itself after --lifetime seconds.
"""
import argparse
import logging
import os
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=180)
    args = ap.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    lock = threading.Lock()

    auth = DummyAuthorizer()
    auth.add_anonymous(args.root)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            with lock, open(args.log, "a", encoding="utf-8") as f:
                f.write("%s %s\n" % (args.host, line))
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = auth
    Handler.permit_foreign_addresses = True
    server = FTPServer((args.host, args.port), Handler)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
