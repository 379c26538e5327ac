#!/usr/bin/python3
"""The window's sound through a sound device whose clock is not the system's.

Runs velmora in its window under a virtual X server, twice at once, with
SDL's disk audio driver as the sound device: one made about 3% fast, one
about 3% slow (its buffer size and its milliseconds per buffer set so). Each
plays the boot screen and the intro song under the logo. Checks, from the
music's start on, that the device got no gap, that the resampling ratio
found the device's real speed, and that what it played is the headless
recording of the same stretch: the same loudness moment by moment and the
same notes (short-time spectra), allowing for the stretch.

usage: sound_device_test.py BUILD_DIR
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

RATE = 49716
RUN_S = 31            # the intro song starts at about 16.4 s
EARLY_S, LATE_S = 19, 29  # the device's speed is measured between these
GAP_SAMPLES = RATE // 1000  # a run of silence of 1 ms or more is a gap
SLACK_SAMPLES = RATE * 80 // 1000
DEVICES = {
    # name: (SDL_AUDIO_SAMPLES, SDL_DISKAUDIODELAY ms). The speed is samples
    # / delay / rate: 4096 / 80 ms is 1.030, 3856 / 80 ms is 0.970. The
    # driver's own time per buffer slows both a little (under a busy
    # machine up to a millisecond), so the test measures the real speed.
    "fast": (4096, 80),
    "slow": (3856, 80),
}


def before_priority():
    """The window and its X server each run in a session of their own, as on
    a desktop, and where allowed (as root) their scheduling groups go before
    the machine's other work: this checks the sound path against a device's
    clock, not against other programs' load (bench/ measures that)."""
    os.setsid()
    try:
        with open("/proc/self/autogroup", "w") as f:
            f.write("-10")
    except OSError:
        pass


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=before_priority)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("the virtual X server did not start")
    return server, ":" + number


def read_raw(path):
    return np.fromfile(path, dtype="<i2").astype(np.float64)


def read_wav(path):
    return np.fromfile(path, dtype="<i2", offset=44).astype(np.float64)


def music_start(s):
    loud = np.flatnonzero(np.abs(s) > 300)
    if len(loud) == 0:
        sys.exit("no music at all")
    return int(loud[0])


def count_gaps(s):
    zero = np.concatenate(([0], (s == 0).astype(np.int8), [0]))
    edges = np.diff(zero)
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    return int(np.sum(ends - starts >= GAP_SAMPLES))


def stretched(played, start, stretch, count):
    """`count` samples of `played` from `start`, taken back to the machine's
    rate by reading it `stretch` times as fast (linear interpolation)."""
    at = start + np.arange(count) * stretch
    return np.interp(at, np.arange(len(played)), played)


def spectra(s, size=4096, hop=2048):
    window = np.hanning(size)
    frames = np.lib.stride_tricks.sliding_window_view(s, size)[::hop] * window
    return np.abs(np.fft.rfft(frames, axis=1))


def similarity(a, b):
    """Cosine similarity of each pair of spectra."""
    num = np.sum(a * b, axis=1)
    den = np.sqrt(np.sum(a * a, axis=1) * np.sum(b * b, axis=1)) + 1e-9
    return num / den


def main():
    build = os.path.abspath(sys.argv[1])
    velmora = os.path.join(build, "velmora")
    # In memory: a disk busy with other work must not hold up the device's
    # writes, which set its pace.
    work = tempfile.mkdtemp(prefix="velmora-sound-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    failures = []

    with open(os.path.join(work, "script.txt"), "w") as f:
        f.write("wait %d\n" % (RUN_S * 1000))
    subprocess.run([velmora, "--display", "headless", "--script", os.path.join(work, "script.txt"),
                    "--record-audio", os.path.join(work, "headless.wav")], cwd=build,
                   stderr=subprocess.DEVNULL, check=False)
    reference = read_wav(os.path.join(work, "headless.wav"))

    server, display = start_x_server()
    runs = {}
    try:
        for name, (samples, delay_ms) in DEVICES.items():
            env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk",
                       SDL_DISKAUDIOFILE=os.path.join(work, name + ".raw"),
                       SDL_DISKAUDIODELAY=str(delay_ms), SDL_AUDIO_SAMPLES=str(samples),
                       VELMORA_AUDIO_LOG=os.path.join(work, name + ".log"),
                       # No GPU in a virtual X server: SDL's own drawing costs far less
                       # than emulated OpenGL, and the test is about the sound.
                       SDL_RENDER_DRIVER="software")
            env.pop("WAYLAND_DISPLAY", None)
            runs[name] = subprocess.Popen([velmora, "--display", "sdl"], cwd=build, env=env,
                                          preexec_fn=before_priority,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        began = time.monotonic()
        # The device's output as it grows, a few times a second: a line
        # through these gives its speed, whatever this script's own delays.
        sizes = {n: [] for n in runs}
        time.sleep(max(0, began + EARLY_S - time.monotonic()))
        while time.monotonic() < began + LATE_S:
            for n in runs:
                sizes[n].append((time.monotonic(), os.path.getsize(os.path.join(work, n + ".raw"))))
            time.sleep(0.25)
        time.sleep(max(0, began + RUN_S - time.monotonic()))
        outputs = {}
        for name, proc in runs.items():
            proc.send_signal(signal.SIGINT)  # Ctrl+C: the usual clean-up, exit code 130
            outputs[name] = proc.communicate(timeout=20)
    finally:
        for proc in runs.values():
            if proc.poll() is None:
                proc.kill()
        server.terminate()
        server.wait()

    ref_start = music_start(reference)
    ref_gaps = count_gaps(reference[ref_start:])
    if ref_gaps:
        failures.append("the headless recording itself has %d gaps: the gap count means nothing" % ref_gaps)

    for name in DEVICES:
        proc = runs[name]
        _, err = outputs[name]
        # SDL's disk driver announces itself; velmora says nothing.
        own = [l for l in err.splitlines() if l.strip() and "disk" not in l.lower()
               and not l.startswith("CRITICAL:")]
        if own:
            failures.append("%s: velmora printed %r" % (name, own))
        when, size = np.array(sizes[name]).T
        speed = np.polyfit(when, size, 1)[0] / 2 / RATE
        played = read_raw(os.path.join(work, name + ".raw"))
        start = music_start(played)
        # What the device played after the music started, up to a second
        # before the end (the window closing ends it).
        music = played[start:len(played) - RATE]
        gaps = count_gaps(music)

        # The stretch that makes the played sound fit the recording best,
        # over the first 8 s of music: it should be the device's speed.
        ref_music = reference[ref_start:]
        count = min(len(ref_music), int(len(music) / 1.07)) - 4096
        probe = min(count, 8 * RATE)
        ref_spec = spectra(ref_music[:probe])
        best = max(np.arange(0.94, 1.0601, 0.001),
                   key=lambda st: np.mean(similarity(spectra(stretched(played, start, st, probe)), ref_spec)))
        back = stretched(played, start, best, count)
        # A busy machine slows the disk device now and then, and the ratio
        # follows it: the played sound drifts against one stretch by tens
        # of milliseconds. Each moment is compared with the recording up to
        # SLACK either side.
        fine = 256
        slack = SLACK_SAMPLES // fine
        ref_spec = spectra(ref_music[:count])
        back_spec = spectra(back, hop=fine)
        notes = np.array([
            max(similarity(back_spec[k:k + 1], ref_spec[j:j + 1])[0]
                for k in range(max(0, j * 8 - slack), min(len(back_spec), j * 8 + slack + 1)))
            for j in range(len(ref_spec))])

        # Loudness in 40 ms steps, compared with the recording's about the
        # same moment.
        step = RATE * 40 // 1000
        reach = -(-SLACK_SAMPLES // step)
        n = count // step
        loud_played = np.sqrt(np.mean(back[:n * step].reshape(n, step) ** 2, axis=1))
        loud_ref = np.sqrt(np.mean(ref_music[:n * step].reshape(n, step) ** 2, axis=1))
        around = np.lib.stride_tricks.sliding_window_view(loud_ref, 2 * reach + 1)
        lo, hi = around.min(axis=1), around.max(axis=1)
        heard = loud_played[reach:n - reach]
        quiet_moments = int(np.sum((heard < 0.5 * lo) & (lo > 200)))
        loud_moments = int(np.sum(heard > 2 * hi + 50))

        ratios = []
        log = os.path.join(work, name + ".log")
        for line in open(log).readlines() if os.path.exists(log) else []:
            fields = line.split()
            if not line.startswith("#") and float(fields[0]) > LATE_S - 10:
                ratios += [float(fields[3]), float(fields[4])]
        if not ratios:
            failures.append("%s: no log of the ratio" % name)
            ratios = [float("nan")]
        print("%s: device speed %.4f, music %.1f s, %d gaps; best stretch %.3f; notes: similarity "
              "min %.3f mean %.3f; loudness off in %d + %d of %d steps; ratio %.4f-%.4f in the last 10 s"
              % (name, speed, len(music) / RATE, gaps, best, notes.min(), notes.mean(), quiet_moments,
                 loud_moments, len(heard), min(ratios), max(ratios)))

        if abs(speed - 1) < 0.015:
            failures.append("%s: the device ran at %.4f, not fast or slow enough to test" % (name, speed))
        if len(music) < 10 * RATE:
            failures.append("%s: only %.1f s of music" % (name, len(music) / RATE))
        if gaps:
            failures.append("%s: %d gaps after the music started" % (name, gaps))
        if abs(best - speed) > 0.01:
            failures.append("%s: the sound is stretched by %.3f, the device runs at %.4f" % (name, best, speed))
        if not abs(np.mean(ratios) - speed) <= 0.01:
            failures.append("%s: the ratio %.4f does not follow the device's %.4f" % (name, np.mean(ratios), speed))
        if notes.min() < 0.8 or notes.mean() < 0.95:
            failures.append("%s: not the same notes as the recording" % name)
        if quiet_moments or loud_moments:
            failures.append("%s: the loudness differs from the recording's" % name)
        if proc.returncode != 130:
            failures.append("%s: exit code %s after Ctrl+C" % (name, proc.returncode))

    for f in failures:
        print("FAIL " + f)
    if failures:
        print("files kept in " + work)
        sys.exit(1)
    subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
