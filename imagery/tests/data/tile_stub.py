#!/usr/bin/env python3
"""A tile and WMS stub on 127.0.0.1: logs every request's path and query, one per
line, and answers each with the bytes of <root>/answer.bin (404 when missing),
sent as the type named in <root>/answer.type (default image/png). Prints
"PORT <n>" once it listens; ends after 120 seconds at most.

Requests under /wms-bin/ are checked as a strict WMS 1.1.1 server checks a GetMap:
every required parameter present once (STYLES too, even when empty), VERSION
1.1.1, SRS EPSG:4326, a box west,south,east,north with west < east and
south < north inside the EPSG:4326 range, and WIDTH/HEIGHT whole numbers. A
request that fails gets a ServiceException document (HTTP 200, as such servers
answer) and the log line ends in " !! <reason>"."""
import http.server
import os
import socketserver
import sys
import threading
import urllib.parse

root, log = sys.argv[1], sys.argv[2]


def wms_fault(path):
    """The reason a strict WMS 1.1.1 server refuses the GetMap, or None."""
    query = urllib.parse.urlsplit(path).query
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
    names = [k.upper() for k, _ in pairs]
    for k in set(names):
        if names.count(k) > 1:
            return "parameter %s given twice" % k
    p = {k.upper(): v for k, v in pairs}
    for k in ("VERSION", "REQUEST", "LAYERS", "STYLES", "SRS", "BBOX", "WIDTH", "HEIGHT", "FORMAT"):
        if k not in p:
            return "missing %s" % k
    if p["VERSION"] != "1.1.1":
        return "unsupported VERSION %s" % p["VERSION"]
    if p["REQUEST"] != "GetMap":
        return "REQUEST %s" % p["REQUEST"]
    if p["SRS"].upper() != "EPSG:4326":
        return "SRS %s" % p["SRS"]
    if not p["LAYERS"]:
        return "no LAYERS"
    styles = p["STYLES"]
    if styles and len(styles.split(",")) != len(p["LAYERS"].split(",")):
        return "STYLES do not match LAYERS"
    try:
        box = [float(v) for v in p["BBOX"].split(",")]
        w, h = int(p["WIDTH"]), int(p["HEIGHT"])
    except ValueError:
        return "BBOX, WIDTH or HEIGHT not a number"
    if len(box) != 4 or not (box[0] < box[2] and box[1] < box[3]):
        return "BBOX not minx,miny,maxx,maxy"
    if box[0] < -180 or box[2] > 360 or box[1] < -90 or box[3] > 90:
        return "BBOX outside EPSG:4326"
    if w < 1 or h < 1:
        return "WIDTH/HEIGHT"
    return None


EXCEPTION = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
             b'<ServiceExceptionReport version="1.1.1"><ServiceException>%s</ServiceException>'
             b'</ServiceExceptionReport>\n')


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        fault = wms_fault(self.path) if self.path.startswith("/wms-bin/") else None
        with open(log, "a") as f:
            f.write(self.path + (" !! " + fault if fault else "") + "\n")
        if fault:
            body = EXCEPTION % fault.encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.ogc.se_xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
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
