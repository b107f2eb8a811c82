#!/usr/bin/env python3
"""Memory and threads of quarvelin-vembo through a storm of resizes of a large face.

Run by hand after a build (the default build folder is build/):

    python3 core/renderer/svg/preparation/bench/resize_storm.py --build build

The program starts under a fresh Xvfb with a generated face file of about --bytes bytes
(shapes, and four hands that the preparation draws), waits until the face is drawn at full
size and then --settle seconds more, and samples its resident memory (VmRSS) and thread count
from /proc: the settled figures. Then it resizes the program's window --resizes times
within --storm seconds (xdotool windowsize), each size different from the one before, and
samples every 20 ms until the last size is drawn ("Clock prepared for <last size>") and
--after seconds more. It prints the settled figures, the peaks over the storm and after, the
figures when the storm ended, the peak resident memory the kernel noted (VmHWM), and the
time from the first resize to the last size drawn.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "support", "testing", "python"))
import virtual_display  # noqa: E402
PATIENCE = 300.0  # only catches a program that never gets there
HANDS = ("hours", "minutes", "seconds", "ring")


def face_text(size):
    """A face of about `size` bytes: small squares in the drawing and four hands."""
    head = '<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000" viewBox="0 0 1000 1000">'
    hands = "".join(
        f'<g id="{hand}">' + "".join(
            f'<rect x="{495 + k}" y="{100 + 60 * k}" width="10" height="50" fill="#{k}{k}0"/>' for k in range(6))
        + "</g>" for hand in HANDS)
    values = ("$hour * 30", "$minute * 6", "$second * 6", "$second * -6")
    tail = "<metadata><quarvelin>" + "".join(
        f'<rotate id="{hand}" value="{value}" center-x="500" center-y="500"/>' for hand, value in zip(HANDS, values)
    ) + "</quarvelin></metadata></svg>"
    shapes = []
    used = len(head) + len(hands) + len(tail)
    i = 0
    while True:
        shape = f'<rect x="{i % 997}" y="{(i * 7) % 991}" width="3" height="3" fill="#369"/>'
        if used + len(shape) > size:
            break
        shapes.append(shape)
        used += len(shape)
        i += 1
    return head + "".join(shapes) + hands + tail


def start_xvfb(width, height, folder):
    return virtual_display.start_xvfb(width, height, folder, PATIENCE)


def status(pid):
    """(VmRSS MiB, VmHWM MiB, threads) of a live process."""
    fields = {}
    with open(f"/proc/{pid}/status") as text:
        for line in text:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM", "Threads"):
                fields[name] = int(value.split()[0])
    return fields["VmRSS"] / 1024.0, fields["VmHWM"] / 1024.0, fields["Threads"]


def log_has(path, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return text in log.read()
    except FileNotFoundError:
        return False


def wait_until(what, process, check):
    give_up = time.time() + PATIENCE
    while time.time() < give_up:
        if check():
            return
        if process.poll() is not None:
            sys.exit(f"the program ended (code {process.returncode}) before {what}")
        time.sleep(0.02)
    sys.exit(f"no {what} within {PATIENCE:.0f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--program", help="the program (default: <build>/bin/quarvelin-vembo)")
    parser.add_argument("--bytes", type=int, default=1_040_000, help="the size of the generated face")
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    parser.add_argument("--resizes", type=int, default=30)
    parser.add_argument("--storm", type=float, default=4.0, help="seconds the resizes take")
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--after", type=float, default=3.0)
    args = parser.parse_args()
    program = args.program or os.path.join(args.build, "bin", "quarvelin-vembo")

    with tempfile.TemporaryDirectory(prefix="quarvelin_storm_") as folder:
        face = os.path.join(folder, "large.svg")
        with open(face, "w", encoding="utf-8") as out:
            out.write(face_text(args.bytes))
        xvfb, display = start_xvfb(args.width, args.height, folder)
        log_path = os.path.join(folder, "program.log")
        env = {k: v for k, v in os.environ.items() if k not in ("EGL_PLATFORM", "QUARVELIN_LOG_FILE")}
        env.update({"DISPLAY": display, "QUARVELIN_LOG": "info", "QUARVELIN_LOG_FILE": log_path,
                    "XDG_CONFIG_HOME": os.path.join(folder, "config")})
        process = subprocess.Popen([program, face], env=env, stdout=open(os.path.join(folder, "out"), "w"),
                                   stderr=subprocess.STDOUT)
        try:
            wait_until("full size background", process, lambda: log_has(log_path, "Full size background ready"))
            time.sleep(args.settle)
            settled = status(process.pid)
            windows = subprocess.run(["xdotool", "search", "--pid", str(process.pid)], env=env, capture_output=True,
                                     text=True).stdout.split()
            if not windows:
                sys.exit("no window of the program found")
            window = windows[-1]
            sizes = [(args.width - 37 * (k % 9) - 11 * k, args.height - 23 * (k % 7) - 7 * k)
                     for k in range(1, args.resizes + 1)]
            peak_rss, peak_threads = settled[0], settled[2]
            started = time.time()
            for k, (w, h) in enumerate(sizes):
                subprocess.run(["xdotool", "windowsize", window, str(w), str(h)], env=env, check=True)
                until = started + args.storm * (k + 1) / len(sizes)
                while True:
                    rss, _, threads = status(process.pid)
                    peak_rss, peak_threads = max(peak_rss, rss), max(peak_threads, threads)
                    if time.time() >= until:
                        break
                    time.sleep(0.02)
            ended = status(process.pid)
            storm_seconds = time.time() - started
            last = f"Clock prepared for {sizes[-1][0]}x{sizes[-1][1]} "
            while not log_has(log_path, last):
                if process.poll() is not None:
                    sys.exit(f"the program ended (code {process.returncode}) before drawing the last size")
                if time.time() - started > PATIENCE:
                    sys.exit("the last size was not drawn in time")
                rss, _, threads = status(process.pid)
                peak_rss, peak_threads = max(peak_rss, rss), max(peak_threads, threads)
                time.sleep(0.02)
            drawn = time.time() - started
            after_until = time.time() + args.after
            while time.time() < after_until:
                rss, _, threads = status(process.pid)
                peak_rss, peak_threads = max(peak_rss, rss), max(peak_threads, threads)
                time.sleep(0.02)
            final = status(process.pid)
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            xvfb.terminate()
            xvfb.wait()

    print(f"face {args.bytes} bytes, {len(HANDS)} hands, {args.resizes} resizes in {storm_seconds:.1f} s "
          f"at up to {args.width}x{args.height} under Xvfb")
    print(f"settled:          {settled[0]:7.0f} MiB resident, {settled[2]} threads")
    print(f"storm ended:      {ended[0]:7.0f} MiB resident, {ended[2]} threads")
    print(f"peak (sampled):   {peak_rss:7.0f} MiB resident, {peak_threads} threads "
          f"(+{peak_threads - settled[2]} over settled)")
    print(f"peak (VmHWM):     {final[1]:7.0f} MiB")
    print(f"{args.after:.0f} s after drawn: {final[0]:7.0f} MiB resident, {final[2]} threads")
    print(f"last size drawn {drawn:.1f} s after the first resize")


if __name__ == "__main__":
    main()
