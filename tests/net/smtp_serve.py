# Loopback SMTP servers for the mail tests (aiosmtpd, run with the system Python).
# Usage: smtp_serve.py MODE FOLDER
#   store   takes every message and stores it in FOLDER
#   secure  the same, but only after STARTTLS and AUTH (user "jdoe", password
#           "s3cret"); makes a self-signed certificate FOLDER/cert.pem first
#   silent  takes the envelope but never answers the end of DATA
#   hold    stores every message as "store" does, but answers the end of DATA only
#           once the file FOLDER/release exists
# Binds 127.0.0.1 on a free port, prints the port on its first line, and serves
# until its standard input closes. A stored message N gives N.eml (as received),
# N.env (sender and recipients, one a line), N.body (the text part) and N.attach
# (the attachment, decoded) with N.name (its file name).
import asyncio
import email
import email.policy
import os
import socket
import ssl
import subprocess
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


class Store:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        if mode == "silent":
            await asyncio.sleep(3600)
        Store.count += 1
        base = os.path.join(folder, str(Store.count))
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        for part in message.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            payload = part.get_payload(decode=True) or b""
            if name:
                with open(base + ".attach", "wb") as f:
                    f.write(payload)
                with open(base + ".name", "w") as f:
                    f.write(name)
            elif part.get_content_type() == "text/plain":
                with open(base + ".body", "wb") as f:
                    f.write(payload)
        # The raw message last: its presence tells that the others are written.
        with open(base + ".eml", "wb") as f:
            f.write(envelope.content)
        if mode == "hold":
            while not os.path.exists(os.path.join(folder, "release")):
                await asyncio.sleep(0.02)
        return "250 Message accepted for delivery"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"jdoe" and auth_data.password == b"s3cret"
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


kwargs = {}
if mode == "secure":
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    kwargs = dict(tls_context=context, require_starttls=True, auth_required=True, authenticator=authenticate)
else:
    kwargs = dict(auth_require_tls=False)

port = free_port()
controller = Controller(Store(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
