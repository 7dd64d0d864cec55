#!/usr/bin/python3
"""A real FTP server for the tests: Debian's pyftpdlib on a free loopback
port, serving one folder.

  ftpserver.py [--root] DIR [--port-file FILE] [--cert PEM --key PEM]
               [--tls-data-required] [--refuse-prot] [--passive-ports FIRST-LAST]
               [--extra-name NAME ...] [--start-dir PATH]

The chosen port is printed on standard output and, with --port-file, written
to FILE. Anonymous log-in is always allowed (read-only); when the environment
holds ZN7FTP_USER, that user logs in with ZN7FTP_PASSWORD and may write.
With --cert/--key the server offers explicit TLS (AUTH TLS); with
--tls-data-required it refuses data connections in the clear after PROT P is
missing; with --refuse-prot it answers PROT P with 534, so data goes in the
clear. --extra-name adds names no file system would hold (such as "../x")
to every directory listing. --start-dir PATH (a path of the served tree)
is where every session starts after its log-on, as a home folder would be.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root_pos", nargs="?", metavar="DIR")
    ap.add_argument("--root")
    ap.add_argument("--port-file")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--tls-data-required", action="store_true")
    ap.add_argument("--passive-ports")
    ap.add_argument("--extra-name", action="append", default=[])
    ap.add_argument("--refuse-prot", action="store_true")
    ap.add_argument("--start-dir")
    args = ap.parse_args()
    args.root = args.root or args.root_pos
    if not args.root:
        ap.error("the folder to serve is required")
    logging.basicConfig(level=logging.WARNING)

    auth = DummyAuthorizer()
    auth.add_anonymous(args.root)
    user = os.environ.get("ZN7FTP_USER")
    if user:
        auth.add_user(user, os.environ.get("ZN7FTP_PASSWORD", ""), args.root,
                      perm="elradfmwMT")

    extra = args.extra_name

    class FS(AbstractedFS):
        def listdir(self, path):
            return list(super().listdir(path)) + extra

    if args.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        handler = TLS_FTPHandler
        handler.certfile = args.cert
        handler.keyfile = args.key or args.cert
        handler.tls_control_required = True
        handler.tls_data_required = args.tls_data_required and not args.refuse_prot
        if args.refuse_prot:
            class RefusingProt(handler):
                def ftp_PROT(self, line):
                    self.respond("534 Request denied for policy reasons.")
            handler = RefusingProt
    else:
        handler = FTPHandler
    if args.start_dir:
        start_dir = args.start_dir

        class StartingElsewhere(handler):
            def on_login(self, username):
                self.fs.cwd = start_dir
        handler = StartingElsewhere
    handler.authorizer = auth
    handler.abstracted_fs = FS
    if args.passive_ports:
        first, last = (int(p) for p in args.passive_ports.split("-"))
        handler.passive_ports = range(first, last + 1)

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
