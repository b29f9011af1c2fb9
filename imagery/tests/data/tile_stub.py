#!/usr/bin/env python3
"""A tile and WMS stub on 127.0.0.1: logs every request's path and query, one per
line, and answers each with the bytes of <root>/answer.bin (404 when missing),
sent as the type named in <root>/answer.type (default image/png). Prints
"PORT <n>" once it listens; ends after 120 seconds at most."""
import http.server
import os
import socketserver
import sys
import threading

root, log = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.path + "\n")
        body_path = os.path.join(root, "answer.bin")
        if not os.path.isfile(body_path):
            body, kind, code = b"<html><body>missing</body></html>", "text/html", 404
        else:
            with open(body_path, "rb") as f:
                body = f.read()
            kind_path = os.path.join(root, "answer.type")
            kind = open(kind_path).read().strip() if os.path.isfile(kind_path) else "image/png"
            code = 200
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = socketserver.TCPServer(("127.0.0.1", 0), Handler)
threading.Timer(120, lambda: os._exit(0)).start()
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
