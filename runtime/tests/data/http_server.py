#!/usr/bin/env python3
"""Loopback HTTP(S) server for the download tests.

Prints "PORT <n>" once listening on 127.0.0.1, logs every request to --log and
ends by itself after --lifetime seconds. Routes:
  /f/<name>             the file <name> of --root
  /status/<code>        that status with a small HTML page
  /empty                200 with no body
  /drop                 announces 200000 bytes, sends 20000, cuts the connection
  /endless/<kb>         <kb> blocks of 1024 bytes, no length announced
  /endless/<name>       (a name not all digits) blocks until the client hangs up
  /trickle/<kb>/<ms>    <kb> blocks of 1024 bytes, one every <ms> milliseconds
  /stall                2048 bytes, then nothing for 30 s
  /drip/<s>[/<name>]    announces 100000 bytes, sends 2 a second for at most <s>
                        seconds, then closes
  /ua                   the User-Agent header as the body
  /tofile               a redirect to a file:// address
  /download/<name>      the file download/<name> of --root, shaped by companion
                        files beside it: <name>.status (that status with the
                        file as its body), <name>.cut (announces that many bytes
                        more than it sends, then closes), <name>.slow ("W B": waits
                        W ms, then sends 256-byte blocks B ms apart)
  /download/version.*   (when download/<name> is absent) the file version.txt of
                        --root, or "Version 10.2.6"
With --tls every connection logs "TLS handshake" and, when it fails, "TLS failed".
A request line with an absolute address (a proxy request) is logged as PROXY.
"""
import argparse
import http.server
import itertools
import os
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--lifetime", type=float, default=180)
    args = ap.parse_args()
    lock = threading.Lock()

    def log(line):
        with lock, open(args.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def send_body(self, code, body, ctype="application/octet-stream"):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_download(self, fp):
            def companion(ext):
                p = fp + ext
                return open(p, encoding="utf-8").read().split() if os.path.isfile(p) else None
            body = open(fp, "rb").read()
            status = companion(".status")
            cut = companion(".cut")
            slow = companion(".slow")
            self.send_response(int(status[0]) if status else 200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body) + (int(cut[0]) if cut else 0)))
            self.end_headers()
            try:
                if slow:
                    self.wfile.flush()
                    time.sleep(int(slow[0]) / 1000.0)
                    for i in range(0, len(body), 256):
                        self.wfile.write(body[i:i + 256])
                        self.wfile.flush()
                        time.sleep(int(slow[1]) / 1000.0)
                else:
                    self.wfile.write(body)
                    self.wfile.flush()
                if cut:
                    self.close_connection = True
                    self.connection.shutdown(2)
            except OSError:
                pass

        def do_GET(self):
            raw = self.path
            proxied = raw.startswith("http://") or raw.startswith("https://")
            path = urllib.parse.urlsplit(raw).path if proxied else raw.split("?")[0]
            ua = self.headers.get("User-Agent", "")
            log(("PROXY " if proxied else "GET ") + raw + "\tUA " + ua)
            parts = [urllib.parse.unquote(p) for p in path.split("/") if p]
            if parts[:1] == ["f"] and len(parts) == 2:
                fp = os.path.join(args.root, parts[1])
                if not os.path.isfile(fp):
                    return self.send_body(404, b"<html>missing</html>", "text/html")
                with open(fp, "rb") as f:
                    return self.send_body(200, f.read())
            if parts[:1] == ["status"]:
                code = int(parts[1])
                body = b"" if len(parts) > 2 else b"<html><body>error page</body></html>"
                return self.send_body(code, body, "text/html")
            if parts == ["empty"]:
                return self.send_body(200, b"")
            if parts == ["drop"]:
                self.send_response(200)
                self.send_header("Content-Length", "200000")
                self.end_headers()
                self.wfile.write(b"PK" + b"x" * 19998)
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if parts[:1] == ["trickle"]:
                kb, ms = int(parts[1]), int(parts[2])
                self.send_response(200)
                self.send_header("Content-Length", str(kb * 1024))
                self.end_headers()
                try:
                    for i in range(kb):
                        self.wfile.write(bytes([65 + i % 26]) * 1024)
                        self.wfile.flush()
                        time.sleep(ms / 1000.0)
                except OSError:
                    pass
                return
            if parts[:1] == ["drip"] and len(parts) >= 2:
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                try:
                    self.wfile.flush()
                    for i in range(int(parts[1])):
                        self.wfile.write(b"PK" if i == 0 else b"dd")
                        self.wfile.flush()
                        time.sleep(1)
                except OSError:
                    pass
                self.close_connection = True
                return
            if parts == ["stall"]:
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                try:
                    self.wfile.write(b"s" * 2048)
                    self.wfile.flush()
                    time.sleep(30)
                except OSError:
                    pass
                return
            if parts == ["ua"]:
                return self.send_body(200, ua.encode("utf-8"), "text/plain")
            if parts[:1] == ["toftp"] and len(parts) == 3:
                # A redirect to an FTP server: /toftp/<port>/<name>
                self.send_response(302)
                self.send_header("Location", "ftp://127.0.0.1:%s/%s" % (parts[1], parts[2]))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if parts[:1] == ["endless"] and len(parts) == 2:
                # Streams <kb> kilobytes with no length announced; any other name
                # streams until the client hangs up.
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                try:
                    blocks = range(int(parts[1])) if parts[1].isdigit() else itertools.count()
                    for i in blocks:
                        self.wfile.write(b"PK" + b"e" * 1022)
                except OSError:
                    pass
                self.close_connection = True
                return
            if parts == ["tofile"]:
                self.send_response(302)
                self.send_header("Location", "file:///etc/hostname")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if parts[:1] == ["download"] and len(parts) == 2 and not parts[1].startswith("."):
                fp = os.path.join(args.root, "download", parts[1])
                if os.path.isfile(fp):
                    return self.send_download(fp)
            if parts[:1] == ["download"] and len(parts) == 2 and parts[1].startswith("version."):
                fp = os.path.join(args.root, "version.txt")
                body = open(fp, "rb").read() if os.path.isfile(fp) else b"Version 10.2.6"
                return self.send_body(200, body, "text/html")
            return self.send_body(404, b"<html>not found</html>", "text/html")

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        tls = None

        def get_request(self):
            sock, addr = self.socket.accept()
            if self.tls is None:
                return sock, addr
            log("TLS handshake")
            try:
                return self.tls.wrap_socket(sock, server_side=True), addr
            except (ssl.SSLError, OSError):
                log("TLS failed")
                sock.close()
                raise

    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
        server.tls = ctx
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
