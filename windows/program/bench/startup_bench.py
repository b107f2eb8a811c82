#!/usr/bin/env python3
"""Start-up, CPU per presented frame and memory of quarvelin-vembo beside a bare yardstick.

Run by hand after a build (the default build folder is build/):

    python3 windows/program/bench/startup_bench.py --build build --runs 5

Two pairs are measured, each program beside its yardstick:
  - the program with the built-in face as delivered (its minute and second balls follow the
    milliseconds, so it draws at the 16 ms cadence of an animating face), beside the bare
    program presenting every 16 ms;
  - the program with the built-in face ticking (the same face as a face file without the
    millisecond terms, so it draws one frame a second), beside the bare program presenting
    every second;
  - on request (--pairs preview), the program as a preview inside a 320x240 host window,
    beside the bare program presenting every 16 ms; the preview presents to no surface (its
    frames are copied into the host's window), so its frames are counted by the view's debug
    line of each frame.
Each --face FILE adds a pair: the program with that face file beside the bare program
presenting every second (a face that changes once a second, or never).
The bare program (bin/quarvelin_bare_present) opens the same full-screen window, makes the
Dawn device with a surface for it and presents one window-sized texture per frame.

The runs are interleaved (program, bare, program, bare, ...), each under a fresh Xvfb of the
given size, so that both sides of a ratio see the same machine load. Presents are counted
exactly: QUARVELIN_PRESENT_COUNTER makes the GPU layer of both programs count every
successful present in a shared file and note the wall-clock time of the first one.

Per run it takes: the time from the process start to the first present; to the first clock
frame (the program: its "First frame rendered" line; bare: its first present); the start-up
steps of the "Startup" timer lines; then, one second after the first clock frame, over 10 s:
the presents, the process's CPU time per present, the X server's CPU, and at the end the
peak resident memory (VmHWM) and the thread count. It prints the medians of the runs, each
figure of the program beside the bare program's and their ratio.
"""

import argparse
import ctypes
import ctypes.util
import datetime
import os
import re
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "support", "testing", "python"))
import virtual_display  # noqa: E402
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PATIENCE = 120.0  # only catches a program that never gets there
WINDOW = 10.0
LINE_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z ")
STEP_LINE = re.compile(r"\] Startup: (.+) took (\S+)$")
TOTAL_LINE = re.compile(r"\] Startup: total (\S+)$")
DURATION = re.compile(r"^([0-9.]+)(s|ms|µs|ns)$")
UNIT_MS = {"s": 1000.0, "ms": 1.0, "µs": 0.001, "ns": 0.000001}


def start_xvfb(width, height, folder):
    return virtual_display.start_xvfb(width, height, folder, PATIENCE)


class HostWindow:
    """A mapped top-level window of the given size on the display (a preview's host), made
    through Xlib; it lives as long as this object's connection."""

    def __init__(self, display, width, height):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                                  ctypes.c_ulong]
        self.xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit(f"cannot open the display {display}")
        root = self.xlib.XDefaultRootWindow(self.display)
        self.window = self.xlib.XCreateSimpleWindow(self.display, root, 0, 0, width, height, 0, 0, 0)
        self.xlib.XMapWindow(self.display, self.window)
        self.xlib.XSync(self.display, 0)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return float("nan")


def presents(path):
    """(presents so far, wall-clock seconds of the first present or None)."""
    try:
        with open(path, "rb") as counter:
            data = counter.read(16)
    except FileNotFoundError:
        return 0, None
    if len(data) < 16:
        return 0, None
    count, first_ns = struct.unpack("<QQ", data)
    return count, (first_ns / 1e9 if count and first_ns else None)


def read_log(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()
    except FileNotFoundError:
        return []


def line_time(line):
    match = LINE_TIME.match(line)
    if not match:
        return None
    moment = datetime.datetime.fromisoformat(match.group(1)).replace(tzinfo=datetime.timezone.utc)
    return moment.timestamp()


def duration_ms(text):
    match = DURATION.match(text)
    return float(match.group(1)) * UNIT_MS[match.group(2)] if match else float("nan")


def wait_until(what, process, check):
    give_up = time.time() + PATIENCE
    while time.time() < give_up:
        found = check()
        if found is not None:
            return found
        if process.poll() is not None:
            sys.exit(f"the program ended (code {process.returncode}) before {what}")
        time.sleep(0.005)
    sys.exit(f"no {what} within {PATIENCE:.0f} s")


def one_run(config, args, folder):
    xvfb, display = start_xvfb(args.width, args.height, folder)
    log_path = os.path.join(folder, "program.log")
    counter_path = os.path.join(folder, "presents")
    env = {k: v for k, v in os.environ.items()
           if k not in ("EGL_PLATFORM", "QUARVELIN_LOG", "QUARVELIN_LOG_FILE", "QUARVELIN_GPU_BACKEND")}
    # A preview copies its frames into the host's window and presents to no surface: its
    # frames are counted by the view's debug line of each one instead.
    counted = "host" not in config
    env.update({"DISPLAY": display, "QUARVELIN_LOG": "info" if counted else "info,quarvelin_core::view=debug",
                "QUARVELIN_LOG_FILE": log_path,
                "QUARVELIN_PRESENT_COUNTER": counter_path, "XDG_CONFIG_HOME": os.path.join(folder, "config")})
    if args.backend:
        env["QUARVELIN_GPU_BACKEND"] = args.backend
    host = HostWindow(display, *config["host"]) if "host" in config else None
    command = config["command"] + ([str(host.window)] if host else [])
    started = time.time()
    process = subprocess.Popen(command, env=env, stdout=open(os.path.join(folder, "program.out"), "w"),
                               stderr=subprocess.STDOUT)
    try:
        def first_clock_frame():
            for line in read_log(log_path):
                if config["first_frame"] in line:
                    return line_time(line)
            return None

        first_present = wait_until("first present", process,
                                   (lambda: presents(counter_path)[1]) if counted else first_clock_frame)
        first_frame = first_present if config["first_frame"] is None else wait_until("first clock frame", process,
                                                                                     first_clock_frame)
        time.sleep(max(0.0, first_frame + 1.0 - time.time()))
        count_before = presents(counter_path)[0]
        cpu_before, x_before, window_start = cpu_seconds(process.pid), cpu_seconds(xvfb.pid), time.time()
        time.sleep(WINDOW)
        count_after = presents(counter_path)[0]
        cpu_after, x_after, window_end = cpu_seconds(process.pid), cpu_seconds(xvfb.pid), time.time()
        memory = status_field(process.pid, "VmHWM") / 1024.0
        threads = status_field(process.pid, "Threads")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            print(f"{config['name']}: did not end on SIGTERM", file=sys.stderr)
            process.kill()
            process.wait()
        if host:
            host.close()
        xvfb.terminate()
        xvfb.wait()
    span = window_end - window_start
    frames = count_after - count_before if counted else sum(
        1 for line in read_log(log_path) if "] Time: " in line and window_start <= line_time(line) <= window_end)
    result = {
        "start to first present (ms)": (first_present - started) * 1000.0,
        "start to first clock frame (ms)": (first_frame - started) * 1000.0,
        "CPU per presented frame (ms)": 1000.0 * (cpu_after - cpu_before) / frames if frames else float("nan"),
        "CPU over 10 s, process (%)": 100.0 * (cpu_after - cpu_before) / span,
        "CPU over 10 s, Xvfb (%)": 100.0 * (x_after - x_before) / span,
        "frames presented in 10 s": frames / span * WINDOW,
        "peak memory (MiB)": memory,
        "threads": threads,
    }
    for line in read_log(log_path):
        if match := STEP_LINE.search(line):
            result[f"step '{match.group(1)}' (ms)"] = duration_ms(match.group(2))
        elif match := TOTAL_LINE.search(line):
            result["start-up total (ms)"] = duration_ms(match.group(1))
    return result


def ticking_face(folder):
    """The built-in face without its millisecond terms: it changes once a second."""
    with open(os.path.join(ROOT, "core", "builtin_face", "vembo.svg"), encoding="utf-8") as face:
        text = face.read()
    text = text.replace(" + $millisecond / 10000", "").replace(" + $millisecond * 0.006", "")
    path = os.path.join(folder, "vembo-ticking.svg")
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def median(values):
    values = [v for v in values if v == v]  # without NaN
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    parser.add_argument("--backend", choices=["vulkan", "gles"], help="QUARVELIN_GPU_BACKEND for both programs")
    parser.add_argument("--pairs", default="animating,ticking",
                        help="which pairs to run (comma-separated): animating, ticking, preview")
    parser.add_argument("--face", action="append", default=[], help="a face file to run as a pair of its own")
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "quarvelin-vembo")
    bare = os.path.join(args.build, "bin", "quarvelin_bare_present")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build the program and quarvelin_bare_present first")

    with tempfile.TemporaryDirectory(prefix="quarvelin_bench_") as top:
        pairs = {
            "animating": ({"name": "program, built-in face (animating)", "command": [program],
                           "first_frame": "First frame rendered"},
                          {"name": "bare, 1 texture/16 ms", "command": [bare, "16"], "first_frame": None}),
            "ticking": ({"name": "program, built-in face ticking (1 frame/s)", "command": [program, ticking_face(top)],
                         "first_frame": "First frame rendered"},
                        {"name": "bare, 1 texture/s", "command": [bare, "1000"], "first_frame": None}),
            "preview": ({"name": "program, built-in face, preview in a 320x240 window", "command": [program, "/p"],
                         "host": (320, 240), "first_frame": "First frame rendered"},
                        {"name": "bare, 1 texture/16 ms", "command": [bare, "16"], "first_frame": None}),
        }
        chosen = [pairs[name] for name in args.pairs.split(",") if name]
        for path in args.face:
            chosen.append(({"name": f"program, face {os.path.basename(path)}", "command": [program, os.path.abspath(path)],
                            "first_frame": "First frame rendered"},
                           {"name": f"bare, 1 texture/s (beside {os.path.basename(path)})", "command": [bare, "1000"],
                            "first_frame": None}))
        runs = {config["name"]: [] for pair in chosen for config in pair}
        for i in range(args.runs):
            for pair_index, pair in enumerate(chosen):
                for side, config in enumerate(pair):
                    folder = os.path.join(top, f"run{i}-pair{pair_index}-side{side}")
                    os.makedirs(folder)
                    runs[config["name"]].append(one_run(config, args, folder))
                    print(f"{config['name']}, run {i + 1}: " +
                          ", ".join(f"{k} {v:.1f}" for k, v in runs[config["name"]][-1].items()), file=sys.stderr)

    print(f"\nMedians of {args.runs} interleaved runs at {args.width}x{args.height} under Xvfb"
          f"{', backend ' + args.backend if args.backend else ''}:")
    for program_config, bare_config in chosen:
        ours, theirs = runs[program_config["name"]], runs[bare_config["name"]]
        keys = list(dict.fromkeys(k for r in ours for k in r))
        keys += [k for k in dict.fromkeys(k for r in theirs for k in r) if k not in keys]
        print(f"\n| {program_config['name']} | program | {bare_config['name']} | ratio |")
        print("|---|---|---|---|")
        for key in keys:
            a = median([r.get(key, float("nan")) for r in ours])
            b = median([r.get(key, float("nan")) for r in theirs])
            ratio = f"{a / b:.2f}" if a == a and b == b and b != 0 else "-"
            shown = [f"{v:.1f}" if v == v else "-" for v in (a, b)]
            print(f"| {key} | {shown[0]} | {shown[1]} | {ratio} |")


if __name__ == "__main__":
    main()
