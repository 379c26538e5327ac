#!/usr/bin/env python3
"""The terminal front end in a pseudo-terminal, as a user runs it: the colour
depth taken from the environment or --colors, F12 screenshots and F11
fast-forward, Ctrl+C and SIGTERM ending with 130 and 143 after the terminal is
restored and the recording closed.  Usage: terminal_test.py BUILD_DIR"""
import fcntl, os, pty, select, signal, struct, subprocess, sys, tempfile, termios, time, wave

build = os.path.abspath(sys.argv[1])
velmora = os.path.join(build, "velmora")
failures = []


def fail(what):
    print("FAIL:", what, file=sys.stderr)
    failures.append(what)


class Run:
    """velmora --display terminal on a 100 x 30 pseudo-terminal."""

    def __init__(self, args, env_extra, cwd):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "DISPLAY", "WAYLAND_DISPLAY")}
        env.update(env_extra)
        self.proc = subprocess.Popen([velmora, "--display", "terminal", "--pack", os.path.join(build, "velmora.vlm")]
                                     + args, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                                     start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""

    def read_for(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.master], [], [], max(0, end - time.time()))
            if ready:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    return

    def send(self, data):
        os.write(self.master, data)

    def finish(self, sig=None):
        if sig:
            self.proc.send_signal(sig)
        for _ in range(100):
            self.read_for(0.1)
            if self.proc.poll() is not None:
                break
        self.read_for(0.2)
        os.close(self.master)
        return self.proc.wait(timeout=10)


with tempfile.TemporaryDirectory() as tmp:
    # Colour depth: environment, then the option over it.
    for env, args, want, unwanted in [
        ({"TERM": "xterm", "COLORTERM": "truecolor"}, [], b"38;2;", b"38;5;"),
        ({"TERM": "xterm-256color"}, [], b"38;5;", b"38;2;"),
        ({"TERM": "xterm"}, [], b"\x1b[", b"38;5;"),
        ({"TERM": "xterm-256color", "COLORTERM": "truecolor"}, ["--colors", "16"], b"\x1b[", b"38;2;"),
    ]:
        run = Run(args, env, tmp)
        run.read_for(1.5)
        code = run.finish(signal.SIGTERM)
        label = f"{env} {args}"
        if code != 143:
            fail(f"{label}: SIGTERM ended with {code}, not 143")
        if want not in run.output or unwanted in run.output:
            fail(f"{label}: expected {want!r} and no {unwanted!r} in the output")
        if b"38;2;" not in want and b"38;2;" in run.output:
            fail(f"{label}: 24-bit colours sent")
        if b"\x1b[?1049l" not in run.output:
            fail(f"{label}: the terminal's screen was not restored")

    # F12 twice, F11 for two seconds with a recording, then Ctrl+C.
    wav = os.path.join(tmp, "rec.wav")
    run = Run(["--record-audio", wav], {"TERM": "xterm-256color"}, tmp)
    run.read_for(1.0)
    run.send(b"\x1b[24~")
    run.read_for(0.5)
    run.send(b"\x1b[24~")
    run.read_for(0.5)

    def pace():
        """Program seconds per wall second over two seconds, from the recording's growth."""
        s0, t0 = os.path.getsize(wav), time.time()
        run.read_for(2.0)
        return (os.path.getsize(wav) - s0) / 99432 / (time.time() - t0)

    normal = pace()
    run.send(b"\x1b[23~")
    fast = pace()
    run.send(b"\x1b[23~")
    run.read_for(0.3)
    run.send(b"\x03")  # Ctrl+C through the terminal's own signal key
    code = run.finish()
    if code != 130:
        fail(f"Ctrl+C ended with {code}, not 130")
    for n in (1, 2):
        path = os.path.join(tmp, f"velmora-00{n}.png")
        if not os.path.exists(path):
            fail(f"F12 did not save {path}")
        elif open(path, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
            fail(f"{path} is not a PNG")
    restored = run.output.rfind(b"\x1b[?1049l")
    message = run.output.find(b"velmora-002.png")
    if restored < 0 or message < restored:
        fail("the screenshot path is not told after the terminal is restored")
    try:
        with wave.open(wav) as w:
            seconds = w.getnframes() / w.getframerate()
        size = os.path.getsize(wav)
        if size != 44 + 2 * round(seconds * 49716):
            fail(f"the recording's header does not match its {size} bytes")
        # Eight times the pace where the host keeps up; clearly faster at least.
        # A host too busy to run the machine even in real time cannot show it.
        if normal < 0.8:
            print(f"note: the host ran the machine at {normal:.2f} of real time; fast-forward not judged")
        elif fast < 2.5:
            fail(f"fast-forward: pace {fast:.2f}, real time {normal:.2f}")
    except (wave.Error, EOFError) as e:
        fail(f"the recording is not a complete WAV file: {e}")

print("terminal: ok" if not failures else f"terminal: {len(failures)} failures")
sys.exit(1 if failures else 0)
