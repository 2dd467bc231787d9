# A loopback HTTP server for the network tests: binds 127.0.0.1 on a free port, prints
# the port on its first line, and serves until its standard input closes. Given a folder
# as its argument it serves the files under it; paths holding a fault's name play that
# fault (see do_GET).
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse

TABLE = (
    "<html><body>\n<TABLE border=1>\n<TR bgcolor=\"#FFFFE0\">\n<TD>Luftschraube</TD>\n<TD>U [V]</TD>\n"
    "<TD>n [1/min]</TD>\n<TD>Schub [N]</TD>\n</TR>\n<TR bgcolor=\"#FFFFE0\">\n<TD>Prop 10x7 M=8</TD>\n"
    "<TD>11.1</TD>\n<TD>8450</TD>\n<TD>9.81</TD>\n</TR>\n</TABLE>\n</body></html>\n"
)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def served_file(self, path):
        if ROOT is None:
            return None
        full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
        if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def do_GET(self):
        # A request through the proxy names the whole address: its path counts.
        path = urllib.parse.urlsplit(self.path).path
        body = self.served_file(path)
        if body is not None:
            self.send(200, body)
        elif path.endswith("/page"):
            self.send(200, TABLE.encode())
        elif path.endswith("/notable"):
            self.send(200, b"<html><body><p>Nothing measured here.</p></body></html>\n")
        elif "/silent" in path:
            time.sleep(30)
        elif "/steady" in path:
            # Promises 64 MB and sends them steadily, 16384 bytes every 2 ms, for as long as
            # the client reads.
            size = 64 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"x" * 16384
            try:
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    time.sleep(0.002)
            except OSError:
                pass
        elif "/stall" in path:
            # Its headers promise 100000 bytes; then nothing comes.
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
            except OSError:
                pass
            time.sleep(30)
        elif "/slow" in path:
            # Answers at once, then 1000 of its 100000 bytes every 0.2 s.
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"x" * 1000)
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
        elif "/fail500" in path:
            self.send(500, b"internal error\n")
        elif "/loop" in path:
            self.send_response(302)
            self.send_header("Location", path)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif "/cutoff" in path:
            # Promises 200000 bytes, sends half and hangs up.
            self.send_response(200)
            self.send_header("Content-Length", "200000")
            self.end_headers()
            try:
                self.wfile.write(b"x" * 100000)
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
        elif "/big" in path:
            size = 50 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"<p>" + b"x" * 65530 + b"\n"
            try:
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
            except OSError:
                pass
        else:
            self.send(404, b"not found\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


ROOT = os.path.realpath(sys.argv[1]) if len(sys.argv) > 1 else None
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
