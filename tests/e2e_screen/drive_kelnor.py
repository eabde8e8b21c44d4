#!/usr/bin/python3
"""Drives the real Kelnor.exe as a user does and judges what the screen shows.

Kelnor runs on an Xvfb display of its own, in a Wine prefix of its own with
the demo installation (scripts/make_demo.py), without any test seam. Input is
real X input (xdotool: mouse clicks, key presses). Every judgement is made on
the X root window, the picture the user sees; the pictures are kept under
--out.

The screen is read from the frame buffer that Xvfb keeps in a file
(-fbdir), the pixels as they are, with the pointer left undrawn (-nocursor);
ImageMagick's `import -window root` stands in should that file not be what
is expected. `xwd -root` is not used: it puts the picture
together window by window from each window's colormap, and Wine gives its
windows a colormap of their own, so xwd shows override-redirect windows that
lie inside another window (menus, tooltips, dialogs over the main window) as
black rectangles the user never sees. Only the start's frames, taken one
after another without pause before any such window exists, are read with
xwd: `import` holds the X server while it reads, and without a pause that
holds up Wine's putting the window on the screen.

The judgements come in steps (--only chooses some; the suite runs them as
entries side by side, each with a Kelnor of its own: "popups", "tabs",
"dark", "darktabs", "startup,skins=0-6", "skins=7-12", "waits",
"preview,about" and "backup"):

- startup: the screen is captured over and over from before Kelnor starts
  until its window has settled, without any input; once a frame shows the
  window whole (every button, check box, group box and tab row with its
  text), no later one shows it coming apart or gone, and the settled window
  shows every control; and no frame shows it half drawn before that;

What the other steps judge, in two skins ("Leopard", the default, in the
steps popups and tabs, and "Office 2007 Black", chosen through the "Skins"
menu, in the steps dark and darktabs):

- the screen agrees with the window's own painting: after each user action
  the region is captured, then the window is made to repaint itself whole
  (RedrawWindow from the probe program) and captured again; a window that
  left a stale, half-drawn or painted-over picture on the screen differs;
- popups (menus, the list's context menu, the Filter drop-down, a tooltip,
  the delete confirmation, the rename, "Info ..." and file-name-finder
  windows) are not mostly black, and every child window that carries a text
  shows ink where the window says it is;
- every tab of every tab row the main window shows is drawn after switching
  to each of its tabs (as many captions as before, each click reaches a tab);
- no two text-carrying controls of one parent lie over each other;
- the main menu opens from a click on its titles (the pointer moving onto
  the title, or jumping there and pressing at once) and from Alt and a
  letter while the Filter combo's edit has the focus;
- every skin of the "Skins" menu (skins=first-last: those of that range, by
  their place in the menu), chosen in turn: the window as the screen shows
  it agrees with its own painting, and the title bar and the status bar
  show that skin's colours (SKIN_BANDS).
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The pictures are judged with numpy (Debian's python3-numpy: the suite runs
# this with Debian's own Python): pixel by pixel in Python, the judging and
# the reading of the screen took seconds of processor time in every run.
import numpy as np

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
# Where the mouse rests while the screen is judged: on the title bar's
# caption, where nothing reacts to it. It stays inside Kelnor's window, as
# the display has no window manager and keys go to the window under the
# pointer.
PARK_IN_TITLE = (300, 8)

failures = []


def fail(msg):
    print("FAIL: " + msg, flush=True)
    failures.append(msg)


def note(msg):
    print(msg, flush=True)


def wait_for(check, seconds=60, poll=0.2):
    """check()'s first true answer, asked again and again until it comes, or
    None once the bound has passed. The bounds are generous: what a quiet
    machine does at once can take tens of seconds on a loaded one, and a
    wait on a state costs only the time the state takes to come."""
    end = time.time() + seconds
    while True:
        got = check()
        if got or time.time() > end:
            return got
        time.sleep(poll)


# ---------------------------------------------------------------- processes

def display_taken(n):
    """Whether display n is in use. A server that was killed leaves its lock
    file behind; a lock that names no running process is free (the new
    server replaces it), or a few killed runs would use up every number."""
    try:
        with open("/tmp/.X%d-lock" % n) as f:
            pid = f.read().strip()
    except OSError:
        return os.path.exists("/tmp/.X11-unix/X%d" % n)
    # An empty lock is a server being started right now.
    return not pid.isdigit() or os.path.exists("/proc/%s" % pid)


class Session:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.env = dict(os.environ)
        self.prefix = os.path.join(args.work, "prefix")
        # The frame buffer's file lies in memory where it can (/dev/shm), not
        # on the disk that every change of the screen would be written to.
        shm = "/dev/shm"
        self.fbdir = (tempfile.mkdtemp(prefix="kelnor-screen-", dir=shm)
                      if os.path.isdir(shm) and os.access(shm, os.W_OK) else os.path.join(args.work, "framebuffer"))
        self.env["WINEPREFIX"] = self.prefix
        self.env["WINEDEBUG"] = "-all"
        self.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winedbg.exe=d"
        self.env["WINEARCH"] = "win64"
        self.env.setdefault("LANG", "nl_NL.UTF-8")
        self.xvfb = None
        self.kelnor = None
        self.keeper = None
        self.prober = None
        self.recorder = None
        self.main_rect = (0, 0, 0, 0)

    def run(self, cmd, **kw):
        return subprocess.run(cmd, env=self.env, stdin=subprocess.DEVNULL, **kw)

    def wine(self, *cmd, capture=True, timeout=120):
        r = self.run([WINE, *cmd], stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, timeout=timeout)
        return r.stdout.decode("utf-8", "replace") if capture else ""

    def start_display(self):
        for n in range(200, 260):
            if display_taken(n):
                continue
            # The server keeps its frame buffer in a file as well: the
            # screen is read from there, the very pixels the display shows,
            # without a process and a pass through the server per picture.
            # The pointer is not drawn: there it would stand in the pictures
            # (a read through the server leaves it out).
            shutil.rmtree(self.fbdir, ignore_errors=True)
            os.makedirs(self.fbdir)
            self.xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                          "-fbdir", self.fbdir, "-nocursor"],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            # Another run may start a server on the same number at the same
            # moment: the display is ours only when its lock file names our
            # server (the other one gives up), not merely when a socket is there.
            # A lock naming a process that has ended is a killed server's,
            # which ours is about to replace: no rival.
            for _ in range(300):
                if self.xvfb.poll() is not None:
                    break
                try:
                    with open("/tmp/.X%d-lock" % n) as f:
                        owner = f.read().strip()
                except OSError:
                    owner = ""
                if owner and owner != str(self.xvfb.pid) and os.path.exists("/proc/%s" % owner):
                    break
                if owner == str(self.xvfb.pid) and os.path.exists("/tmp/.X11-unix/X%d" % n):
                    self.env["DISPLAY"] = ":%d" % n
                    return
                time.sleep(0.1)
            if self.xvfb.poll() is None:
                self.xvfb.kill()
                self.xvfb.wait()
        raise SystemExit("no free X display")

    def make_prefix(self):
        """A prefix of its own: a copy of the suite's booted prefix when there
        is one (its system folder hard-linked, as nothing writes there), else
        a new one. Kelnor's settings start afresh every run."""
        source = os.environ.get("WINEPREFIX", "")
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            shutil.rmtree(self.prefix, ignore_errors=True)
            if source and os.path.exists(os.path.join(source, "system.reg")):
                os.makedirs(self.prefix)
                for name in os.listdir(source):
                    if name in ("drive_c",):
                        continue
                    src = os.path.join(source, name)
                    if os.path.isfile(src) and not os.path.islink(src):
                        shutil.copy2(src, os.path.join(self.prefix, name))
                shutil.copytree(os.path.join(source, "dosdevices"), os.path.join(self.prefix, "dosdevices"),
                                symlinks=True, dirs_exist_ok=True)
                sys32 = os.path.join("drive_c", "windows", "system32")

                def copy(src, dst):
                    if os.path.commonpath([src, os.path.join(source, sys32)]) == os.path.join(source, sys32):
                        os.link(src, dst)
                    else:
                        shutil.copy2(src, dst)

                shutil.copytree(os.path.join(source, "drive_c"), os.path.join(self.prefix, "drive_c"),
                                symlinks=True, copy_function=copy)
        self.run([WINESERVER, "-p"])
        self.wine("cmd", "/c", "exit", capture=False, timeout=600)
        # No window manager on this display: Wine places its windows itself.
        self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f", capture=False)
        local = self.wine("cmd", "/c", "echo", "%LOCALAPPDATA%").strip()
        ini = self.unix_path(local + "\\TavrineMateriaal\\Kelnor2.ini")
        if ini and os.path.exists(ini):
            os.remove(ini)
        demo = os.path.join(self.args.source, "scripts", "make_demo.py")
        self.run([sys.executable, demo, "--prefix", self.prefix, "--local-appdata", local], check=True,
                 stdout=subprocess.DEVNULL)
        if {"waits", "preview", "backup"} & set(self.args.only.split(",")):
            add_waits_material(self)

    def unix_path(self, win):
        if len(win) < 3 or win[1] != ":":
            return ""
        drive = os.path.realpath(os.path.join(self.prefix, "dosdevices", win[0].lower() + ":"))
        return os.path.join(drive, *[p for p in win[3:].split("\\") if p])

    def hold_desktop(self, seconds=600):
        """Joins the prefix's desktop with the session keeper and keeps it
        for the run. Wine closes a desktop shortly after the last program
        using it ends; a program starting in that moment (Kelnor after the
        set-up's programs, or after the probe's first question) can make no
        window at all and ends at once. The keeper holds it open, as it
        does for the suite's sessions."""
        self.keeper = subprocess.Popen([WINE, self.args.keeper], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        end = time.time() + seconds
        seen = b""
        while time.time() < end and b"ready" not in seen:
            if self.keeper.poll() is not None and not select.select([self.keeper.stdout], [], [], 0)[0]:
                break
            if select.select([self.keeper.stdout], [], [], 1)[0]:
                chunk = os.read(self.keeper.stdout.fileno(), 64)
                if not chunk:
                    break
                seen += chunk
        if b"ready" not in seen:
            raise SystemExit("the prefix's desktop did not open (the session keeper %s)" %
                             ("ended with exit code %d" % self.keeper.returncode if self.keeper.poll() is not None
                              else "did not answer within %d s" % seconds))

    def start_kelnor(self):
        # The start is judged on every frame from before Kelnor starts.
        only = set(filter(None, self.args.only.split(",")))
        self.recorder = FrameRecorder(self) if not only or "startup" in only else None
        log = open(os.path.join(self.out, "kelnor.log"), "wb")
        self.kelnor = subprocess.Popen([WINE, self.args.kelnor], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.recorder:
            self.recorder.stop()
            self.recorder.close()
        if self.prober and self.prober.poll() is None:
            self.prober.stdin.close()
            try:
                self.prober.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.prober.kill()
        if self.kelnor and self.kelnor.poll() is None:
            self.kelnor.kill()
        if self.keeper and self.keeper.poll() is None:
            self.keeper.kill()
        if "DISPLAY" in self.env:
            self.run([WINESERVER, "-k"], stderr=subprocess.DEVNULL)
            self.run([WINESERVER, "-w"], stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.fbdir, ignore_errors=True)

    # ------------------------------------------------------------- input

    def xdo(self, *args):
        self.run(["xdotool", *[str(a) for a in args]], check=True)

    def click(self, x, y, button=1):
        # The pointer comes from beside the target, as a hand moves it, so
        # the control under it has seen it arrive before the button goes down.
        self.xdo("mousemove", x - 3, y)
        time.sleep(0.2)
        self.xdo("mousemove", x, y)
        time.sleep(0.4)
        self.xdo("click", button)

    def wait_for_popup(self, cls, seconds=60):
        return bool(wait_for(lambda: [w for w in self.top_windows() if cls in w["cls"]], seconds))

    def key(self, *keys):
        for k in keys:
            self.xdo("key", k)
            time.sleep(0.15)

    def park(self):
        self.xdo("mousemove", self.main_rect[0] + PARK_IN_TITLE[0], self.main_rect[1] + PARK_IN_TITLE[1])

    # ------------------------------------------------------------- probe

    def probe(self, *args):
        """The probe's answer to one command. One probe process stays for
        the run and answers every command (a Windows process start costs
        most of a second on a busy machine); should it have ended, the next
        command starts another."""
        if self.prober is None or self.prober.poll() is not None:
            self.prober = subprocess.Popen([WINE, self.args.probe, "serve"], env=self.env,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL)
        try:
            self.prober.stdin.write((" ".join(str(a) for a in args) + "\n").encode())
            self.prober.stdin.flush()
        except OSError:
            self.prober.kill()
            return ""
        lines = []
        while True:
            line = self.prober.stdout.readline()
            if not line:
                fail("the probe ended while answering \"%s\"" % " ".join(str(a) for a in args))
                break
            line = line.decode("utf-8", "replace").rstrip("\r\n")
            if line == "<end>":
                break
            lines.append(line)
        return "\n".join(lines) + "\n" if lines else ""

    def windows(self, *args):
        out = []
        for line in self.probe(*args).splitlines():
            if line.startswith("capture: "):
                # The window holding the mouse ("focus" names it after the
                # one with the focus): not a window of the list asked for.
                continue
            parts = line.split(" ", 7)
            if len(parts) < 7:
                continue
            out.append({"hwnd": parts[0], "cls": parts[1], "x": int(parts[2]), "y": int(parts[3]),
                        "w": int(parts[4]), "h": int(parts[5]), "style": int(parts[6], 16),
                        "text": parts[7].strip() if len(parts) > 7 else ""})
        return out

    def top_windows(self):
        return [w for w in self.windows("windows") if w["w"] > 1 and w["h"] > 1]

    def redraw(self, hwnd):
        self.probe("redraw", hwnd)

    def idle(self, hwnd):
        """Waits (bounded) until the window and its children have painted
        what they owe, so a slow machine is not taken for a lost paint."""
        self.probe("idle", hwnd)

    def handled(self, hwnd):
        """Waits until the input given so far has been handled and painted.
        One round through the window's thread may come before that thread
        has read the input from the display (Wine takes a message sent to
        it before it looks at the display again); the second comes after
        the input's own messages, which the first left queued."""
        self.idle(hwnd)
        self.idle(hwnd)

    def send(self, hwnd, msg, wparam=0, lparam=0):
        """The window's answer to a message that carries no pointer, or
        None."""
        out = self.probe("send", hwnd, msg, wparam, lparam).strip()
        return int(out) if out.lstrip("-").isdigit() else None

    # ------------------------------------------------------------- screen

    def grab(self):
        """The screen as the display's frame buffer holds it (through
        `import` should the file not be what is expected)."""
        try:
            with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
                picture = picture_of_xwd(f.read())
        except OSError:
            picture = None
        if picture:
            return picture
        r = self.run(["import", "-display", self.env["DISPLAY"], "-window", "root", "-depth", "8", "ppm:-"],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return Picture.from_ppm(r.stdout)

    def settle(self, rect, quiet=0.6, seconds=30):
        """The screen once the region has stayed the same for `quiet`
        seconds (bounded). Two equal pictures a moment apart are not enough:
        a loaded machine can leave a window's paint undone for longer than
        that, and then finish it.
        A region that only flips back to the picture it showed before the
        last change (a caret blinking in a dialog's field) has settled too:
        it would otherwise never be quiet, and each such wait ran to its
        bound."""
        last = self.grab()
        last_region = last.crop(rect).data
        before = None
        since = time.time()
        end = since + seconds
        while time.time() < end:
            time.sleep(0.2)
            now = self.grab()
            region = now.crop(rect).data
            if region != last_region:
                if before is None or region != before:
                    since = time.time()
                before = last_region
                last, last_region = now, region
            elif time.time() - since >= quiet:
                return now
        note("settle: the region %s never stayed the same for %.1f s within %d s" % (rect, quiet, seconds))
        return last

    def save(self, picture, name):
        path = os.path.join(self.out, name + ".png")
        try:
            with open(path, "wb") as f:
                f.write(picture.to_png())
        except OSError as e:
            fail("could not save %s: %s" % (path, e))
        return path


class Picture:
    """A picture of w x h pixels: its data holds the red, green and blue
    bytes of each, row after row. A picture of the screen keeps the frame
    buffer's pixels as they were read and turns them into that form only
    when asked: most are only cropped, and a crop turns only its part."""

    def __init__(self, w, h, data, screen=None):
        self.w, self.h, self._data = w, h, data
        # The frame buffer's pixels (h x w x 4 bytes) and where red, green
        # and blue are in each, while the data is not made yet.
        self._screen = screen

    @property
    def data(self):
        # The screen is taken first: a thread that finds the data not made
        # yet then has the pixels to make it from, whatever another one did.
        screen = self._screen
        if self._data is None:
            self._data = rgb_of(*screen)
            self._screen = None
        return self._data

    @staticmethod
    def from_ppm(raw):
        fields = []
        i = 0
        while len(fields) < 4:
            while raw[i:i + 1].isspace():
                i += 1
            if raw[i:i + 1] == b"#":
                i = raw.index(b"\n", i) + 1
                continue
            j = i
            while not raw[j:j + 1].isspace():
                j += 1
            fields.append(raw[i:j])
            i = j
        w, h = int(fields[1]), int(fields[2])
        return Picture(w, h, raw[i + 1:i + 1 + w * h * 3])

    def to_ppm(self):
        return b"P6 %d %d 255\n" % (self.w, self.h) + self.data

    def to_png(self):
        """An 8-bit RGB PNG of the picture (each row unfiltered); pngcheck
        checks every one the run saves."""
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        stride = self.w * 3
        raw = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride] for y in range(self.h))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

    def crop(self, rect):
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        # A region wholly left of the picture is empty: its rows' ends would
        # count from the end of the data.
        x1, y1 = max(x0, min(self.w, x + w)), max(y0, min(self.h, y + h))
        screen = self._screen
        if screen is not None:
            px, place = screen
            return Picture(x1 - x0, y1 - y0, rgb_of(px[y0:y1, x0:x1], place))
        rows = [self.data[(yy * self.w + x0) * 3:(yy * self.w + x1) * 3] for yy in range(y0, y1)]
        return Picture(x1 - x0, y1 - y0, b"".join(rows))

    def array(self):
        """The pixels as rows of red, green and blue bytes (h, w, 3), read in
        place from the picture's data."""
        return np.frombuffer(self.data, np.uint8).reshape(self.h, self.w, 3)

    def black_share(self):
        px = colours(self.data)
        return int(np.count_nonzero(px.max(axis=1) < 24)) / max(1, len(px))

    def background(self):
        """The most frequent colour; of equally frequent ones, the one met
        first."""
        px = colours(self.data)
        if not len(px):
            return (0, 0, 0)
        code = px[:, 0].astype(np.int32) << 16 | px[:, 1].astype(np.int32) << 8 | px[:, 2]
        found, first, counts = np.unique(code, return_index=True, return_counts=True)
        most = counts == counts.max()
        c = int(found[most][np.argmin(first[most])])
        return (c >> 16, c >> 8 & 0xFF, c & 0xFF)

    def text_columns(self):
        """Per column: does it hold glyph pixels, much darker or much lighter
        than the dominant colour (lines and borders in between are not
        counted)."""
        bg = self.background()
        lum_bg = (30 * bg[0] + 59 * bg[1] + 11 * bg[2]) // 100
        px = self.array().astype(np.int32)
        lum = (30 * px[:, :, 0] + 59 * px[:, :, 1] + 11 * px[:, :, 2]) // 100
        return (np.abs(lum - lum_bg) > 110).any(axis=0).tolist()

    def ink(self, threshold=70):
        bg = np.array(self.background(), np.int16)
        return int(np.count_nonzero(colour_distance(colours(self.data), bg) > threshold))


def rgb_of(px, place):
    """The red, green and blue bytes of frame buffer pixels (rows of 4-byte
    pixels, the colours at the places given)."""
    rgb = np.empty(px.shape[:-1] + (3,), np.uint8)
    for n, at in enumerate(place):
        rgb[..., n] = px[..., at]
    return rgb.tobytes()


def colours(data, count=None):
    """The pixels of picture data (the first `count` of them) as an (n, 3)
    array of red, green and blue bytes, read in place."""
    return np.frombuffer(data, np.uint8, count=-1 if count is None else count * 3).reshape(-1, 3)


def colour_distance(a, b):
    """Per pixel, the differences of red, green and blue summed (in 16 bits:
    the bytes would wrap around)."""
    return np.abs(a.astype(np.int16) - b).sum(axis=1)


def differing(a, b, tolerance=48):
    """How many pixels of two pictures of one size differ by more than the
    tolerance (summed over the colours)."""
    da, db = a.data, b.data
    if da == db:
        return 0
    n = min(len(da), len(db)) // 3
    return int(np.count_nonzero(colour_distance(colours(da, n), colours(db, n)) > tolerance))


def info_text_kept(info, other):
    """Of the pixels where `info` shows text (off its ground), how many
    `other` shows in the same colour; the same for the grey ones."""
    bg = np.array(info.background(), np.int16)
    n = min(len(info.data), len(other.data)) // 3
    a, b = colours(info.data, n), colours(other.data, n)
    text = colour_distance(a, bg) > 48
    same = colour_distance(a, b) <= 12
    grey = text & (np.abs(a.astype(np.int16) - 128).max(axis=1) <= 8)
    return (int(np.count_nonzero(text)), int(np.count_nonzero(text & same)), int(np.count_nonzero(grey)),
            int(np.count_nonzero(grey & same)))


def rect_of(w):
    return (w["x"], w["y"], w["w"], w["h"])


def runs(cols, gap=7, least=3):
    """Runs of ink columns separated by at least `gap` empty columns."""
    out = []
    start = None
    empty = 0
    for x, c in enumerate(cols + [False] * (gap + 1)):
        if c:
            if start is None:
                start = x
            empty = 0
            end = x
        elif start is not None:
            empty += 1
            if empty > gap:
                if end - start + 1 >= least:
                    out.append((start, end))
                start = None
    return out


# ---------------------------------------------------------------- judgements

class Judge:
    def __init__(self, s):
        self.s = s
        self.skin = "leopard"

    def name(self, what):
        return "%s_%s" % (self.skin, what)

    def agrees_with_own_painting(self, what, hwnd, rect, limit=None):
        """The screen after the user's action against the screen after the
        window repainted itself whole."""
        s = self.s
        s.handled(hwnd)
        before = s.settle(rect)
        s.redraw(hwnd)
        s.idle(hwnd)
        after = s.settle(rect)
        a, b = before.crop(rect), after.crop(rect)
        s.save(a, self.name(what))
        n = differing(a, b)
        allowed = limit if limit is not None else max(40, a.w * a.h // 500)
        if n > allowed:
            s.save(b, self.name(what) + "_repainted")
            fail("%s (%s): %d pixels on the screen differ from the window's own painting" %
                 (what, self.skin, n))
        return after

    def popup(self, what, expect_class=None, least_ink=200):
        """The newest popup or dialog of Kelnor's: not mostly black, its texts
        drawn where its child windows are, and as the window paints itself."""
        s = self.s
        # Looked for at once and then every tenth of a second: a loaded
        # machine may take many seconds to open it (bounded).
        def shown():
            tops = [w for w in s.top_windows()
                    if w["cls"].split(".")[0] != "KelnorTMainForm" and w["w"] > 8 and w["h"] > 8]
            return [w for w in tops if expect_class in w["cls"]] if expect_class else tops
        tops = wait_for(shown, seconds=60, poll=0.1)
        if not tops:
            fail("%s (%s): no window opened" % (what, self.skin))
            return None
        w = tops[0]  # the topmost
        rect = rect_of(w)
        screen = self.agrees_with_own_painting(what, w["hwnd"], rect)
        region = screen.crop(rect)
        black = region.black_share()
        if black > 0.5:
            fail("%s (%s): %d%% of the window is black" % (what, self.skin, round(black * 100)))
        if region.ink() < least_ink:
            fail("%s (%s): the window shows next to nothing (%d ink pixels)" % (what, self.skin, region.ink()))
        self.texts_shown(what, w["hwnd"], screen)
        return w

    def texts_shown(self, what, parent, screen):
        for c in self.s.windows("children", parent):
            if not c["text"] or c["w"] < 4 or c["h"] < 4 or "Edit" in c["cls"]:
                continue
            if c["text"].strip(" .&") == "":
                continue
            ink = screen.crop(rect_of(c)).ink()
            if ink < 6:
                fail("%s (%s): no text drawn where %s says %r" % (what, self.skin, c["cls"], c["text"]))

    def no_overlapping_texts(self, main):
        kids = [c for c in self.s.windows("children", main)
                if c["text"].strip() and "Label" in c["cls"] and c["w"] > 0 and c["h"] > 0]
        for i, a in enumerate(kids):
            for b in kids[i + 1:]:
                ax, ay, aw, ah = rect_of(a)
                bx, by, bw, bh = rect_of(b)
                if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                    fail("labels %r and %r lie over each other (%s)" % (a["text"], b["text"], self.skin))


# ---------------------------------------------------------------- start-up

# The kinds of child window whose text is there from the start, whatever
# the material scan finds (labels are not: the scan fills them in).
FIXED_TEXTS = ("Button", "CheckBox", "RadioButton", "GroupBox")


def undrawn_controls(picture, kids):
    """The buttons, check boxes, group boxes and tab rows that show no
    text in the picture, and how many were judged."""
    judged, missing = 0, []
    for c in kids:
        if c["w"] < 4 or c["h"] < 4:
            continue
        fixed = c["text"].strip(" .&") and any(k in c["cls"] for k in FIXED_TEXTS)
        if not (fixed or c["cls"].startswith("KelnorTSbTabToolbar")):
            continue
        judged += 1
        if picture.crop(rect_of(c)).ink() < 6:
            missing.append(c["text"] or c["cls"])
    return judged, missing


# The buttons on the preview's picture panel, which is there only while a
# picture is previewed (the start's own work hides and shows it as it goes).
PICTURE_PANEL_BUTTONS = ("Ga naar grote viewer", "Zoom in", "Zoom uit")


def picture_of_xwd(raw):
    """The picture of an xwd dump of a true-colour screen with 32 bits a
    pixel, or None for any other kind (xwd describes the screen by the
    colour map of a window that has one of its own, a direct-colour one
    that only `convert` reads right)."""
    if len(raw) < 100:
        return None
    f = struct.unpack(">25I", raw[:100])
    header, fmt, bpp, bpl, visual, ncolors = f[0], f[2], f[11], f[12], f[13], f[19]
    w, h, order = f[4], f[5], f[7]
    masks = (f[14], f[15], f[16])
    if fmt != 2 or bpp != 32 or visual != 4 or bpl != w * 4:
        return None
    start = header + ncolors * 12
    px = memoryview(raw)[start:start + w * h * 4]
    if len(px) != w * h * 4:
        return None
    # Which byte of a pixel holds red, green and blue.
    shift = {0xFF0000: 2, 0xFF00: 1, 0xFF: 0}
    if any(m not in shift for m in masks):
        return None
    place = [shift[m] if order == 0 else 3 - shift[m] for m in masks]
    return Picture(w, h, None, (np.frombuffer(px, np.uint8).reshape(h, w, 4), place))


class FrameRecorder:
    """Captures the screen over and over on a thread of its own, from before
    Kelnor starts, and keeps every frame that differs from the one before
    (one read of the whole screen after another, as fast as they come)."""

    def __init__(self, s):
        self.s = s
        self.desk = self.lay_desktop()
        self.base = self.grab()
        self.frames = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def lay_desktop(self):
        """A patterned picture over the whole screen, below every window
        Kelnor makes: the place of a window not yet on the screen shows that
        pattern, so a window that appears black, or a stand-in that shows
        the place otherwise than it was, differs from it (the bare display
        is black)."""
        path = os.path.join(self.s.args.work, "desktop.png")
        self.s.run(["convert", "-size", "1600x1000", "gradient:#7fa7d0-#e0c090", "(", "-size", "1600x1000",
                    "pattern:checkerboard", "+level", "70%,100%", ")", "-compose", "multiply", "-composite", path],
                   check=True)
        desk = subprocess.Popen(["display", "-display", self.s.env["DISPLAY"], "-immutable", "-geometry", "+0+0",
                                 path], env=self.s.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # Shown once it covers the screen to its last corner: the window
        # is grey before it has drawn the picture, and a screen taken as
        # the place before the start while it was showed the pattern's
        # arrival as the start's first frame.
        corners = [(x, y, 200, 200) for x in (100, 1300) for y in (100, 700)]
        for _ in range(300):
            screen = self.grab()
            if all(self.patterned(screen.crop(r)) for r in corners):
                break
            time.sleep(0.1)
        else:
            fail("start: the patterned desktop did not appear")
        return desk

    @staticmethod
    def patterned(region):
        """Not black, and more than one colour (the checkerboard)."""
        px = colours(region.data)
        return region.black_share() < 0.5 and bool((px != px[:1]).any())

    def grab(self):
        # `import` holds the X server while it reads; run without pause it
        # holds up Wine's putting the window on the screen. xwd does not,
        # and until Kelnor's window is there no window lies inside another
        # (where xwd's pictures go wrong).
        # The picture is read here rather than through `convert`, which
        # took most of the time of a frame: the more frames, the fewer
        # states of the screen go unseen between two of them.
        r = self.s.run(["xwd", "-root", "-silent", "-display", self.s.env["DISPLAY"]],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return picture_of_xwd(r.stdout) or Picture.from_ppm(
            subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=r.stdout, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, check=True).stdout)

    def run(self):
        last = self.base.data
        while not self.stopping.is_set():
            try:
                p = self.grab()
            except subprocess.CalledProcessError:
                time.sleep(0.1)
                continue
            if p.data != last:
                self.frames.append(p)
                last = p.data

    def stop(self):
        self.stopping.set()
        self.thread.join()

    def close(self):
        """Takes the patterned desktop away (the steps after the start judge
        windows on the bare display)."""
        if self.desk and self.desk.poll() is None:
            self.desk.kill()
            self.desk.wait()


def judge_first_frame(s, j):
    """The start as the user sees it, without any input. The screen is
    captured over and over from before Kelnor starts until its window has
    settled. Once a frame has shown the window whole (every button, check
    box, group box and tab row drawn, but the buttons of the preview's
    picture panel), no later one lacks many of them or shows the window's
    place as it was before the start: the window does not come apart or
    vanish again; and no frame before shows it half drawn: the first frame
    that shows the window shows it whole (its lists may still be empty).
    The first half-drawn frame is kept as half_drawn_frame, the first
    frame showing the window as first_frame, every frame as start_NN (the
    place before the start as start_00_before), the
    settled one as first_settled_frame, which must show every control."""
    main = wait_for_main(s, poll=0.2)
    rect = rect_of(main)
    recorder = s.recorder
    empty = recorder.base.crop(rect).data
    # The window is kept off the screen until it has painted: it may appear
    # a while after Windows has it shown (bounded; a window that never
    # appears is judged below).
    seen, end = 0, time.time() + 600
    while time.time() < end:
        frames = recorder.frames[:]
        if any(f.crop(rect).data != empty for f in frames[seen:]):
            break
        seen = len(frames)
        time.sleep(0.2)
    def controls():
        return [c for c in s.windows("children", main["hwnd"])
                if c["x"] >= rect[0] and c["y"] >= rect[1] and
                c["x"] + c["w"] <= rect[0] + rect[2] and c["y"] + c["h"] <= rect[1] + rect[3]]

    # Settled is a state, not a moment: a window quiet for a while may still
    # be loading its list (a starved machine leaves it quiet for seconds
    # before the list and the picture panel come), so the wait goes on
    # until every control is drawn, bounded only so that a window that never
    # gets there is judged.
    settled = s.settle(rect, seconds=60)
    end = time.time() + 300
    while undrawn_controls(settled, controls())[1] and time.time() < end:
        time.sleep(0.5)
        settled = s.settle(rect, seconds=60)
    recorder.stop()
    recorder.close()
    s.recorder = None
    s.save(settled.crop(rect), j.name("first_settled_frame"))
    kids = controls()
    # The frames from the first that shows the window on (a later one may
    # show its place as it was before: the window gone again).
    frames = recorder.frames
    first = next((n for n, f in enumerate(frames) if f.crop(rect).data != empty), None)
    shown = frames[first:] if first is not None else []
    for n, frame in enumerate(shown[:60]):
        s.save(frame.crop(rect), j.name("start_%02d" % (n + 1)))
    s.save(recorder.base.crop(rect), j.name("start_00_before"))
    if shown:
        s.save(shown[0].crop(rect), j.name("first_frame"))
    steady = [c for c in kids if c["text"] not in PICTURE_PANEL_BUTTONS]
    whole = None
    half = 0
    for n, frame in enumerate(shown):
        judged, missing = undrawn_controls(frame, steady)
        gone = frame.crop(rect).data == empty
        if whole is None:
            if not missing:
                whole = n
            else:
                half += 1
                if half == 1:
                    s.save(frame.crop(rect), j.name("half_drawn_frame"))
            continue
        if gone or len(missing) * 4 > judged:
            s.save(frame.crop(rect), j.name("after_whole_frame"))
            fail("start (%s): frame %d of %d on the screen shows the window %s after it was shown whole "
                 "(frame %d)" % (j.skin, n + 1, len(shown), "gone" if gone else
                                 "half drawn, %d of %d controls not drawn" % (len(missing), judged), whole + 1))
            break
    note("start: %d frames showed the window, %d of them half drawn before it was whole" % (len(shown), half))
    if half:
        fail("start (%s): the window appeared half drawn, in %d frame(s) before it was whole" % (j.skin, half))
    judged, missing = undrawn_controls(settled, kids)
    if judged < 10:
        fail("start: only %d controls to judge" % judged)
    if missing:
        fail("start (%s): the window stays half drawn, %d of %d controls not drawn: %s" %
             (j.skin, len(missing), judged, ", ".join(repr(m) for m in missing[:12])))
    return main


# ---------------------------------------------------------------- the walk

def main_window(s):
    for w in s.top_windows():
        if w["cls"].split(".")[0] == "KelnorTMainForm":
            return w
    return None


def kelnor_output(s, lines=40):
    try:
        with open(os.path.join(s.out, "kelnor.log"), "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return "(no output kept)"
    return "\n".join(text.splitlines()[-lines:]) or "(none)"


def wait_for_main(s, seconds=600, poll=0.25):
    """The main window; the run ends with what is known of why it did not
    come: whether Kelnor ended or still runs, the windows that are there
    instead (a message box at the start, say) and Kelnor's own output.
    The bound is wide: on a machine loaded many times over, Kelnor has been
    seen to take more than three minutes to show its window."""
    end = time.time() + seconds
    while time.time() < end:
        w = main_window(s)
        if w:
            return w
        if s.kelnor is not None and s.kelnor.poll() is not None:
            raise SystemExit("Kelnor ended (exit code %d) before its main window appeared; its output:\n%s" %
                             (s.kelnor.returncode, kelnor_output(s)))
        time.sleep(poll)
    shown = ", ".join("%s %r" % (w["cls"], w["text"]) for w in s.top_windows()) or "none"
    raise SystemExit("Kelnor's main window did not appear within %d s; Kelnor %s; the top windows: %s; "
                     "its output:\n%s" % (seconds, "still runs" if s.kelnor and s.kelnor.poll() is None
                                          else "is not running", shown, kelnor_output(s)))


def wait_for_ready(s, main, seconds=600):
    """The main window, once it has made and shown its controls and painted
    them: the steps that start with a click or a key wait for that (the
    start step judges the way there)."""
    end = time.time() + seconds
    last = None
    while time.time() < end:
        s.idle(main["hwnd"])
        kids = s.windows("children", main["hwnd"])
        shown = sorted(k["hwnd"] for k in kids)
        if shown == last and [k for k in kids if k["cls"].startswith("KelnorTSbTitleToolbar")]:
            break
        last = shown
        time.sleep(0.5)
    else:
        fail("the main window did not settle after its start")
    s.settle(rect_of(main), seconds=60)
    return main


def open_popups(s):
    return [w for w in s.top_windows() if w["cls"].split(".")[0] != "KelnorTMainForm" and w["w"] > 8]


def close_popups(s):
    """Escape until no popup is left: after each press, until one of them
    has closed (bounded), and again while any is left."""
    for _ in range(3):
        shown = open_popups(s)
        if not shown:
            return
        s.key("Escape")
        # Another Escape only once this one has closed something (or
        # clearly never will): one given while the first is still on its
        # way would reach the window below.
        wait_for(lambda: len(open_popups(s)) < len(shown), seconds=30, poll=0.05)


def tab_rows(s, main):
    kids = s.windows("children", main["hwnd"])
    rows = [c for c in kids if c["cls"].startswith("KelnorTSbTabToolbar")]
    sets = [c for c in kids if c["cls"].startswith("KelnorTSbTabControl")]
    out = []
    for r in rows:
        owner = [t for t in sets if t["x"] <= r["x"] and t["y"] <= r["y"] and
                 t["x"] + t["w"] >= r["x"] + r["w"] and t["y"] + t["h"] >= r["y"] + r["h"]]
        owner.sort(key=lambda t: t["w"] * t["h"])
        out.append((r, owner[0] if owner else r))
    return out


def tab_captions(screen, row):
    # The caption band of the row, away from the edge where tab and pane meet.
    band = (row["x"], row["y"] + 2, row["w"], max(1, row["h"] - 5))
    return runs(screen.crop(band).text_columns())


def walk_tab_row(s, j, row, owner, label, seen):
    screen = j.agrees_with_own_painting(label, owner["hwnd"], rect_of(owner))
    captions = tab_captions(screen, row)
    if not captions:
        # A row whose tabs are all hidden in this state (the left pages
        # while the lists show) has nothing to switch.
        note("%s: no tabs shown" % label)
        return
    note("%s: %d tabs, row %s in %s, first tab from %d" % (label, len(captions), rect_of(row), rect_of(owner),
                                                          captions[0][0]))
    for i, (x0, x1) in enumerate(captions):
        # The first tab may be the one shown already; every later one
        # follows another and shows a page of its own.
        click_tab(s, j, row, (x0, x1), owner, i > 0, "%s_tab%d" % (label, i))
        shot = j.agrees_with_own_painting("%s_tab%d" % (label, i), owner["hwnd"], rect_of(owner))
        now = tab_captions(shot, row)
        if len(now) != len(captions):
            fail("%s (%s): after a click on tab %d the row shows %d of its %d tabs" %
                 (label, j.skin, i, len(now), len(captions)))
        seen.add(label)
    click_tab(s, j, row, captions[0], owner, len(captions) > 1, "%s_back" % label)


def pages_shown(s, owner):
    """The tab pages shown in the window, at any depth."""
    return sorted(c["hwnd"] for c in s.windows("children", owner["hwnd"]) if "TabSheet" in c["cls"])


def click_tab(s, j, row, caption, owner, switches, what):
    """A click on a tab of the row. When it switches to another tab, the
    judging waits until the page has changed, as the window shows the new
    one only after it has handled the click."""
    before = pages_shown(s, owner) if switches else None
    s.click(row["x"] + (caption[0] + caption[1]) // 2, row["y"] + row["h"] // 2)
    s.park()
    if before and not wait_for(lambda: pages_shown(s, owner) != before):
        fail("%s (%s): a click on the tab did not show its page" % (what, j.skin))


def walk_all_tabs(s, j, main):
    seen = set()
    rows = tab_rows(s, main)
    # The widest rows first: the main tabs decide which rows show.
    for row, owner in sorted(rows, key=lambda ro: (ro[0]["y"], -ro[0]["w"])):
        label = "tabs_%d_%d" % (row["x"], row["y"])
        walk_tab_row(s, j, row, owner, label, seen)
    # The rows that only show on the other main tab.
    top = sorted(rows, key=lambda ro: (ro[0]["y"], -ro[0]["w"]))
    main_row = [ro for ro in top if ro[0]["x"] > main["x"] + 300][0]
    screen = s.settle(rect_of(main_row[0]))
    caps = tab_captions(screen, main_row[0])
    for n, (x0, x1) in enumerate(caps[1:], 1):
        # The first main tab is the one shown: the walk above ended there.
        click_tab(s, j, main_row[0], (x0, x1), main, True, "main_tab%d" % n)
        for row, owner in tab_rows(s, main):
            label = "tabs_%d_%d" % (row["x"], row["y"])
            if label in seen:
                continue
            walk_tab_row(s, j, row, owner, label + "_second", seen)
    click_tab(s, j, main_row[0], caps[0], main, len(caps) > 1, "main_tab0")


MENUS = ("bestand", "beeld", "bewerken", "skins", "help")
ACCEL = {"bestand": "b", "beeld": "e", "bewerken": "w", "skins": "s", "help": "h"}


def menu_titles(s, main):
    """Where the main menu's titles are on the title bar, found on the
    screen: the five captions before the three window buttons."""
    bars = [c for c in s.windows("children", main["hwnd"]) if c["cls"].startswith("KelnorTSbTitleToolbar")]
    if not bars:
        fail("no title bar row")
        return {}
    bar = bars[0]
    screen = s.grab()
    found = runs(screen.crop((bar["x"], bar["y"] + 2, bar["w"], bar["h"] - 4)).text_columns(), least=2)
    if len(found) < 8:
        fail("the title bar shows %d captions and buttons, not the menus and the three buttons" % len(found))
        return {}
    return {name: (bar["x"] + (x0 + x1) // 2, bar["y"] + bar["h"] // 2)
            for name, (x0, x1) in zip(MENUS, found[-8:-3])}


def focus_list(s, main):
    """Puts the focus on the material list (its first row), where the
    menus are opened from (menus_reached opens one from the Filter combo's
    edit)."""
    kids = s.windows("children", main["hwnd"])
    lists = sorted([c for c in kids if "ListBox" in c["cls"]], key=lambda c: -c["w"] * c["h"])
    if lists:
        s.click(lists[0]["x"] + 60, lists[0]["y"] + 8)
        if not wait_for(lambda: has_focus(s, lists[0])):
            fail("a click on the material list did not give it the focus (%s)" % focused(s))


def focused(s):
    """The window with the focus, as "class text", for the messages."""
    focus = s.windows("focus")
    return "%s %r" % (focus[0]["cls"], focus[0]["text"][:60]) if focus else "nothing"


def has_focus(s, w):
    focus = s.windows("focus")
    return bool(focus) and focus[0]["hwnd"] == w["hwnd"]


def menu_key(s, letter):
    """Alt and the letter, once the window is ready for it (the list has
    the focus): given once and waited for, as a second press while the
    first is still on its way would close the menu it opens."""
    s.park()
    s.key("alt+" + letter)
    return s.wait_for_popup("Popup")


def open_menu(s, j, titles, name):
    if name not in titles:
        return None
    focus_list(s, s.main)
    # Opened from the keyboard (Alt and the underlined letter).
    menu_key(s, ACCEL[name])
    w = j.popup("menu_" + name, expect_class="Popup")
    return w


def filter_combo(s, main):
    kids = s.windows("children", main["hwnd"])
    combos = sorted([c for c in kids if "Hstcbo" in c["cls"] and c["w"] > 40], key=lambda c: (c["y"], c["x"]))
    return combos[0] if combos else None


def menus_reached(s, j, main, titles):
    """The main menu opens as a user opens it: a click on each title, once,
    and Alt with a letter while the Filter combo's edit has the focus."""
    for name, jump in (("beeld", False), ("help", True)):
        if name not in titles:
            continue
        close_popups(s)
        if jump:
            # The pointer jumps onto the title and presses at once, as a
            # quick hand or a touch screen does.
            s.xdo("mousemove", titles[name][0], titles[name][1], "click", 1)
        else:
            s.click(*titles[name])
        # The hand leaves the title for the caption beside it; the menu stays.
        time.sleep(0.5)
        s.park()
        if not s.wait_for_popup("Popup"):
            fail("a click on the menu title %r opened no menu (%s)" % (name, j.skin))
        else:
            j.popup("menu_%s_clicked" % name, expect_class="Popup")
        close_popups(s)
        s.park()
    cb = filter_combo(s, main)
    if cb:
        s.click(cb["x"] + 20, cb["y"] + cb["h"] // 2)
        s.park()
        s.key("alt+w")
        if not s.wait_for_popup("Popup"):
            fail("Alt+W in the Filter combo's edit opened no menu (%s)" % j.skin)
        else:
            j.popup("menu_bewerken_from_filter", expect_class="Popup")
        close_popups(s)


def walk_popups(s, j, main):
    titles = menu_titles(s, main)
    menus_reached(s, j, main, titles)
    for name in MENUS:
        open_menu(s, j, titles, name)
        close_popups(s)

    kids = s.windows("children", main["hwnd"])
    lists = sorted([c for c in kids if "ListBox" in c["cls"]], key=lambda c: -c["w"] * c["h"])
    if lists:
        lb = lists[0]
        # A row first, as a user picks one, then the context menu on it.
        s.click(lb["x"] + 60, lb["y"] + 8)
        s.park()
        s.click(lb["x"] + 60, lb["y"] + 8, button=3)
        s.park()
        j.popup("list_context_menu", expect_class="Popup")
        close_popups(s)
        # The delete confirmation: Delete on the chosen row, answered No.
        s.click(lb["x"] + 60, lb["y"] + 8)
        s.park()
        s.key("Delete")
        if j.popup("delete_confirmation"):
            s.key("Escape")
        close_popups(s)
        # The rename window (F2 on the chosen row).
        s.click(lb["x"] + 60, lb["y"] + 8)
        s.park()
        s.key("F2")
        if j.popup("rename_window"):
            s.key("Escape")
        close_popups(s)
    else:
        fail("no list box in the main window")

    # The Filter combo (the first history combo): its drop-down list.
    combos = sorted([c for c in kids if "Hstcbo" in c["cls"] and c["w"] > 40], key=lambda c: (c["y"], c["x"]))
    if combos:
        cb = combos[0]
        s.click(cb["x"] + cb["w"] - 6, cb["y"] + cb["h"] // 2)
        j.popup("filter_dropdown", expect_class="ComboLBox", least_ink=10)
        close_popups(s)
    else:
        fail("no Filter combo in the main window (%s)" % j.skin)

    buttons = [c for c in kids if "Button" in c["cls"] and c["text"].startswith("Ga naar grote viewer")]
    if buttons:
        b = buttons[0]
        s.xdo("mousemove", b["x"] + b["w"] // 2 - 3, b["y"] + b["h"] // 2)
        time.sleep(0.3)
        s.xdo("mousemove", b["x"] + b["w"] // 2, b["y"] + b["h"] // 2)
        found = wait_for(lambda: [w for w in s.top_windows() if "Hint" in w["cls"]], poll=0.25)
        if found:
            j.popup("tooltip", expect_class="Hint", least_ink=40)
        else:
            fail("no tooltip over \"Ga naar grote viewer\" (%s)" % j.skin)
        s.park()

    # "Info ..." from the Help menu: its last entry, one up from the first.
    if open_menu(s, j, titles, "help"):
        s.key("Up", "Return")
        # The about box, not the menu that may still be closing.
        if j.popup("info_window", expect_class="About"):
            s.key("Escape")
    close_popups(s)


def choose_skin(s, j, main, downs):
    titles = menu_titles(s, main)
    if "skins" not in titles:
        return
    focus_list(s, main)
    if not menu_key(s, "s"):
        fail("Alt+S opened no \"Skins\" menu (%s)" % j.skin)
        return
    for _ in range(downs):
        s.key("Down")
    s.key("Return")
    # The skin is applied once the menu has gone and the window has
    # handled the choice and painted.
    if not wait_for(lambda: not [w for w in s.top_windows() if "Popup" in w["cls"]]):
        fail("the \"Skins\" menu stayed open after Return (%s)" % j.skin)
    s.handled(main["hwnd"])
    s.park()


# The "Skins" menu, top to bottom: "Default", then the skins by name.
SKINS = ("Default", "Aluminum", "Athen", "Dream", "Eos", "Human", "Leopard", "Office 2003", "Office 2007 Black",
         "Office 2007 Blue", "Office 2007 Silver", "Office XP", "Xito")


def walk_skins(s, j, main, chosen):
    """The skins of the "Skins" menu at the places chosen (0 is "Default"),
    in turn, chosen from the keyboard: the main window as the screen shows
    it, saved and judged against its own repainting; what each skin paints
    on the title bar and the status bar is then held against what that skin
    should paint (see judge_skins)."""
    looks = {}
    # The bars keep their places from skin to skin.
    bars = (child_of_class(s, main, "KelnorTSbTitleToolbar"), child_of_class(s, main, "KelnorTSbStatusToolbar"))
    for i, name in enumerate(SKINS):
        if i not in chosen:
            continue
        j.skin = name.lower().replace(" ", "")
        choose_skin(s, j, main, i)
        screen = j.agrees_with_own_painting("main", main["hwnd"], rect_of(main), limit=200)
        looks[name] = skin_look(screen, *bars)
    judge_skins(looks)


def child_of_class(s, main, prefix):
    kids = [c for c in s.windows("children", main["hwnd"]) if c["cls"].startswith(prefix)]
    kids.sort(key=lambda c: -c["w"] * c["h"])
    return kids[0] if kids else None


def blank_column(picture, rect):
    """A column of the region with no glyphs on it, near its middle."""
    cols = picture.crop(rect).text_columns()
    mid = len(cols) // 2
    for d in range(len(cols) // 2):
        for x in (mid - d, mid + d):
            if 2 <= x < len(cols) - 2 and not any(cols[x - 2:x + 3]):
                return rect[0] + x
    return rect[0] + mid


def pixel(picture, x, y):
    i = (y * picture.w + x) * 3
    return tuple(picture.data[i:i + 3])


def skin_look(screen, bar, status):
    """The colours of the window's bands on the screen: the title bar's
    row and the status bar, each at its top and bottom."""
    look = {}
    if bar:
        x = blank_column(screen, rect_of(bar))
        look["title_top"] = pixel(screen, x, bar["y"] + 1)
        look["title_bottom"] = pixel(screen, x, bar["y"] + bar["h"] - 2)
    if status:
        x = blank_column(screen, rect_of(status))
        look["status_top"] = pixel(screen, x, status["y"] + 2)
        look["status_bottom"] = pixel(screen, x, status["y"] + status["h"] - 3)
    note("  %s" % " ".join("%s=%02x%02x%02x" % ((k,) + v) for k, v in sorted(look.items())))
    return look


# What each skin paints on the title bar (the row's top and bottom) and the
# status bar (its top and bottom), as red, green, blue. Leopard's are the
# gradients C3C5C2 -> 979799 its table gives both bars; "Default" is the
# visual style of the test prefix (Wine's light theme), and "Office XP" and
# "Office 2003" (no Luna style here) mix the system colours.
SKIN_BANDS = {
    "Default": ("ffffff", "ffffff", "f5f5f5", "f5f5f5"),
    "Aluminum": ("e3e3e3", "b8b8b8", "cbcbcb", "c8c8c8"),
    "Athen": ("eeeeee", "cbcbcb", "ededed", "d7d7d7"),
    "Dream": ("f1f5f7", "c8d1d6", "e4ebef", "c8d1d7"),
    "Eos": ("5d7894", "415973", "d8e0e7", "bdc8d2"),
    "Human": ("e7e1da", "d4cbc0", "e4ded7", "e4ded7"),
    "Leopard": ("c3c5c2", "979799", "c3c5c2", "979799"),
    "Office 2003": ("fafafa", "f5f5f5", "f5f5f5", "f5f5f5"),
    "Office 2007 Black": ("575757", "393939", "c5c5c5", "a1a1a1"),
    "Office 2007 Blue": ("e1ecfa", "c5daf5", "d5e5f8", "c9ddf8"),
    "Office 2007 Silver": ("eceef1", "d4d8df", "e0e3e9", "cbcfd7"),
    "Office XP": ("cecece", "cecece", "f5f5f5", "f5f5f5"),
    "Xito": ("fdfdfd", "eeeeee", "f6f6f6", "e7e7e7"),
}
BANDS = ("title_top", "title_bottom", "status_top", "status_bottom")


def judge_skins(looks):
    """Each skin shows its own colours on the title bar and the status bar:
    a window that kept the previous skin's bars, or painted them in the
    plain look, differs. Aluminum's status bar is a brushed texture of
    random rows, so it is allowed more."""
    for name, look in looks.items():
        for band, want in zip(BANDS, SKIN_BANDS[name]):
            got = look.get(band)
            if got is None:
                fail("%s: no %s to judge" % (name, band))
                continue
            want = tuple(int(want[i:i + 2], 16) for i in (0, 2, 4))
            allowed = 24 if name == "Aluminum" and band.startswith("status") else 10
            if max(abs(a - b) for a, b in zip(got, want)) > allowed:
                fail("%s: the %s shows %02x%02x%02x, the skin paints %02x%02x%02x" %
                     ((name, band.replace("_", " ")) + got + want))



# ---------------------------------------------------------------- waits

# The demo's material folder grows for the steps "waits" and "backup"
# (before Kelnor starts): 5,000 more files in a folder of their own, as a
# large collection has, and three files the steps pick by name: a page for
# the browser, a file no program opens, and nothing else in the list named
# so.
EXTRA_FILES = 5000
EXTRA_FOLDER = "Extra"


def add_waits_material(s):
    material = s.unix_path(r"C:\Tavrine demo\Materiaal")
    extra = os.path.join(material, EXTRA_FOLDER)
    line = b"regel van een document in de materiaalmap, om in te pakken\r\n"
    for i in range(EXTRA_FILES):
        folder = os.path.join(extra, "map%02d" % (i // 100))
        if i % 100 == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "stuk_%04d.txt" % i), "wb") as f:
            f.write(line * (40 + i % 200))
    teksten = os.path.join(material, "Teksten")
    os.makedirs(teksten, exist_ok=True)
    with open(os.path.join(teksten, "zzpagina_wacht.htm"), "wb") as f:
        f.write(b"<html><body><h1>Wachten</h1><p>Een pagina voor de browser.</p></body></html>\r\n")
    with open(os.path.join(teksten, "zznotitie_onbekend.qqx"), "wb") as f:
        f.write(b"geen programma opent dit\r\n")


def children(s, hwnd):
    return s.windows("children", hwnd)


def child_text(s, hwnd, text, cls=""):
    for c in children(s, hwnd):
        if c["text"].strip() == text.strip() and cls in c["cls"]:
            return c
    return None


def message_boxes(s):
    return [w for w in s.top_windows() if w["cls"] == "#32770"]


def wait_for_box(s, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        boxes = message_boxes(s)
        if boxes:
            return boxes[0]
        time.sleep(0.2)
    return None


def wait_for_top(s, part, seconds=60):
    """Kelnor's top window whose class holds part, once it is there."""
    end = time.time() + seconds
    while time.time() < end:
        tops = [w for w in s.top_windows() if part in w["cls"]]
        if tops:
            return tops[0]
        time.sleep(0.25)
    return None


def box_text(s, box):
    return " ".join(c["text"] for c in children(s, box["hwnd"]) if "Static" in c["cls"] and c["text"])


def answer_box(s, key="Return"):
    """Answers the message box or dialog with the key and waits until it has
    gone: the next click must not land on it."""
    s.key(key)
    if not wait_for(lambda: not message_boxes(s)):
        fail("a message box or dialog stayed after %s: %r" % (key, [box_text(s, b)[:80] for b in message_boxes(s)]))


def material_list(s, main):
    lists = sorted([c for c in children(s, main["hwnd"]) if "ListBox" in c["cls"]], key=lambda c: -c["w"] * c["h"])
    return lists[0] if lists else None


def search_combo(s, main):
    """The search text's combo: the history combo left of "Zoeken"."""
    button = child_text(s, main["hwnd"], "Zoeken", "Button")
    combos = [c for c in children(s, main["hwnd"]) if "Hstcbo" in c["cls"]]
    if not button or not combos:
        return None, button
    combos.sort(key=lambda c: abs(c["y"] - button["y"]) + abs(c["x"] + c["w"] - button["x"]))
    return combos[0], button


TCM_GETCURSEL = 0x130B
LB_GETSEL = 0x187
LB_GETCARETINDEX = 0x19F
LB_GETSELCOUNT = 0x190
WS_DISABLED = 0x08000000


def search_for(s, main, text):
    combo, button = search_combo(s, main)
    if not combo:
        fail("waits: no search combo and \"Zoeken\" button")
        return False
    s.click(combo["x"] + 20, combo["y"] + combo["h"] // 2)
    s.key("End", "shift+Home", "BackSpace")
    s.xdo("type", "--delay", "2", text)
    s.click(button["x"] + button["w"] // 2, button["y"] + button["h"] // 2)
    s.park()
    return True


def search_button_enabled(s, main):
    button = child_text(s, main["hwnd"], "Zoeken", "Button")
    return bool(button) and not button["style"] & WS_DISABLED


def search_and_wait_for_hit(s, main, text):
    """Searches the material list for a text that one row holds and waits
    until the search has made that row the current one: the row is the
    list's only selected one, other than the current row before the search,
    the list has the focus (a hit gives it the focus, a miss a message) and
    the search button is enabled again (it is not while the search runs).
    The row is then where the list shows its caret."""
    lb = material_list(s, main)
    if not lb:
        fail("waits: no material list")
        return False
    before = s.send(lb["hwnd"], LB_GETCARETINDEX)
    if not search_for(s, main, text):
        return False
    started = time.time()

    def hit():
        if message_boxes(s) or not has_focus(s, lb) or not search_button_enabled(s, main):
            return False
        caret = s.send(lb["hwnd"], LB_GETCARETINDEX)
        return (caret is not None and caret >= 0 and caret != before and
                s.send(lb["hwnd"], LB_GETSELCOUNT) == 1 and s.send(lb["hwnd"], LB_GETSEL, caret) == 1)
    if not wait_for(lambda: hit() or message_boxes(s), seconds=240, poll=0.3) or message_boxes(s):
        boxes = message_boxes(s)
        fail("waits: the search for %r did not make its row the current one (caret %s, was %s; focus on %s; "
             "%s)" % (text, s.send(lb["hwnd"], LB_GETCARETINDEX), before, focused(s),
                      "message: %r" % box_text(s, boxes[0])[:120] if boxes else "no message"))
        return False
    note("waits: the search for %r made row %s the current one after %.1f s" %
         (text, s.send(lb["hwnd"], LB_GETCARETINDEX), time.time() - started))
    s.handled(main["hwnd"])
    return True


def text_of(s, parent, w):
    now = [c for c in children(s, parent["hwnd"]) if c["hwnd"] == w["hwnd"]]
    return now[0]["text"] if now else None


def wait_for_text(s, parent, w, want, seconds=60):
    """The text of the window w once it is `want` (what was typed has
    arrived and been handled), or what it shows after the bound."""
    return wait_for(lambda: text_of(s, parent, w) == want, seconds) and want or text_of(s, parent, w)


def current_row_point(s, main):
    """Where the material list's current row is on the screen."""
    lb = material_list(s, main)
    if not lb:
        return None
    top, caret, height = [int(v) for v in s.probe("listbox", lb["hwnd"]).split()[:3]]
    if caret < top or height <= 0:
        return None
    return lb["x"] + 60, lb["y"] + (caret - top) * height + height // 2


def rename_dialog(s, j, main):
    """F2 opens the rename window with the focus in the new name, whose
    length counter follows what is typed; Ctrl+A there selects the name."""
    lb = material_list(s, main)
    s.click(lb["x"] + 60, lb["y"] + 8)
    s.park()
    s.key("F2")
    dialog = wait_for_top(s, "Hernaam")
    if not dialog:
        fail("waits: F2 opened no rename window")
        return
    s.idle(dialog["hwnd"])
    edits = sorted([c for c in children(s, dialog["hwnd"]) if "Edit" in c["cls"]], key=lambda c: c["y"])
    focus = s.windows("focus")
    if len(edits) < 2 or not focus or focus[0]["hwnd"] != edits[1]["hwnd"]:
        # (The window takes the focus into the name before it shows.)
        fail("waits: the rename window opens with the focus on %r, not in the new name" %
             (focus[0]["cls"] + " " + focus[0]["text"] if focus else "nothing"))
    name = edits[1]["text"]
    # The counter: "lengte: (pad + bestandsnaam + extensie) = N tekens",
    # a label over the new name's field.
    edit = edits[1]
    counter = (edit["x"] + 134, edit["y"] - 16, 362, 14)
    before = s.settle(counter).crop(counter)
    s.key("End", "x", "y", "z")
    shown = wait_for_text(s, dialog, edit, name + "xyz")
    if shown != name + "xyz":
        fail("waits: the new name field shows %r after typing xyz behind %r" % (shown, name))
    s.handled(dialog["hwnd"])
    after = s.settle(counter).crop(counter)
    s.save(before, "waits_rename_counter_before")
    s.save(after, "waits_rename_counter_after")
    if differing(before, after) < 4:
        fail("waits: the rename window's length counter did not change while a name was typed")
    s.key("ctrl+a", "q")
    shown = wait_for_text(s, dialog, edit, "q")
    if shown != "q":
        fail("waits: Ctrl+A and q in the new name field leave %r" % shown)
    j.agrees_with_own_painting("waits_rename", dialog["hwnd"], rect_of(dialog))
    s.key("Escape")
    close_popups(s)


def long_search_message(s, j, main):
    """A search text of 600 characters that is not found: the message keeps
    its words and shortens the text, inside the screen."""
    text = "onvindbaar" * 60
    if not search_for(s, main, text):
        return
    # The search walks the 5,000 and more rows, letting the window handle
    # its messages at each: on a loaded machine that takes a while.
    box = wait_for_box(s, seconds=240)
    if not box:
        fail("waits: a search that finds nothing showed no message")
        return
    shot = s.settle(rect_of(box))
    s.save(shot.crop(rect_of(box)), "waits_not_found_message")
    words = box_text(s, box)
    if box["x"] < 0 or box["x"] + box["w"] > shot.w or box["w"] > shot.w // 2:
        fail("waits: the \"niet gevonden\" message is %d pixels wide at x %d" % (box["w"], box["x"]))
    if not words.startswith("Zoektekst: onvindbaar") or "... niet gevonden" not in words:
        fail("waits: the \"niet gevonden\" message says %r" % words[:200])
    answer_box(s)


def open_failure(s, j, main):
    """Opening a file that no program opens says so, naming the file."""
    if not search_and_wait_for_hit(s, main, "zznotitie_onbekend"):
        return
    at = current_row_point(s, main)
    if not at:
        fail("waits: the search did not make the file the current row")
        return
    # The pointer comes from beside the row, as a hand moves it.
    s.xdo("mousemove", at[0] - 3, at[1])
    s.xdo("mousemove", at[0], at[1])
    s.xdo("click", "--repeat", "2", "--delay", "80", "1")
    box = wait_for_box(s, seconds=60)
    if not box:
        fail("waits: a double click on a file no program opens showed no message")
        return
    words = box_text(s, box)
    shot = s.settle(rect_of(box))
    s.save(shot.crop(rect_of(box)), "waits_open_failed_message")
    if "zznotitie_onbekend.qqx" not in words or "Kan niet openen" not in words:
        fail("waits: the failed open says %r" % words[:200])
    answer_box(s)


def preview_wait(s, j, main):
    """Leaving a page in the preview: a filter click and a row click given
    while the page is blanked are both applied, the row's picture shows."""
    if not search_and_wait_for_hit(s, main, "zzpagina_wacht"):
        return
    filter_on = child_text(s, main["hwnd"], "Filter aan")
    combo = filter_combo(s, main)
    lb = material_list(s, main)
    if not filter_on or not combo or not lb:
        fail("waits: no filter combo, \"Filter aan\" or material list")
        return
    s.click(combo["x"] + 20, combo["y"] + combo["h"] // 2)
    s.key("End", "shift+Home", "BackSpace")
    s.xdo("type", "*.png")
    # The filter, and at once a row, as a quick hand does.
    s.xdo("mousemove", filter_on["x"] + 8, filter_on["y"] + filter_on["h"] // 2, "click", "1")
    s.xdo("mousemove", lb["x"] + 60, lb["y"] + 8, "click", "1")
    s.park()

    def previewed():
        kids = children(s, main["hwnd"])
        if ([c for c in kids if "(gefilterd)" in c["text"]] and [c for c in kids if c["text"] == "Zoom in"] and
                [c for c in kids if ".png" in c["text"].lower() and "Label" in c["cls"] and "pixels" in c["text"]]):
            return kids
        return None
    # Judged once both have shown, or what shows after the bound.
    wait_for(previewed)
    s.handled(main["hwnd"])
    kids = children(s, main["hwnd"])
    if not [c for c in kids if "(gefilterd)" in c["text"]]:
        fail("waits: after \"Filter aan\" the list is not said to be filtered: %r" %
             [c["text"] for c in kids if "bestanden" in c["text"].lower()][:6])
    zoom = [c for c in kids if c["text"] == "Zoom in"]
    names = [c for c in kids if ".png" in c["text"].lower() and "Label" in c["cls"] and "pixels" in c["text"]]
    if not zoom:
        fail("waits: the row clicked while the page was blanked is not previewed as a picture")
    if not names:
        fail("waits: the preview's caption names no picture: %r" %
             [c["text"] for c in kids if "Label" in c["cls"] and c["text"]][:20])
    j.agrees_with_own_painting("waits_preview_after_filter", main["hwnd"], rect_of(main), limit=400)
    # The filter off again for the steps after.
    filter_off = child_text(s, main["hwnd"], "Filter uit")
    if filter_off:
        s.click(filter_off["x"] + 8, filter_off["y"] + filter_off["h"] // 2)
        s.park()
        if not wait_for(lambda: not [c for c in children(s, main["hwnd"]) if "(gefilterd)" in c["text"]]):
            fail("waits: after \"Filter uit\" the list is still said to be filtered")
        s.handled(main["hwnd"])


def about_tabs(s, j, main):
    """The about box's "Info" tab shows its own labels after a visit to
    "Gebruikte freeware"."""
    titles = menu_titles(s, main)
    if not open_menu(s, j, titles, "help"):
        return
    s.key("Up", "Return")
    box = wait_for_top(s, "About")
    if not box:
        fail("waits: \"Info ...\" opened no about box")
        return
    tabs = [c for c in children(s, box["hwnd"]) if "Tab" in c["cls"] or "Page" in c["cls"]]
    tabs.sort(key=lambda c: -c["w"] * c["h"])
    if not tabs:
        fail("waits: the about box has no tabs")
        s.key("Escape")
        return
    pc = tabs[0]
    s.handled(box["hwnd"])
    # The pages below the tab row.
    area = (pc["x"], pc["y"] + 24, pc["w"], pc["h"] - 24)
    first = s.settle(area).crop(area)
    s.save(first, "waits_about_info")
    def shows(tab, what):
        """Waits until the tab control shows the tab and has painted it."""
        if not wait_for(lambda: s.send(pc["hwnd"], TCM_GETCURSEL) == tab):
            fail("waits: %s did not switch the about box to its tab %d (it shows %s)" %
                 (what, tab, s.send(pc["hwnd"], TCM_GETCURSEL)))
        s.handled(box["hwnd"])

    # Back and forth with the mouse, then with the keys.
    for _ in range(3):
        s.click(pc["x"] + 115, pc["y"] + 10)
        shows(1, "a click on \"Gebruikte freeware\"")
        s.click(pc["x"] + 25, pc["y"] + 10)
        shows(0, "a click on \"Info\"")
    s.click(pc["x"] + 115, pc["y"] + 10)
    shows(1, "a click on \"Gebruikte freeware\"")
    other = s.settle(area).crop(area)
    s.save(other, "waits_about_freeware")
    s.key("Left")
    shows(0, "the key Left")
    again = s.settle(area).crop(area)
    s.save(again, "waits_about_info_again")
    if differing(first, other) < 50:
        fail("waits: the about box shows the same after switching to \"Gebruikte freeware\"")
    # The freeware page shows none of the Info page's texts: the pixels where
    # Info has text (off its ground) are not shown there in the same colour,
    # least of all the grey of the links, which the black credits never have.
    inner = (6, 4, first.w - 12, first.h - 10)  # the page without the control's edges
    text, kept, grey, grey_kept = info_text_kept(first.crop(inner), other.crop(inner))
    if text < 300 or grey < 50:
        fail("waits: the about box's \"Info\" page shows %d text pixels, %d of its grey links" % (text, grey))
    elif kept > text // 5 or grey_kept > grey // 20:
        fail("waits: \"Gebruikte freeware\" shows %d of the %d text pixels of \"Info\" (%d of %d of its links)" %
             (kept, text, grey_kept, grey))
    n = differing(first, again)
    if n > 20:
        fail("waits: the \"Info\" tab differs in %d pixels after a visit to \"Gebruikte freeware\"" % n)
    # The links are windowless: under the pointer the mail link (the page's
    # row at 110) shows the hint the box sets for it, not the page's empty one.
    x, y = pc["x"] + 35, pc["y"] + 143
    s.xdo("mousemove", x - 3, y)
    time.sleep(0.3)
    s.xdo("mousemove", x, y)
    hints = wait_for(lambda: [w for w in s.top_windows() if "Hint" in w["cls"]], poll=0.25)
    if not hints:
        fail("waits: no hint over the about box's mail link")
    else:
        if hints[0]["text"] != "info@kelnor.nl":
            fail("waits: the hint over the about box's mail link says %r" % hints[0]["text"])
        j.popup("about_link_hint", expect_class="Hint", least_ink=40)
    s.park()
    s.key("Escape")
    close_popups(s)


def show_backup_tab(s, j, main):
    """The main tab "Backup maken of uitpakken": the last of the top row.
    Where the page does not come, the tab is looked for and clicked again,
    as a user would: on a loaded machine the row read from the screen may
    have been laid out anew under the first click."""
    for attempt in range(3):
        rows = sorted([r for r, _ in tab_rows(s, main) if r["x"] > main["x"] + 300], key=lambda r: (r["y"], -r["w"]))
        if not rows:
            fail("waits: no main tab row")
            return False
        row = rows[0]
        caps = tab_captions(s.settle(rect_of(row)), row)
        if len(caps) < 2:
            fail("waits: the main tab row shows %d tabs" % len(caps))
            return False
        s.click(row["x"] + (caps[-1][0] + caps[-1][1]) // 2, row["y"] + row["h"] // 2)
        s.park()
        wait_for(lambda: child_text(s, main["hwnd"], "Maak backup", "Button"), seconds=40)
        s.handled(main["hwnd"])
        if child_text(s, main["hwnd"], "Maak backup", "Button"):
            if attempt:
                print("note: the backup tab came after click %d" % (attempt + 1))
            return True
    fail("waits: the backup tab shows no \"Maak backup\"")
    return False


def restore_target_ctrl_a(s, j, main):
    """Ctrl+A in the restore's "Doelmap" field selects its text."""
    rows = [r for r, _ in tab_rows(s, main) if r["x"] < main["x"] + 420]
    screen = s.grab()
    pages = None
    for row in rows:
        caps = tab_captions(screen, row)
        if len(caps) == 2:
            pages = (row, caps)
            s.click(row["x"] + (caps[1][0] + caps[1][1]) // 2, row["y"] + row["h"] // 2)
            s.park()
            break
    wait_for(lambda: [c for c in children(s, main["hwnd"]) if "Doelmap voor bestanden" in c["text"]])
    s.handled(main["hwnd"])
    label = [c for c in children(s, main["hwnd"]) if "Doelmap voor bestanden" in c["text"]]
    edits = [c for c in children(s, main["hwnd"]) if "Edit" in c["cls"]]
    if not label or not edits:
        fail("waits: no \"Doelmap\" field on the page \"Backup uitpakken\"")
        return
    below = sorted([e for e in edits if e["y"] > label[0]["y"]], key=lambda e: e["y"] - label[0]["y"])
    edit = below[0]
    s.click(edit["x"] + 30, edit["y"] + edit["h"] // 2)
    s.key("ctrl+a")
    s.xdo("type", "C:\\doelmap")
    shown = wait_for_text(s, main, edit, "C:\\doelmap")
    if shown != "C:\\doelmap":
        fail("waits: Ctrl+A and typing in \"Doelmap\" leave %r" % shown)
    # The first page again, where its tab was.
    if pages:
        row, caps = pages
        s.click(row["x"] + (caps[0][0] + caps[0][1]) // 2, row["y"] + row["h"] // 2)
        s.park()
        if not wait_for(lambda: child_text(s, main["hwnd"], "Maak backup", "Button")):
            fail("waits: the page \"Backup maken\" did not come back")
        s.handled(main["hwnd"])


def backup_fields(s, main):
    kids = children(s, main["hwnd"])
    path_label = [c for c in kids if c["text"].strip() == "Pad voor backup:"]
    name_label = [c for c in kids if c["text"].strip() == "Bestandsnaam voor backup:"]
    edits = [c for c in kids if "Edit" in c["cls"]]
    name = path = None
    if name_label:
        below = sorted([e for e in edits if e["y"] > name_label[0]["y"]], key=lambda e: e["y"])
        name = below[0] if below else None
    if path_label:
        below = sorted([e for e in edits if e["y"] > path_label[0]["y"]], key=lambda e: e["y"])
        path = below[0] if below else None
    return name, path, child_text(s, main["hwnd"], "Maak backup", "Button")


def start_backup(s, main, name):
    field, _, button = backup_fields(s, main)
    if not field or not button:
        fail("waits: no backup name field or \"Maak backup\" button")
        return None
    s.click(field["x"] + 30, field["y"] + field["h"] // 2)
    s.key("ctrl+a")
    s.xdo("type", name)
    s.click(button["x"] + button["w"] // 2, button["y"] + button["h"] // 2)
    dialog = wait_for_box(s, seconds=60)
    if not dialog:
        fail("waits: \"Maak backup\" showed no save dialog")
        return None
    # The run starts once the save dialog has gone: what is typed next goes
    # to the window, not to a dialog still closing on a loaded machine.
    answer_box(s, "Return")
    # Input meant for the run waits until the run has begun: the page's tabs
    # that hold the name field are disabled while it runs. Before that the
    # program still gathers the files, and a key handled then would be
    # written over by the name the run puts in the field. A run over before
    # this sees it (a fast machine) leaves nothing to wait for.
    def inside(outer, inner):
        return (outer["x"] <= inner["x"] and outer["y"] <= inner["y"] and
                outer["x"] + outer["w"] >= inner["x"] + inner["w"] and
                outer["y"] + outer["h"] >= inner["y"] + inner["h"])
    if not wait_for(lambda: any(c["style"] & WS_DISABLED and c["hwnd"] != field["hwnd"] and inside(c, field)
                                for c in children(s, main["hwnd"])), seconds=60, poll=0.1):
        note("waits: the backup \"%s\" was not seen running (over already, or not begun)" % name)
    return field


def backup_run(s, j, main):
    """A backup of the material folder with 5,000 more files: input given
    during the run is handled after it; a close during the run asks, and
    the run stops leaving a whole archive or none."""
    # The choice "bestanden materiaal-map", the second of the group at the
    # page's top (its buttons keep their texts out of their windows): on
    # the page, 314 pixels above "Maak backup" and 12 to the right of it.
    _, _, button = backup_fields(s, main)
    if not button:
        fail("waits: no \"Maak backup\"")
        return
    s.click(button["x"] + 12, button["y"] - 314)
    s.park()
    backups = s.unix_path(r"C:\Tavrine demo\Backups")
    field = start_backup(s, main, "eerste")
    if not field:
        return
    # Typed at once, during the run: the name field gets it afterwards. Keys
    # go to the window in the foreground, and once the save dialog has gone
    # a loaded machine can leave Wine's desktop in front instead of the main
    # window; keys typed then reach no window of Kelnor's, as they would not
    # for a user. The click on the field brings the main window to the front
    # (handled once the run is over, like all input given during it), and
    # the keys wait for that: typed during the run where the window is in
    # front by then, else just after it.
    s.click(field["x"] + 30, field["y"] + field["h"] // 2)

    def main_in_front():
        front = s.windows("foreground")
        return bool(front) and front[0]["hwnd"] == main["hwnd"]
    if not wait_for(main_in_front, seconds=480, poll=0.1):
        fail("waits: the main window did not come to the foreground after the save dialog and a click (%s)" %
             ([w["cls"] for w in s.windows("foreground")] or "nothing"))
        return
    s.key("End")
    s.xdo("type", "_na")
    typed_at = time.time()
    # The listing of the new archive shows its 5,000 rows once the run is over.
    # What the field shows meanwhile is kept for the failure's message: it
    # tells input handled too early from input that never came.
    seen = []

    def listing():
        kids = children(s, main["hwnd"])
        now = [c["text"] for c in kids if c["hwnd"] == field["hwnd"]]
        state = (now[0] if now else None, focused(s))
        if not seen or seen[-1][1:] != state:
            seen.append(("%.1f s" % (time.time() - typed_at),) + state)
        return [c for c in kids if "bestanden in backup-bestand" in c["text"]]
    listed = wait_for(listing, seconds=480, poll=0.5)
    if not listed:
        fail("waits: the new archive was not listed")
    note("waits: %s" % (listed[0]["text"].strip() if listed else "no count line"))
    note("waits: the name field during the run: %s" % seen)
    # The input waited for the run: it is handled once the run is over.
    shown = wait_for_text(s, main, field, "eerste.tvx_na")
    if shown != "eerste.tvx_na":
        fail("waits: the name typed during the backup was not handled after it: the field shows %r (during the "
             "run, after the typing: %s)" % (shown, seen))
    s.handled(main["hwnd"])
    archive = os.path.join(backups, "eerste.tvx")
    r = subprocess.run(["unzip", "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        fail("waits: unzip -t on the backup: %s" % r.stdout.decode("utf-8", "replace")[:300])
    j.agrees_with_own_painting("waits_after_backup", main["hwnd"], rect_of(main), limit=400)

    # A second backup, closed with the title bar's X while it runs. The X
    # is found first: the run may take less time than reading the screen.
    bars = [c for c in children(s, main["hwnd"]) if c["cls"].startswith("KelnorTSbTitleToolbar")]
    if not bars:
        fail("waits: no title bar")
        return
    bar = bars[0]
    shot = s.grab()
    found = runs(shot.crop((bar["x"], bar["y"] + 2, bar["w"], bar["h"] - 4)).text_columns(), least=2)
    x_button = (bar["x"] + (found[-1][0] + found[-1][1]) // 2, bar["y"] + bar["h"] // 2)
    if not start_backup(s, main, "tweede"):
        return
    asked_at = time.time()
    s.xdo("mousemove", *x_button, "click", "1")
    box = wait_for_box(s, seconds=120)
    if not box:
        fail("waits: a close during the backup asked nothing")
        return
    note("waits: the question came after %.1f s: %s" % (time.time() - asked_at, box_text(s, box)[:120]))
    s.save(s.settle(rect_of(box)).crop(rect_of(box)), "waits_close_question")
    answer_box(s, "Return")
    wait_for(lambda: s.kelnor.poll() is not None, seconds=120, poll=0.25)
    if s.kelnor.poll() is None:
        fail("waits: Kelnor still runs 120 s after the close during the backup was confirmed")
    archive = os.path.join(backups, "tweede.tvx")
    left = [n for n in os.listdir(backups) if n.startswith("tweede") or n.lower().endswith(".tmp")]
    if os.path.exists(archive):
        r = subprocess.run(["unzip", "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            fail("waits: the stopped backup left a broken archive: %s" % r.stdout.decode("utf-8", "replace")[:300])
        note("waits: the stopped backup had finished its archive")
    elif left:
        fail("waits: the stopped backup left %s" % left)


def timed(step, *args):
    """Runs a step of the walk and says how long it took: on a loaded
    machine the log shows where the time went."""
    started = time.time()
    step(*args)
    note("%s: %.0f s" % (step.__name__, time.time() - started))


def walk_waits(s, j, main):
    timed(rename_dialog, s, j, main)
    timed(long_search_message, s, j, main)
    timed(open_failure, s, j, main)


def walk_backup(s, j, main):
    if show_backup_tab(s, j, main):
        timed(restore_target_ctrl_a, s, j, main)
        timed(backup_run, s, j, main)


def keep_freed_memory():
    """Has the C library keep the memory of freed pictures for the next
    ones. Every grab is a picture of the whole screen, 6 MB; by default
    each such block is had from the system anew and given back when freed,
    and faulting its pages in again took most of the run's processor time
    (some 140,000 page faults in a run). Blocks of up to 32 MB now come
    from the heap, which keeps up to 512 MB freed. The children started
    (Wine, Kelnor) are not touched."""
    M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
    try:
        libc = ctypes.CDLL(None)
        libc.mallopt(M_MMAP_THRESHOLD, 32 << 20)
        libc.mallopt(M_TRIM_THRESHOLD, 512 << 20)
    except (OSError, AttributeError):
        pass  # (another C library: the run is only slower)


def main():
    keep_freed_memory()
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelnor", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--keeper", required=True, help="the session keeper, which holds the desktop open")
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--only", default="",
                    help="run only these steps (startup, popups, tabs, dark, darktabs, skins or skins=first-last, "
                         "waits, preview, about, backup; comma separated)")
    args = ap.parse_args()
    for a in ("kelnor", "probe", "keeper", "source", "work"):
        setattr(args, a, os.path.abspath(getattr(args, a)))
    args.out = os.path.join(args.work, "screens")
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    s = Session(args)
    # Stopped from outside (a ctest timeout): still end what was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.time()
    try:
        only = {}
        for item in filter(None, args.only.split(",")):
            name, _, places = item.partition("=")
            first, _, last = places.partition("-")
            only[name] = range(int(first), int(last or first) + 1) if places else range(len(SKINS))

        def step(name):
            return not only or name in only

        s.start_display()
        s.make_prefix()
        s.hold_desktop()
        j = Judge(s)
        s.start_kelnor()
        main_w = judge_first_frame(s, j) if step("startup") else wait_for_ready(s, wait_for_main(s))
        s.main_rect = rect_of(main_w)
        s.main = main_w
        s.park()

        if step("popups"):
            # Start-up: once the window has settled, it shows what it paints.
            j.agrees_with_own_painting("startup", main_w["hwnd"], rect_of(main_w), limit=200)
            j.no_overlapping_texts(main_w["hwnd"])
            walk_popups(s, j, main_w)
            j.agrees_with_own_painting("after_popups", main_w["hwnd"], rect_of(main_w), limit=200)

        if step("dark") or step("darktabs"):
            j.skin = "office2007black"
            choose_skin(s, j, main_w, SKINS.index("Office 2007 Black"))
            j.agrees_with_own_painting("skin_chosen", main_w["hwnd"], rect_of(main_w), limit=200)
            if step("dark"):
                walk_popups(s, j, main_w)
            if step("darktabs"):
                walk_all_tabs(s, j, main_w)

        if "waits" in only:
            walk_waits(s, j, main_w)
        if "preview" in only:
            preview_wait(s, j, main_w)
        if "about" in only:
            about_tabs(s, j, main_w)
        if "backup" in only:
            walk_backup(s, j, main_w)
        if step("skins"):
            walk_skins(s, j, main_w, only.get("skins", range(len(SKINS))))
        if step("tabs"):
            j.skin = "leopard"
            choose_skin(s, j, main_w, SKINS.index("Leopard"))
            walk_all_tabs(s, j, main_w)
    finally:
        s.stop()
    note("screens: " + args.out)
    note("took %.0f s" % (time.time() - started))
    if failures:
        print("%d passed, %d failed" % (0, len(failures)))
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
