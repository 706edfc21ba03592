"""A WebSocket echo server on 127.0.0.1 for the std:ws cases, standard library
only: `python3 echo_server.py <port file>` writes the port it listens on and
serves one client. Text and binary messages come back as they were sent; the
text "oversize" is answered by a frame whose length field claims 17 MiB,
"masked" by a masked frame, "bigcontrol" by a ping of 126 bytes, and "ping"
by a ping frame before the echo. Serves three clients, one after another."""
import base64
import hashlib
import socket
import struct
import sys

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def frame(opcode, payload):
    head = bytes([0x80 | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    return head + payload


def serve(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        request += conn.recv(1024)
    key = ""
    for line in request.decode().split("\r\n"):
        if line.lower().startswith("sec-websocket-key:"):
            key = line.split(":", 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
    conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: %s\r\n\r\n" % accept).encode())
    while True:
        b0, b1 = read_exact(conn, 2)
        opcode, n = b0 & 0x0F, b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", read_exact(conn, 2))[0]
        elif n == 127:
            n = struct.unpack(">Q", read_exact(conn, 8))[0]
        mask = read_exact(conn, 4) if b1 & 0x80 else b"\0\0\0\0"
        payload = bytes(c ^ mask[i % 4] for i, c in enumerate(read_exact(conn, n)))
        if opcode == 8:
            conn.sendall(frame(8, payload[:2]))
            return
        if opcode == 10:
            continue
        if opcode == 1 and payload == b"oversize":
            conn.sendall(bytes([0x82, 127]) + struct.pack(">Q", 17 * 1024 * 1024))
            continue
        if opcode == 1 and payload == b"masked":
            conn.sendall(bytes([0x81, 0x82, 1, 2, 3, 4, 0x69 ^ 1, 0x69 ^ 2]))
            continue
        if opcode == 1 and payload == b"bigcontrol":
            conn.sendall(bytes([0x89, 126]) + struct.pack(">H", 126) + b"x" * 126)
            continue
        if opcode == 1 and payload == b"ping":
            conn.sendall(frame(9, b"hi"))
        conn.sendall(frame(opcode, payload))


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    for _ in range(3):
        conn, _ = listener.accept()
        conn.settimeout(30)
        try:
            serve(conn)
        except (EOFError, OSError):
            pass
        conn.close()


main()
