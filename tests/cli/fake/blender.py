#!/usr/bin/env python3
# Stands in for Blender in the Cycles tests. FAKE_BLENDER_MODE says what it
# does: "ok" writes the picture the scene asks for (left half clear, right
# half orange at alpha 128) after a few sample lines; "crash" dies of
# SIGSEGV, "fail" exits 1, "nothing" exits 0 without a picture, "hang"
# waits to be ended. Every run leaves its arguments and pid in FAKE_BLENDER_LOG.
import json
import os
import signal
import struct
import sys
import time
import zlib

mode = os.environ.get("FAKE_BLENDER_MODE", "ok")
log = os.environ.get("FAKE_BLENDER_LOG")
if log:
    with open(log, "a") as f:
        f.write(json.dumps({"pid": os.getpid(), "argv": sys.argv}) + "\n")
folder = sys.argv[sys.argv.index("--") + 1]
print("Blender 3.4.1 (fake)", flush=True)
for n in range(0, 5):
    print("Fra:1 Mem:1M | Time:00:00.01 | Mem:1M, Peak:1M | Scene, ViewLayer | Sample %d/4" % n, flush=True)
if mode == "crash":
    print("Writing: crash log", flush=True)
    os.kill(os.getpid(), signal.SIGSEGV)
if mode == "fail":
    print("Error: Python: something broke in the scene", flush=True)
    sys.exit(1)
if mode == "nothing":
    sys.exit(0)
if mode == "hang":
    time.sleep(60)
    sys.exit(0)

with open(os.path.join(folder, "scene.json")) as f:
    scene = json.load(f)
width, height = scene["width"], scene["height"]
rows = b""
for y in range(height):
    row = b"\0"
    for x in range(width):
        row += bytes((0, 0, 0, 0)) if x < width // 2 else bytes((200, 100, 50, 128))
    rows += row


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
with open(os.path.join(folder, scene["output"]), "wb") as f:
    f.write(png)
