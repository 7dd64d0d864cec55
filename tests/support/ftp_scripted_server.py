#!/usr/bin/python3
"""A scripted FTP server for the misbehaviour no real server produces.

  ftp_scripted_server.py --script FILE --port-file FILE --log FILE

It listens on a free loopback port (written to --port-file), takes one
client and plays the script: a JSON list of steps, each a list whose first
item names the action:

  ["send", TEXT]          write TEXT on the control connection, unchanged
                          (the script gives its own CR LF, LF or nothing)
  ["expect"]              read one command line (CR LF) and log it
  ["sleep", SECONDS]
  ["pasv"]                listen for a data connection and send the 227
  ["pasv", HOST]          the same, the 227 naming HOST ("10,1,2,3")
                          instead of the loopback address
  ["pasv", HOST, PORT]    a 227 naming HOST and PORT, nothing listening
  ["sendbytes", TEXT]     write TEXT one byte at a time
  ["accept"]              accept the passive data connection
  ["connect", SOURCE]     connect to the address of the last PORT command,
                          from the loopback address SOURCE
  ["data", TEXT]          write TEXT on the data connection
  ["bulk", COUNT, LINE]   write LINE COUNT times on the data connection
  ["dataclose"]           close the data connection
  ["datareset"]           break the data connection off: close it with a
                          reset (RST), as a connection that broke does
  ["datacheck"]           log "DATA-WAITING N": the bytes the client has
                          already sent on the data connection
  ["recvall", FILE]       read the data connection to its end, write what
                          came to FILE, log "DATA N" and close it
  ["recvall", FILE, "keep"]
                          the same, but the data connection is left open
  ["close"]               close the control connection
  ["flood", SECONDS, TEXT, PAUSE]
                          write TEXT again and again on the control
                          connection for SECONDS (or until the client
                          goes): blocks of about 4 KB, or with PAUSE
                          seconds given, TEXT once every PAUSE seconds
  ["dataflood", SECONDS, TEXT, PAUSE]
                          the same on the data connection
  ["floodbytes", BYTES, TEXT]
                          write TEXT again and again on the control
                          connection, in blocks of about 4 KB, until at
                          least BYTES have gone (or the client goes), at
                          whatever pace the client reads; this and the
                          floods above log "FLOOD N", the bytes that went

Every command line received is appended to --log as it arrives. After the
script the server goes on logging commands until the client closes, at
most 60 s.
"""
import argparse
import json
import socket
import struct
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.script, encoding="utf-8") as f:
        steps = json.load(f)

    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.getsockname()[1])
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    server.settimeout(60)
    control, _ = server.accept()
    control.settimeout(30)
    # The log holds the bytes received as they came (read back as Latin-1).
    log = open(args.log, "a", buffering=1, encoding="latin-1")
    pending = b""
    last_port = None
    listener = None
    data = None
    kept = []

    def read_command():
        nonlocal pending, last_port
        while b"\r\n" not in pending:
            chunk = control.recv(65536)
            if not chunk:
                return None
            pending += chunk
        line, pending = pending.split(b"\r\n", 1)
        text = line.decode("latin-1")
        log.write(text.replace("\n", "\\n") + "\n")
        if text.upper().startswith("PORT "):
            n = [int(x) for x in text[5:].split(",")]
            last_port = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
        return text

    try:
        for step in steps:
            action = step[0]
            if action == "send":
                control.sendall(step[1].encode("latin-1"))
            elif action == "expect":
                if read_command() is None:
                    break
            elif action == "sleep":
                time.sleep(step[1])
            elif action == "pasv":
                host = step[1] if len(step) > 1 else "127,0,0,1"
                if len(step) > 2:
                    p = step[2]
                else:
                    listener = socket.socket()
                    listener.bind(("127.0.0.1", 0))
                    listener.listen(1)
                    listener.settimeout(30)
                    p = listener.getsockname()[1]
                control.sendall(("227 Entering Passive Mode (%s,%d,%d).\r\n"
                                 % (host, p // 256, p % 256)).encode())
            elif action == "sendbytes":
                control.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                for b in step[1].encode("latin-1"):
                    control.sendall(bytes([b]))
                    time.sleep(0.002)
            elif action == "accept":
                data, _ = listener.accept()
            elif action == "connect":
                data = socket.socket()
                data.bind((step[1], 0))
                data.settimeout(10)
                try:
                    data.connect(last_port)
                except OSError:
                    data = None
            elif action == "data":
                try:
                    data.sendall(step[1].encode("latin-1"))
                except OSError:
                    pass
            elif action == "bulk":
                block = step[2].encode("latin-1") * 1024
                try:
                    for _ in range(step[1] // 1024):
                        data.sendall(block)
                except OSError:
                    pass
            elif action == "datacheck":
                waiting = 0
                if data is not None:
                    data.setblocking(False)
                    try:
                        waiting = len(data.recv(1 << 20, socket.MSG_PEEK))
                    except BlockingIOError:
                        waiting = 0
                    data.setblocking(True)
                    data.settimeout(10)
                log.write("DATA-WAITING %d\n" % waiting)
            elif action == "recvall":
                got = b""
                try:
                    while True:
                        chunk = data.recv(65536)
                        if not chunk:
                            break
                        got += chunk
                except OSError:
                    pass
                with open(step[1], "wb") as f:
                    f.write(got)
                log.write("DATA %d\n" % len(got))
                if len(step) > 2 and step[2] == "keep":
                    kept.append(data)
                else:
                    data.close()
                data = None
            elif action == "dataclose":
                if data is not None:
                    data.close()
                data = None
            elif action == "datareset":
                if data is not None:
                    data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                    struct.pack("ii", 1, 0))
                    data.close()
                data = None
            elif action in ("flood", "dataflood"):
                sock = control if action == "flood" else data
                block = step[2].encode("latin-1")
                pause = step[3] if len(step) > 3 else 0
                if not pause:
                    block *= max(1, 4096 // len(block))
                deadline = time.time() + step[1]
                sent = 0
                try:
                    while time.time() < deadline:
                        sock.sendall(block)
                        sent += len(block)
                        if pause:
                            time.sleep(pause)
                except OSError:
                    pass
                log.write("FLOOD %d\n" % sent)
            elif action == "floodbytes":
                block = step[2].encode("latin-1")
                block *= max(1, 4096 // len(block))
                sent = 0
                try:
                    while sent < step[1]:
                        control.sendall(block)
                        sent += len(block)
                except OSError:
                    pass
                log.write("FLOOD %d\n" % sent)
            elif action == "close":
                control.close()
                return
        deadline = time.time() + 60
        while time.time() < deadline and read_command() is not None:
            pass
    except (OSError, socket.timeout):
        pass


if __name__ == "__main__":
    main()
