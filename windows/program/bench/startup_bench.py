#!/usr/bin/env python3
"""Start-up, CPU and memory of quarvelin-vembo beside a bare yardstick, under Xvfb.

Run by hand after a build (the default build folder is build/):

    python3 windows/program/bench/startup_bench.py --build build --runs 5

Each run starts a fresh Xvfb of the given size, then one of these programs full screen:
  - the program with the built-in face as delivered (its minute and second balls follow the
    milliseconds, so it draws at the 16 ms cadence of an animating face);
  - the program with the built-in face ticking: the same face as a face file without the
    millisecond terms, so it draws one frame a second;
  - the bare program (bin/quarvelin_bare_present): a window, the Dawn device and one
    window-sized texture presented every second, and every 16 ms.
It reads, from the log lines' timestamps, the time from the process start to the first frame
(the program: "First frame rendered"; bare: "First frame presented") and to the full-size
layers ("Full size background ready"); then, one second later, the CPU time of the process
(and of the X server, which receives the presented frames) over 10 s, the frames drawn in
that time, and the peak resident memory (VmHWM). It prints the medians of the runs as a
table.
"""

import argparse
import datetime
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PATIENCE = 60.0
LINE_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z ")


def start_xvfb(width, height, folder):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=open(os.path.join(folder, "xvfb.log"), "w"), stderr=subprocess.STDOUT)
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], 20)[0]:
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    if not number:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def peak_memory_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def log_times(path, text):
    """The timestamps (seconds since 1970) of the log lines holding `text`."""
    times = []
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            for line in log:
                if text in line:
                    match = LINE_TIME.match(line)
                    if match:
                        moment = datetime.datetime.fromisoformat(match.group(1)).replace(tzinfo=datetime.timezone.utc)
                        times.append(moment.timestamp())
    except FileNotFoundError:
        pass
    return times


def wait_for_line(path, text, process):
    give_up = time.time() + PATIENCE
    while time.time() < give_up:
        found = log_times(path, text)
        if found:
            return found[0]
        if process.poll() is not None:
            break
        time.sleep(0.005)
    sys.exit(f"no line '{text}' in {path}")


def one_run(config, args, folder):
    xvfb, display = start_xvfb(args.width, args.height, folder)
    log_path = os.path.join(folder, "program.log")
    env = {k: v for k, v in os.environ.items() if k not in ("EGL_PLATFORM", "QUARVELIN_LOG", "QUARVELIN_LOG_FILE")}
    env.update({"DISPLAY": display, "QUARVELIN_LOG": config["log"], "QUARVELIN_LOG_FILE": log_path,
                "XDG_CONFIG_HOME": os.path.join(folder, "config")})
    started = time.time()
    process = subprocess.Popen(config["command"], env=env, stdout=open(os.path.join(folder, "program.out"), "w"),
                               stderr=subprocess.STDOUT)
    try:
        first = wait_for_line(log_path, config["first_frame"], process) - started
        full = wait_for_line(log_path, config["full_size"], process) - started if config["full_size"] else first
        time.sleep(1.0)
        cpu_before, x_before, window_start = cpu_seconds(process.pid), cpu_seconds(xvfb.pid), time.time()
        time.sleep(10.0)
        cpu_after, x_after, window_end = cpu_seconds(process.pid), cpu_seconds(xvfb.pid), time.time()
        span = window_end - window_start
        memory = peak_memory_mib(process.pid)
        frames = sum(1 for t in log_times(log_path, config["frame_line"]) if window_start <= t < window_end)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
        xvfb.terminate()
        xvfb.wait()
    return {"first": first * 1000.0, "full": full * 1000.0, "cpu": 100.0 * (cpu_after - cpu_before) / span,
            "xcpu": 100.0 * (x_after - x_before) / span, "frames": frames / span * 10.0, "memory": memory}


def ticking_face(folder):
    """The built-in face without its millisecond terms: it changes once a second."""
    with open(os.path.join(ROOT, "core", "builtin_face", "vembo.svg"), encoding="utf-8") as face:
        text = face.read()
    text = text.replace(" + $millisecond / 10000", "").replace(" + $millisecond * 0.006", "")
    path = os.path.join(folder, "vembo-ticking.svg")
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "quarvelin-vembo")
    bare = os.path.join(args.build, "bin", "quarvelin_bare_present")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build the program and quarvelin_bare_present first")

    with tempfile.TemporaryDirectory(prefix="quarvelin_bench_") as top:
        program_log = "info,quarvelin_core::view=debug"
        bare_log = "info,quarvelin_bench=debug"
        configs = [
            {"name": "program, built-in face (animating)", "command": [program], "log": program_log,
             "first_frame": "First frame rendered", "full_size": "Full size background ready",
             "frame_line": "] Time: "},
            {"name": "program, built-in face ticking (1 frame/s)", "command": [program, ticking_face(top)],
             "log": program_log, "first_frame": "First frame rendered", "full_size": "Full size background ready",
             "frame_line": "] Time: "},
            {"name": "bare, 1 texture/s", "command": [bare, "1000"], "log": bare_log,
             "first_frame": "First frame presented", "full_size": None, "frame_line": "Frame presented"},
            {"name": "bare, 1 texture/16 ms", "command": [bare, "16"], "log": bare_log,
             "first_frame": "First frame presented", "full_size": None, "frame_line": "Frame presented"},
        ]
        results = {}
        for config in configs:
            runs = []
            for i in range(args.runs):
                folder = os.path.join(top, f"{len(results)}-{i}")
                os.makedirs(folder)
                runs.append(one_run(config, args, folder))
                print(f"{config['name']}, run {i + 1}: " +
                      ", ".join(f"{k} {v:.1f}" for k, v in runs[-1].items()), file=sys.stderr)
            results[config["name"]] = {k: statistics.median(r[k] for r in runs) for k in runs[0]}

    print(f"\nMedians of {args.runs} runs at {args.width}x{args.height} under Xvfb:\n")
    print("| | start to first frame | start to full-size layers | CPU over 10 s (process) | CPU (Xvfb) "
          "| frames in 10 s | peak memory |")
    print("|---|---|---|---|---|---|---|")
    for name, r in results.items():
        print(f"| {name} | {r['first']:.0f} ms | {r['full']:.0f} ms | {r['cpu']:.1f} % | {r['xcpu']:.1f} % "
              f"| {r['frames']:.0f} | {r['memory']:.0f} MiB |")


if __name__ == "__main__":
    main()
