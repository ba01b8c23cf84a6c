#!/usr/bin/env python3
"""Serves the browser build's page (scripts/web.sh; the folder web/publish.py
lays out) on loopback, for playing and for the browser test, as the
documented nginx deployment (web/nginx.conf) serves it:

- the types browsers insist on (application/wasm, which streaming
  compilation needs; application/manifest+json);
- the precompressed copy a browser accepts (NAME.br before NAME.gz, by
  Accept-Encoding and its q-values), with Vary: Accept-Encoding;
- files named by their content (NAME.HASH.EXT) kept by browsers for a year
  (immutable); the rest (index.html, sw.js, the manifest) asked for again
  each time (no-cache), answered 304 when their ETag or date still holds.

    web/serve.py [--dir build-web/page] [--host 127.0.0.1] [--port 8080]

--port 0 picks a free port. The first line printed is the page's address."""
import argparse
import email.utils
import hashlib
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
}
HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z]+$")
LONG_LIVED = "public, max-age=31536000, immutable"
# The precompressed copies, the one preferred first.
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


def accepted(header):
    """The codings the Accept-Encoding header allows, each with its q-value."""
    out = {}
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        name = name.strip().lower()
        if not name:
            continue
        q = 1.0
        m = re.search(r"q\s*=\s*([0-9.]+)", params)
        if m:
            try:
                q = float(m.group(1))
            except ValueError:
                q = 0.0
        out[name] = q
    return out


def choose_encoding(header, available):
    """The coding to send ('' for the file as it is), from those available."""
    q = accepted(header)
    best, best_q = "", 0.0
    for name, _ in ENCODINGS:
        if name not in available:
            continue
        v = q.get(name, q.get("*", 0.0))
        if v > best_q:
            best, best_q = name, v
    return best


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send(head_only=False)

    def do_HEAD(self):
        self.send(head_only=True)

    def send(self, head_only):
        path = urllib.parse.urlsplit(self.path).path
        if path.endswith("/"):
            path += "index.html"
        name = os.path.basename(path)
        ext = os.path.splitext(name)[1]
        # Only the page's own files, straight from its folder.
        if path.count("/") != 1 or ext not in TYPES or name.startswith("."):
            return self.send_error(404)
        file = os.path.join(self.root, name)
        if not os.path.isfile(file):
            return self.send_error(404)
        available = {coding for coding, suffix in ENCODINGS if os.path.isfile(file + suffix)}
        coding = choose_encoding(self.headers.get("Accept-Encoding"), available)
        sent = file + dict(ENCODINGS)[coding] if coding else file
        with open(sent, "rb") as f:
            body = f.read()
        etag = '"%s%s"' % (hashlib.sha256(body).hexdigest()[:20], "-" + coding if coding else "")
        modified = os.path.getmtime(file)
        headers = [
            ("Content-Type", TYPES[ext]),
            ("Cache-Control", LONG_LIVED if HASHED.search(name) else "no-cache"),
            ("ETag", etag),
            ("Last-Modified", email.utils.formatdate(modified, usegmt=True)),
            ("Vary", "Accept-Encoding"),
            ("X-Content-Type-Options", "nosniff"),
        ]
        if self.unchanged(etag, modified):
            self.send_response(304)
            for h in headers[1:]:
                self.send_header(*h)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        for h in headers:
            self.send_header(*h)
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def unchanged(self, etag, modified):
        match = self.headers.get("If-None-Match")
        if match is not None:
            return match.strip() == "*" or etag in [t.strip() for t in match.split(",")]
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                return int(modified) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                return False
        return False

    def log_message(self, fmt, *args):
        if os.environ.get("ORB_SERVE_QUIET") != "1":
            sys.stderr.write("serve: %s %s\n" % (self.address_string(), fmt % args))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dir", default="build-web/page")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=8080)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.dir, "index.html")):
        sys.exit("serve.py: no index.html in %s; build it with scripts/web.sh" % a.dir)
    Handler.root = a.dir
    server = http.server.ThreadingHTTPServer((a.host, a.port), Handler)
    host = "[%s]" % a.host if ":" in a.host else a.host
    print("http://%s:%d/" % (host, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
