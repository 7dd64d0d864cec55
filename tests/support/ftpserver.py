#!/usr/bin/python3
"""A real FTP server on a free loopback port for the tests (Debian's pyftpdlib).

    ftpserver.py ROOT [--port-file FILE] [--cert PEM --key PEM] [--extra-name NAME ...]

Serves ROOT to anonymous users, read-only. When ZN7_FTP_USER is set, that user
(password ZN7_FTP_PASSWORD) may also log in, with full rights in ROOT. With
--cert and --key the server speaks explicit TLS (AUTH TLS). --extra-name adds a
name to every directory listing, for names no file system holds ("../x").
The port is printed on standard output as the first line, and written to
--port-file when given (a test waits for either).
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
    parser = argparse.ArgumentParser(description="Loopback FTP server for tests.")
    parser.add_argument("root", help="folder served")
    parser.add_argument("--port-file", help="file the port is written to")
    parser.add_argument("--cert", help="TLS certificate (PEM)")
    parser.add_argument("--key", help="TLS private key (PEM)")
    parser.add_argument("--extra-name", action="append", default=[],
                        help="name added to every listing")
    args = parser.parse_args()
    if bool(args.cert) != bool(args.key):
        parser.error("--cert and --key go together")

    logging.basicConfig(level=logging.WARNING)

    extra = list(args.extra_name)

    class ListingFS(AbstractedFS):
        def listdir(self, path):
            return list(super().listdir(path)) + extra

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root)
    user = os.environ.get("ZN7_FTP_USER")
    if user:
        authorizer.add_user(user, os.environ.get("ZN7_FTP_PASSWORD", ""), args.root,
                            perm="elradfmwMT")

    if args.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        handler = TLS_FTPHandler
        handler.certfile = args.cert
        handler.keyfile = args.key
    else:
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = ListingFS

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.address[1]
    if args.port_file:
        tmp = args.port_file + ".part"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
