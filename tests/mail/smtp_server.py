#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

Prints the port it listens on as the first line of standard output and runs
until standard input closes. Each message received is stored in --out as
mail-N.eml (the DATA text as received), mail-N.json (envelope sender and
recipients, whether the session was encrypted and authenticated) and
mail-N.decoded.txt (From, To, Subject and the text body as Python's e-mail
parser reads them). Every
authentication attempt appends a line to auth.log in --out.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class ConventionalSMTP(SMTP):
    # The challenges most servers send (aiosmtpd's own differ).
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


class Recorder:
    def __init__(self, out, refuse_recipients):
        self.out = out
        self.refuse_recipients = refuse_recipients
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse_recipients:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "mail-%d" % self.count)
        content = envelope.original_content or envelope.content
        with open(base + ".eml.tmp", "wb") as f:
            f.write(content)
        transport = server.transport
        encrypted = session.ssl is not None or (
            transport is not None and transport.get_extra_info("ssl_object") is not None)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": bool(encrypted),
            "authenticated": bool(session.authenticated),
            "login": session.login_data.login.decode() if session.login_data else None,
        }
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        # What a mail program shows: headers and body decoded by Python's
        # own e-mail parser.
        message = email.message_from_bytes(content, policy=email.policy.default)
        body = message.get_body(preferencelist=("plain",))
        with open(base + ".decoded.txt", "w", encoding="utf-8", newline="") as f:
            f.write("From: %s\nTo: %s\nSubject: %s\n\n" % (message["from"], message["to"],
                                                           message["subject"]))
            f.write(body.get_content() if body is not None else "")
        # The .eml appears last and whole: the test waits for it.
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 Message accepted for delivery"


class Authenticator:
    def __init__(self, user, password, out):
        self.user = user.encode()
        self.password = password.encode()
        self.out = out

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == self.user and auth_data.password == self.password
        with open(os.path.join(self.out, "auth.log"), "a") as f:
            f.write("%s %s %s\n" % (mechanism, auth_data.login.decode(errors="replace"),
                                    "ok" if ok else "refused"))
        return AuthResult(success=ok, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--auth", help="USER:PASSWORD accepted by AUTH")
    parser.add_argument("--auth-required", action="store_true")
    parser.add_argument("--refuse-recipients", action="store_true")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    authenticator = None
    if args.auth:
        user, password = args.auth.split(":", 1)
        authenticator = Authenticator(user, password, args.out)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Recorder(args.out, args.refuse_recipients)

    def factory():
        return ConventionalSMTP(
            handler,
            hostname="mail.test",
            tls_context=None if args.implicit_tls else context,
            authenticator=authenticator,
            auth_required=args.auth_required,
            auth_require_tls=False,
            auth_exclude_mechanism=["PLAIN"],
            loop=loop,
        )

    server = loop.run_until_complete(loop.create_server(
        factory, host=args.host, port=0, ssl=context if args.implicit_tls else None))
    print(server.sockets[0].getsockname()[1], flush=True)

    def stdin_closed():
        if not sys.stdin.buffer.read1(4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), stdin_closed)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    import warnings
    warnings.simplefilter("ignore")
    main()
