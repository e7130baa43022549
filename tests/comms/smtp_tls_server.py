#!/usr/bin/python3
# The mail server of the TLS fault cases: aiosmtpd on HOST:PORT, offering
# STARTTLS with CERT and KEY (none with --no-tls), and AUTH PLAIN and LOGIN
# (only once encrypted, unless --no-tls) for USER with PASSWORD; any other
# password gets 535. Each command's verb goes to RECORD, one a line (never
# its arguments: no credential reaches a file), and each message taken to
# the maildir BOX.
import argparse, asyncio, mailbox, ssl, sys, warnings
warnings.filterwarnings("ignore")
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

p = argparse.ArgumentParser()
p.add_argument("--host", default="127.0.0.1")
p.add_argument("--port", type=int, default=587)
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--no-tls", action="store_true")
p.add_argument("--user", default="ann")
p.add_argument("--password", required=True)
p.add_argument("--record", required=True)
p.add_argument("--box", required=True)
a = p.parse_args()

def record(verb):
    with open(a.record, "a") as f:
        f.write(verb + "\n")

class Recording(SMTP):
    pass

for verb in ["EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"]:
    original = getattr(SMTP, "smtp_" + verb)
    async def wrapped(self, arg, _verb=verb, _original=original):
        record(_verb)
        return await _original(self, arg)
    setattr(Recording, "smtp_" + verb, wrapped)

class Box:
    async def handle_DATA(self, server, session, envelope):
        mailbox.Maildir(a.box, create=True).add(envelope.original_content)
        return "250 OK"

def authenticate(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == a.user.encode() and data.password == a.password.encode()
    return AuthResult(success=ok, handled=False)

class Server(Controller):
    def factory(self):
        context = None
        if not a.no_tls:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(a.cert, a.key)
        return Recording(self.handler, tls_context=context, require_starttls=False,
                         auth_require_tls=not a.no_tls, authenticator=authenticate, hostname="localhost")

server = Server(Box(), hostname=a.host, port=a.port)
server.start()
print("ready", flush=True)
import signal
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
try:
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
finally:
    server.stop()
