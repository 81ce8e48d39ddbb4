#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamp authority on 127.0.0.1 for the signing test.

Answers each POST of an application/timestamp-query with the reply of
`openssl ts -reply`, signed with the certificate and key that the openssl
configuration names (its [tsa] section). Listens on a free port, writes
"http://127.0.0.1:PORT/" to PORT_FILE once it listens, and serves until it
is ended.
    usage: timestamp_authority.py OPENSSL_CONFIG PORT_FILE
"""
import http.server
import os
import subprocess
import sys
import tempfile


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    config = ""

    def do_POST(self):
        if self.headers.get("Content-Type", "") != "application/timestamp-query":
            self.send_error(415, "expected application/timestamp-query")
            return
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        reply = self.stamp(query)
        if reply is None:
            self.send_error(500, "openssl ts -reply failed")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def stamp(self, query):
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", self.config,
                                   "-queryfile", query_file, "-out", reply_file],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                return None
            with open(reply_file, "rb") as reply:
                return reply.read()

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        sys.stderr.write("time-stamp authority: " + (format % args) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: timestamp_authority.py OPENSSL_CONFIG PORT_FILE")
    TimeStampHandler.config = sys.argv[1]
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
    # Written whole, then renamed: the test never reads half a URL.
    with open(sys.argv[2] + ".part", "w", encoding="ascii") as port_file:
        port_file.write(f"http://127.0.0.1:{server.server_address[1]}/\n")
    os.rename(sys.argv[2] + ".part", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
