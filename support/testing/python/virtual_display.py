"""A virtual X display of a benchmark's own, shared by the benchmark scripts."""

import os
import select
import subprocess
import sys


def start_xvfb(width, height, folder, patience):
    """Starts an Xvfb of the given screen size on a free display number, its output in
    folder/xvfb.log. Returns the process and its DISPLAY; ends the script when the server has
    not named its display within `patience` seconds."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=open(os.path.join(folder, "xvfb.log"), "w"), stderr=subprocess.STDOUT)
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], patience)[0]:
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    if not number:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode()
