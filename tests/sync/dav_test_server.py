#!/usr/bin/python3
"""Scripted CardDAV servers on loopback for the sync's authentication tests.

  dav_test_server.py digest USER PASSWORD
      An empty address book at /book/ that demands Digest (RFC 7616, MD5,
      qop=auth) and refuses Basic. It answers the probe (PROPFIND) and
      sync-collection (REPORT). Prints "PORT n".
  dav_test_server.py redirect
      Two servers: the first redirects every request to the second, on
      another port (another origin), which asks for a password. Prints
      "PORT first second", then "AUTHORIZATION" for each request that
      reached the second carrying credentials, "PLAIN" for each that did not.
"""
import hashlib
import http.server
import os
import sys
import threading

REALM = "oskelo-test"
NONCE = os.urandom(16).hex()

BOOK = (b'<?xml version="1.0"?><multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">'
        b'<response><href>/book/</href><propstat><prop><resourcetype><collection/><C:addressbook/>'
        b'</resourcetype><displayname>Book</displayname></prop><status>HTTP/1.1 200 OK</status>'
        b'</propstat></response></multistatus>')
EMPTY = (b'<?xml version="1.0"?><multistatus xmlns="DAV:"><sync-token>http://example.org/sync/1'
         b'</sync-token></multistatus>')


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_fields(header):
    fields = {}
    for part in header[len("Digest "):].split(","):
        key, _, value = part.strip().partition("=")
        fields[key] = value.strip('"')
    return fields


class Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        if body:
            self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.end_headers()
        self.wfile.write(body)

    def drain(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)


class Digest(Quiet):
    def authorized(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Digest "):
            return False
        f = digest_fields(header)
        if f.get("username") != self.server.user or f.get("nonce") != NONCE or f.get("realm") != REALM:
            return False
        ha1 = md5("%s:%s:%s" % (self.server.user, REALM, self.server.password))
        ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, NONCE, f.get("nc", ""), f.get("cnonce", ""), f.get("qop", ""), ha2))
        return f.get("response") == expected

    def handle_any(self):
        self.drain()
        if not self.authorized():
            challenge = 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, NONCE)
            return self.answer(401, headers=[("WWW-Authenticate", challenge)])
        if self.path.rstrip("/") != "/book":
            return self.answer(404)
        self.answer(207, BOOK if self.command == "PROPFIND" else EMPTY)

    do_PROPFIND = do_REPORT = do_GET = do_PUT = do_DELETE = handle_any


class Elsewhere(Quiet):
    def handle_any(self):
        self.drain()
        print("AUTHORIZATION" if self.headers.get("Authorization") else "PLAIN", flush=True)
        self.answer(401, headers=[("WWW-Authenticate", 'Basic realm="elsewhere"')])

    do_PROPFIND = do_REPORT = do_GET = do_PUT = do_DELETE = handle_any


def redirector(to_port):
    class Redirect(Quiet):
        def handle_any(self):
            self.drain()
            self.answer(301, headers=[("Location", "http://127.0.0.1:%d%s" % (to_port, self.path))])

        do_PROPFIND = do_REPORT = do_GET = do_PUT = do_DELETE = handle_any
    return Redirect


def serve(handler):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    if sys.argv[1] == "digest":
        server = serve(Digest)
        server.user, server.password = sys.argv[2], sys.argv[3]
        print("PORT %d" % server.server_address[1], flush=True)
    else:
        elsewhere = serve(Elsewhere)
        first = serve(redirector(elsewhere.server_address[1]))
        print("PORT %d %d" % (first.server_address[1], elsewhere.server_address[1]), flush=True)
    sys.stdin.read()  # until the test closes it


main()
