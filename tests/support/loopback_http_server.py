#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for download tests.

Usage: loopback_http_server.py ROOT
Prints "PORT <n>" once it listens. GET /path serves ROOT/path (404 when
missing; a folder gives its index.html). A path under /truncated/ serves the
file at the rest of the path but announces twice its length and closes the
connection half way, as a broken transfer would. A path under /stall/ sends
the headers and 100 bytes of the file, then nothing, as a stalled mirror
would. A path under /trickle/ sends the headers, then one byte of the file
every half second, as a mirror that trickles would. A path under /drip/
sends 2 KiB of the file a second: a slow mirror just above the speed floor,
which only a cancel ends early. /relay/<port>/<path> asks the loopback
server on <port> for /<path> (GET, or POST with the request's body) and
drips its answer the same way: a slow mirror in front of, say, a rapid
repository. /slow-relay/<port>/<path> does the same at 512 bytes a second,
below the speed floor. Hostile answers:
/endless/<name> sends zeros without end and without a length;
/redirect/<n>/<path> redirects n times before it serves /<path>;
/redirect-to/<scheme>/<rest> redirects to <scheme>://<rest>;
/auth/<user>/<password>/<path> serves /<path> only with those credentials;
/auth-hex/<hex>/<path> only with the credential ("user:password") the hex
digits spell, any bytes.
With --log-requests (after ROOT) it prints "GET <path>" for each request.
With --require-auth HEX (after ROOT) every request needs the basic
authorisation of the bytes HEX spells ("user:password", any bytes); others
get 401, and "AUTH REFUSED <path>" is printed.
Stops on SIGTERM.
"""
import base64
import http.server
import os
import signal
import sys
import time
import urllib.error
import urllib.parse
import urllib.request


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def refuse_unauthorised(self):
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="maps"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    def drip(self, data, step=2048):
        try:
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(1)
        except OSError:
            return

    def relay(self, body=None):
        parts = self.path.split("/", 3)
        url = "http://127.0.0.1:%d/%s" % (int(parts[2]), parts[3] if len(parts) > 3 else "")
        try:
            with urllib.request.urlopen(urllib.request.Request(url, data=body, method=self.command)) as answer:
                code, data = answer.status, answer.read()
        except urllib.error.HTTPError as e:
            code, data = e.code, e.read()
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.drip(data, 512 if self.path.startswith("/slow-relay/") else 2048)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.startswith(("/relay/", "/slow-relay/")):
            return self.relay(body)
        self.send_error(405)

    def do_GET(self):
        if LOG_REQUESTS:
            sys.stdout.write("GET %s\n" % self.path)
            sys.stdout.flush()
        if REQUIRED_AUTH is not None and self.headers.get("Authorization") != REQUIRED_AUTH:
            sys.stdout.write("AUTH REFUSED %s\n" % self.path)
            sys.stdout.flush()
            return self.refuse_unauthorised()
        if self.path.startswith(("/relay/", "/slow-relay/")):
            return self.relay()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = path.split("/")
        if path.startswith("/endless/"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            self.close_connection = True
            chunk = bytes(1 << 16)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        if path.startswith("/redirect/") and len(parts) > 3:
            hops = int(parts[2])
            rest = "/".join(parts[3:])
            return self.redirect("/%s" % rest if hops <= 1 else "/redirect/%d/%s" % (hops - 1, rest))
        if path.startswith("/redirect-to/") and len(parts) > 3:
            return self.redirect("%s://%s" % (parts[2], "/".join(parts[3:])))
        if path.startswith("/auth/") and len(parts) > 4:
            wanted = "Basic " + base64.b64encode(("%s:%s" % (parts[2], parts[3])).encode()).decode()
            if self.headers.get("Authorization") != wanted:
                return self.refuse_unauthorised()
            path = "/" + "/".join(parts[4:])
        elif path.startswith("/auth-hex/") and len(parts) > 3:
            wanted = "Basic " + base64.b64encode(bytes.fromhex(parts[2])).decode()
            if self.headers.get("Authorization") != wanted:
                return self.refuse_unauthorised()
            path = "/" + "/".join(parts[3:])
        truncated = path.startswith("/truncated/")
        if truncated:
            path = path[len("/truncated"):]
        stalled = path.startswith("/stall/")
        if stalled:
            path = path[len("/stall"):]
        trickled = path.startswith("/trickle/")
        if trickled:
            path = path[len("/trickle"):]
        dripped = path.startswith("/drip/")
        if dripped:
            path = path[len("/drip"):]
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if not (local == ROOT or local.startswith(ROOT + os.sep)):
            return self.send_error(403)
        if os.path.isdir(local):
            local = os.path.join(local, "index.html")
        if not os.path.isfile(local):
            return self.send_error(404)
        size = os.path.getsize(local)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size * 2 if truncated else size))
        self.end_headers()
        with open(local, "rb") as f:
            if trickled:
                try:
                    while True:
                        byte = f.read(1)
                        if not byte:
                            return
                        self.wfile.write(byte)
                        self.wfile.flush()
                        time.sleep(0.5)
                except OSError:
                    return
            if dripped:
                return self.drip(f.read())
            if stalled:
                self.wfile.write(f.read(100))
                self.wfile.flush()
                time.sleep(600)
                return
            if truncated:
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                self.close_connection = True
                return
            while True:
                chunk = f.read(1 << 20)
                if not chunk:
                    break
                self.wfile.write(chunk)


ROOT = os.path.realpath(sys.argv[1])
LOG_REQUESTS = "--log-requests" in sys.argv[2:]
REQUIRED_AUTH = None
if "--require-auth" in sys.argv[2:]:
    credential = bytes.fromhex(sys.argv[sys.argv.index("--require-auth") + 1])
    REQUIRED_AUTH = "Basic " + base64.b64encode(credential).decode()
# Clients that hang up mid-transfer make tracebacks nobody reads.
sys.stderr = open(os.devnull, "w")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
sys.stdout.write("PORT %d\n" % server.server_address[1])
sys.stdout.flush()
server.serve_forever()
