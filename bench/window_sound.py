#!/usr/bin/python3
"""Measures the window's sound over a long run: velmora in its window under a
virtual X server plays the intro song (the logo waits for a key) into SDL's
disk audio driver, whose pace is its own (1024 samples every 20 ms plus the
driver's own time: a little fast). Reports the device's speed, the gaps in
what it played after the music started, the stalls the sound path met, the
queue's range and the resampling ratio's range.

usage: window_sound.py BUILD_DIR [--minutes N] [--busy] [--margin-ms MS] [--nice N]
  --busy       two programs keep both cores busy for the whole run
  --margin-ms  try another margin than the built-in one
  --nice N     the scheduling groups of the window, its X server and the
               busy programs alike at this priority (negative needs root): on
               a machine shared with other work this puts that work behind
               them. Each runs in a session of its own, as programs on a
               desktop do; the kernel shares the CPU between sessions first.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

RATE = 49716
SETTLE_S = 20  # the music starts at about 16.4 s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--busy", action="store_true")
    ap.add_argument("--margin-ms", type=float)
    ap.add_argument("--nice", type=int, default=0)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    # In memory: a disk busy with other work must not hold up the device's
    # writes, which set its pace.
    work = tempfile.mkdtemp(prefix="velmora-sound-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    raw, log = os.path.join(work, "device.raw"), os.path.join(work, "sound.log")

    def priority():
        os.setsid()
        if args.nice:
            with open("/proc/self/autogroup", "w") as f:
                f.write(str(args.nice))

    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=priority)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    hogs = []
    if args.busy:
        hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"], preexec_fn=priority)
                for _ in range(2)]
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw,
               VELMORA_AUDIO_LOG=log, SDL_RENDER_DRIVER="software")
    env.pop("WAYLAND_DISPLAY", None)
    if args.margin_ms is not None:
        env["VELMORA_AUDIO_MARGIN_MS"] = str(args.margin_ms)
    load_before = open("/proc/loadavg").read().split()[:3]
    proc = subprocess.Popen([os.path.join(build, "velmora"), "--display", "sdl"], cwd=build, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=priority)
    try:
        time.sleep(SETTLE_S)
        b0, t0 = os.path.getsize(raw), time.monotonic()
        time.sleep(args.minutes * 60 - SETTLE_S)
        b1, t1 = os.path.getsize(raw), time.monotonic()
        load_after = open("/proc/loadavg").read().split()[:3]
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
        for h in hogs:
            h.kill()
            h.wait()
        server.terminate()
        server.wait()

    played = np.fromfile(raw, dtype="<i2")
    loud = np.flatnonzero(np.abs(played) > 300)
    start = int(loud[0]) if len(loud) else len(played)
    music = played[start:len(played) - RATE]
    zero = np.concatenate(([0], (music == 0).astype(np.int8), [0]))
    edges = np.diff(zero)
    runs = np.flatnonzero(edges == -1) - np.flatnonzero(edges == 1)
    gaps = runs[runs >= RATE // 1000]

    rows = [l.split() for l in open(log) if not l.startswith("#")]
    late = [r for r in rows if float(r[0]) > SETTLE_S]
    def span(rs, lo, hi):
        return min(float(r[lo]) for r in rs), max(float(r[hi]) for r in rs)
    print("load: %s%s%s; load average %s at the start, %s at the end" % (
        "two busy programs" if args.busy else "none added",
        ", each group at nice %d" % args.nice if args.nice else "",
        ", margin %g ms" % args.margin_ms if args.margin_ms is not None else "",
        "/".join(load_before), "/".join(load_after)))
    print("device speed %.4f (its nominal rate is 49716 Hz); %.1f s of music" % (
        (b1 - b0) / 2 / (t1 - t0) / RATE, len(music) / RATE))
    print("gaps after the music started: %d%s" % (
        len(gaps), " (longest %.1f ms)" % (gaps.max() * 1000 / RATE) if len(gaps) else ""))
    print("stalls met: %s underruns, %s skips (whole run)" % (rows[-1][5], rows[-1][6]))
    print("target %.1f-%.1f ms; queue %.1f-%.1f ms, ratio %.4f-%.4f over the whole run" % (
        span(rows, 7, 7) + span(rows, 1, 2) + span(rows, 3, 4)))
    print("queue %.1f-%.1f ms, ratio %.4f-%.4f after the first %d s" % (span(late, 1, 2) + span(late, 3, 4)
                                                                     + (SETTLE_S,)))
    subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
