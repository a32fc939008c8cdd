#!/usr/bin/python3
"""Loopback FTP server for the publishing tests and benchmarks.

Serves --root to one user on 127.0.0.1, on a port of the system's choosing, and
prints "PORT <n>" once it accepts connections. Ends when its standard input closes,
so a test that dies does not leave it behind.

Faults on request:
  --drop-on NAME     the first upload of a file called NAME loses its connections
                     after the first chunk of data has arrived
  --nlst FILE        every name listing (NLST) answers with the bytes of FILE
  --max-connections N  refuses a connection beyond N at once (421 in place of the greeting)
Watching on request:
  --login-log FILE   appends a line "ok" or "refused" to FILE for every login attempt
A slow link on request:
  --reply-delay MS   every control reply reaches the client MS milliseconds after the
                     server sent it, as over a link with that latency: the clients talk to
                     a relay that holds back what the server says on the control connection
                     without holding up other replies or other connections
A slow link to another server on request:
  --relay-to PORT    serves no FTP: only the relay of --reply-delay, in front of PORT on 127.0.0.1
                     (an sshd, say)
Encryption on request:
  --tls PEM          offers explicit TLS (AUTH TLS) with the certificate and key in PEM
"""
import argparse
import logging
import os
import queue
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def start_delay_relay(server_port, delay):
    """Listens on a port of its own and relays every connection to server_port; bytes from
    the server reach the client `delay` seconds after they left the server. Data connections
    go to the server directly (its passive replies name 127.0.0.1). Returns the port."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def client_to_server(client, server):
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
        except OSError:
            pass
        try:
            server.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def server_to_client(server, client):
        pending = queue.Queue()

        def deliver():
            while True:
                due, data = pending.get()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                try:
                    if data is None:
                        break
                    client.sendall(data)
                except OSError:
                    break
            # The server has ended the session: both sides go, which also wakes the other thread.
            for s in (client, server):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

        threading.Thread(target=deliver, daemon=True).start()
        try:
            while True:
                data = server.recv(65536)
                pending.put((time.monotonic() + delay, data or None))
                if not data:
                    break
        except OSError:
            pending.put((time.monotonic() + delay, None))

    def accept():
        while True:
            client, _ = listener.accept()
            server = socket.create_connection(("127.0.0.1", server_port))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=client_to_server, args=(client, server), daemon=True).start()
            threading.Thread(target=server_to_client, args=(server, client), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--refusal", default="Usuario o clave no validos.")
    parser.add_argument("--drop-on")
    parser.add_argument("--nlst")
    parser.add_argument("--tls")
    parser.add_argument("--reply-delay", type=float, default=0)
    parser.add_argument("--max-connections", type=int, default=0)
    parser.add_argument("--login-log")
    parser.add_argument("--relay-to", type=int, default=0)
    args = parser.parse_args()

    if args.relay_to:
        print("PORT %d" % start_delay_relay(args.relay_to, args.reply_delay / 1000.0), flush=True)
        sys.stdin.buffer.read()
        os._exit(0)

    logging.basicConfig(level=logging.ERROR)

    class Authorizer(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            ok = username == args.user and password == args.password
            if args.login_log:
                with open(args.login_log, "a") as log:
                    log.write("ok\n" if ok else "refused\n")
            if not ok:
                raise AuthenticationFailed(args.refusal)

    authorizer = Authorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    dropped = {"done": False}

    class FaultyDTP(DTPHandler):
        def handle_read(self):
            super().handle_read()
            handler = self.cmd_channel
            if getattr(handler, "drop_pending", False) and not dropped["done"]:
                dropped["done"] = True
                handler.close()

        handle_read_event = handle_read  # the base class aliases it to its own handle_read

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler

        base = TLS_FTPHandler
        base.certfile = args.tls

    class Handler(base):
        def ftp_STOR(self, file, mode="w"):
            self.drop_pending = args.drop_on is not None and os.path.basename(file) == args.drop_on
            return super().ftp_STOR(file, mode)

        def ftp_NLST(self, path):
            if args.nlst:
                with open(args.nlst, "rb") as listing:
                    self.push_dtp_data(listing.read(), cmd="NLST")
                return path
            return super().ftp_NLST(path)

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.001
    Handler.dtp_handler = FaultyDTP

    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64
    server.max_cons_per_ip = args.max_connections  # 0: no limit
    port = server.socket.getsockname()[1]
    if args.reply_delay:
        port = start_delay_relay(port, args.reply_delay / 1000.0)
    print("PORT %d" % port, flush=True)

    def watch_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
