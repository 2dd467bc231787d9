# A loopback HTTP server for the network tests: binds 127.0.0.1 on a free port, prints
# the port on its first line, and serves until its standard input closes.
import http.server
import socketserver
import sys
import threading
import time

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

    def do_GET(self):
        path = self.path
        if path.endswith("/page"):
            self.send(200, TABLE.encode())
        elif path.endswith("/notable"):
            self.send(200, b"<html><body><p>Nothing measured here.</p></body></html>\n")
        elif path.endswith("/silent"):
            time.sleep(30)
        elif path.endswith("/big"):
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


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
