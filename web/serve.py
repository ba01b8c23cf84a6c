#!/usr/bin/env python3
"""Serves the browser build (scripts/web.sh) on loopback for playing and for
the browser test: the page's files with the types browsers insist on
(application/wasm for streaming compilation), the gzip copy of a file when
the browser accepts it, and no caching, so a rebuilt game is what the next
reload gets.

    web/serve.py [--dir build-web] [--host 127.0.0.1] [--port 8080]

--port 0 picks a free port. The first line printed is the page's address."""
import argparse
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
}


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def do_GET(self):
        self.send(head_only=False)

    def do_HEAD(self):
        self.send(head_only=True)

    def send(self, head_only):
        path = urllib.parse.urlsplit(self.path).path
        if path.endswith("/"):
            path += "index.html"
        name = os.path.basename(path)
        # Only the page's own files, straight from the build folder.
        if path.count("/") != 1 or os.path.splitext(name)[1] not in TYPES or name.startswith("."):
            return self.send_error(404)
        file = os.path.join(self.root, name)
        if not os.path.isfile(file):
            return self.send_error(404)
        gz = file + ".gz"
        use_gz = "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(gz) \
            and os.path.getmtime(gz) >= os.path.getmtime(file)
        with open(gz if use_gz else file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES[os.path.splitext(name)[1]])
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        if use_gz:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def log_message(self, fmt, *args):
        if os.environ.get("ORB_SERVE_QUIET") != "1":
            sys.stderr.write("serve: %s %s\n" % (self.address_string(), fmt % args))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dir", default="build-web")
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
