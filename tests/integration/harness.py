"""Integration test harness: a private desktop, the stand-in server and the real shell.

    with Desktop() as desk, DevServer(desk, root=pages_dir) as srv:
        shell = Shell(desk, server_url=srv.url("/index.html"))
        srv.wait_for(lambda r: r.get("kind") == "report", timeout=30)
        shell.close_window()
        assert shell.wait() == 0

Desktop starts Xvfb on a free display, openbox as window manager and, unless the test already
runs under a session bus (CTest wraps each script in dbus-run-session), a private dbus-daemon
whose configuration has no activatable services (faster and quieter than the stock one).
Every Desktop gets fresh XDG_CACHE_HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR, so
the engine's disk cache never serves a stale page and secrets never leak between tests.

Desktop(server="wayland") (or RUVO_TEST_DISPLAY_SERVER=wayland for every Desktop) runs GNOME's
compositor instead: mutter, headless, Wayland only (no Xwayland), with a virtual monitor of the
same 1280x1024, on a session bus of its own that the shell shares. The shell then runs with
GDK_BACKEND=wayland and no DISPLAY. A Wayland client cannot see or steer other clients' windows,
so there is no xdotool or wmctrl there: keys reach the focused window through the compositor's
remote-desktop interface (desk.keys), and the close button's request is Alt+F4 to the shell.

Only loopback addresses are ever used.
"""

import array
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

RUVO_BIN = os.environ.get("RUVO_BIN", "")
RUVOD_DEV_BIN = os.environ.get("RUVOD_DEV_BIN", "")
SOURCE_DIR = os.environ.get("RUVO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")

SESSION_CONF = os.path.join(HERE, "session.conf")


def session_conf_path():
    """A bus configuration without activatable services."""
    return SESSION_CONF


def resident_kib(pid):
    """The resident memory of a process, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


def require_binaries(testcase):
    for name, path in (("RUVO_BIN", RUVO_BIN), ("RUVOD_DEV_BIN", RUVOD_DEV_BIN)):
        if not path or not os.path.exists(path):
            testcase.fail("%s is not set to a built binary (got %r)" % (name, path))


def descendants(pid):
    """Process ids below `pid`, at any depth (the engine may start its helpers through a sandbox)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                text = f.read()
        except OSError:
            continue
        ppid = int(text[text.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


DISPLAY_SERVER = os.environ.get("RUVO_TEST_DISPLAY_SERVER", "x11")

# GNOME's compositor as a user's session starts it, less the hardware: no GPU, no seat, one
# virtual monitor the size of the X11 desktop's screen.
MUTTER_ARGV = ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x1024"]
WAYLAND_SOCKET = "wayland-ruvo"


class RemoteKeyboard:
    """Key presses through the compositor's remote-desktop D-Bus interface.

    The remote-desktop session lives as long as the D-Bus connection that created it, so one
    private connection is opened for the desktop's whole life and closed with it.
    """

    SERVICE = "org.gnome.Mutter.RemoteDesktop"

    def __init__(self, bus_address):
        import gi
        gi.require_version("Gdk", "4.0")
        from gi.repository import Gdk, Gio, GLib
        self._Gdk, self._GLib = Gdk, GLib
        self.conn = Gio.DBusConnection.new_for_address_sync(
            bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        (self.session,) = self._call("/org/gnome/Mutter/RemoteDesktop", self.SERVICE, "CreateSession", None)
        self._call(self.session, self.SERVICE + ".Session", "Start", None)
        # The compositor creates the virtual keyboard on the first key, and that first key can be
        # lost on the way: a modifier nobody looks at goes first.
        self._keysym(self._keyval("Shift_L"), True)
        self._keysym(self._keyval("Shift_L"), False)

    def _call(self, path, interface, method, args):
        from gi.repository import Gio
        reply = self.conn.call_sync(self.SERVICE, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 10000,
                                    None)
        return reply.unpack() if reply is not None else ()

    def _keyval(self, name):
        keyval = self._Gdk.keyval_from_name(name)
        if keyval in (0, 0xFFFFFF):
            raise ValueError("unknown key name %r" % name)
        return keyval

    def _keysym(self, keyval, pressed):
        self._call(self.session, self.SERVICE + ".Session", "NotifyKeyboardKeysym",
                   self._GLib.Variant("(ub)", (keyval, pressed)))
        time.sleep(0.02)

    def key(self, *combos, delay=0.05):
        """Presses each combination as xdotool key does: "ctrl+v", "alt+F4", "Return", "a"."""
        aliases = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}
        for combo in combos:
            names = [aliases.get(n.lower(), n) for n in combo.split("+")]
            keyvals = [self._keyval(n) for n in names]
            for k in keyvals:
                self._keysym(k, True)
            for k in reversed(keyvals):
                self._keysym(k, False)
            time.sleep(delay)

    def type(self, text, delay=0.02):
        """Types text as xdotool type does: one key per character, the shift level the
        compositor's."""
        for ch in text:
            keyval = self._Gdk.unicode_to_keyval(ord(ch))
            self._keysym(keyval, True)
            self._keysym(keyval, False)
            time.sleep(delay)

    def pointer_to(self, x, y):
        """Puts the pointer at (x, y) on the screen. The session has no screen-cast stream, which
        absolute positions need, so the pointer is first pushed into the top left corner (the
        compositor stops it at the edge) and then moved by (x, y)."""
        self.move_by(-10000, -10000)
        self.move_by(x, y)

    def move_by(self, dx, dy, steps=1):
        """Moves the pointer by (dx, dy), in `steps` equal moves as a hand does."""
        for _ in range(steps):
            self._call(self.session, self.SERVICE + ".Session", "NotifyPointerMotionRelative",
                       self._GLib.Variant("(dd)", (float(dx) / steps, float(dy) / steps)))
            time.sleep(0.02)
        time.sleep(0.05)

    def button(self, pressed):
        """Presses or releases the left button where the pointer is."""
        btn_left = 0x110  # linux/input-event-codes.h
        self._call(self.session, self.SERVICE + ".Session", "NotifyPointerButton",
                   self._GLib.Variant("(ib)", (btn_left, pressed)))
        time.sleep(0.05)

    def click(self, x, y):
        """A left click at (x, y) on the screen."""
        self.pointer_to(x, y)
        self.button(True)
        self.button(False)

    def close(self):
        try:
            self._call(self.session, self.SERVICE + ".Session", "Stop", None)
        except Exception:  # the compositor may already be gone
            pass
        self.conn.close_sync(None)


class Desktop:
    """Xvfb + openbox + a session bus + fresh per-user directories; or, with server="wayland",
    headless mutter on a session bus of its own."""

    def __init__(self, with_bus=True, own_bus=False, framebuffer=False, server=None):
        self.server = server or DISPLAY_SERVER
        if self.server not in ("x11", "wayland"):
            raise ValueError("unknown display server %r" % self.server)
        if self.server == "wayland" and framebuffer:
            raise ValueError("the Wayland desktop keeps no framebuffer file")
        self.keyboard = None
        self.with_bus = with_bus
        self.own_bus = own_bus
        # Xvfb keeps its screen in a file there, for tests that look at what is shown.
        self.framebuffer = framebuffer
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="ruvo-desk-")
        self.env = {}

    def __enter__(self):
        # A set-up that fails half way must not leave Xvfb or a bus running behind the test.
        try:
            return self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _start(self):
        env = dict(os.environ)
        for d in ("cache", "data", "config", "runtime", "home"):
            os.makedirs(os.path.join(self.tmp, d), mode=0o700)
        env.update({
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "runtime"),
            "HOME": os.path.join(self.tmp, "home"),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            # GTK's GL renderer on Xvfb's software GL paints nothing a screenshot can see; the
            # cairo renderer does, and changes nothing the tests check.
            "GSK_RENDERER": "cairo",
        })
        for var in ("WAYLAND_DISPLAY", "RUVO_SERVER", "FRONTEND_DEVSERVER_URL", "QUARN_UPDATER_HELPER",
                    "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"):
            env.pop(var, None)
        if self.server == "wayland":
            return self._start_wayland(env)
        # Xvfb picks a free display and tells us its number.
        r, w = os.pipe()
        argv = ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]
        if self.framebuffer:
            os.makedirs(os.path.join(self.tmp, "fb"))
            argv += ["-fbdir", os.path.join(self.tmp, "fb")]
        xvfb = subprocess.Popen(argv, pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        env["DISPLAY"] = ":" + display
        if self.with_bus:
            if self.own_bus or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
                bus = subprocess.Popen(["dbus-daemon", "--config-file=" + session_conf_path(), "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
                self.procs.append(bus)
                env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        else:
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            # Also keep GIO from autolaunching a bus of its own.
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.tmp, "no-such-bus")
        # openbox is not a D-Bus client; start it without the bus so it never holds a name.
        ob_env = dict(env)
        wm = []

        def start_wm():
            wm.append(subprocess.Popen(["openbox", "--sm-disable"], env=ob_env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL))
            self.procs.append(wm[-1])

        def wm_ready():
            if subprocess.run(["wmctrl", "-m"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return True
            # A window manager that gave up while the display was still settling is started again;
            # waiting on a dead one only runs out the clock.
            if wm[-1].poll() is not None and len(wm) < 5:
                start_wm()
            return False

        start_wm()
        wait_until(wm_ready, 60, interval=0.1, what="openbox")
        self.env = env
        return self

    def _start_wayland(self, env):
        env.pop("DISPLAY", None)
        env["GDK_BACKEND"] = "wayland"
        # The compositor always gets a bus of its own: it owns well-known names there (the
        # remote-desktop service among them), which must not meet another test's compositor.
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + session_conf_path(), "--nofork",
                                "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        bus_address = bus.stdout.readline().strip()
        if not bus_address:
            raise RuntimeError("dbus-daemon did not start")
        wm_env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus_address)
        self.log_path = os.path.join(self.tmp, "mutter.log")
        with open(self.log_path, "w") as log:
            mutter = subprocess.Popen(MUTTER_ARGV + ["--wayland-display=" + WAYLAND_SOCKET], env=wm_env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(mutter)
        socket_path = os.path.join(env["XDG_RUNTIME_DIR"], WAYLAND_SOCKET)

        def ready():
            if mutter.poll() is not None:
                raise RuntimeError("mutter ended with %s: %s" % (mutter.returncode, self.compositor_log()))
            if not os.path.exists(socket_path):
                return False
            owner = subprocess.run(["gdbus", "call", "--address", bus_address, "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                    "org.freedesktop.DBus.NameHasOwner", RemoteKeyboard.SERVICE],
                                   capture_output=True, text=True).stdout
            return "true" in owner

        wait_until(ready, 60, interval=0.1, what="mutter")
        env["WAYLAND_DISPLAY"] = WAYLAND_SOCKET
        if self.with_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
        else:
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.tmp, "no-such-bus")
        self.keyboard = RemoteKeyboard(bus_address)
        self.env = env
        return self

    @property
    def wayland(self):
        return self.server == "wayland"

    def compositor_log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()[-4000:]
        except (OSError, AttributeError):
            return ""

    def keys(self, *combos, delay=0.05):
        """Key presses to whichever window has the keyboard focus (Wayland only: on X11 use
        xdotool, which can also pick the window)."""
        if self.keyboard is None:
            raise RuntimeError("keys() needs the Wayland desktop")
        self.keyboard.key(*combos, delay=delay)

    @property
    def pointer(self):
        """The compositor's pointer for the test (Wayland only): pointer_to(x, y), move_by(dx, dy),
        button(pressed), click(x, y)."""
        if self.keyboard is None:
            raise RuntimeError("the pointer needs the Wayland desktop")
        return self.keyboard

    def click(self, x, y):
        """A left click at (x, y) on the screen, through the compositor (Wayland only)."""
        self.pointer.click(x, y)

    def type_text(self, text):
        """Text typed into whichever window has the keyboard focus (Wayland only)."""
        if self.keyboard is None:
            raise RuntimeError("type_text() needs the Wayland desktop")
        self.keyboard.type(text)

    def __exit__(self, *exc):
        if self.keyboard is not None:
            self.keyboard.close()
            self.keyboard = None
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stdout:
                p.stdout.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def run(self, argv, **kw):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kw)

    def _x11_only(self, what):
        if self.server != "x11":
            raise RuntimeError("%s needs the X11 desktop: a Wayland client sees no other client's windows" % what)

    def windows(self, title="RUVO"):
        """X window ids of visible windows whose title is exactly `title`."""
        self._x11_only("windows()")
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title]).stdout
        return [w for w in out.split() if w.strip()]

    def geometry(self, wid):
        """(x, y, width, height) of an X window, from the X server."""
        self._x11_only("geometry()")
        out = self.run(["xwininfo", "-id", str(wid)]).stdout
        vals = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"):
                if line.startswith(key):
                    vals[key] = int(line.split(":")[1])
        return (vals.get("Absolute upper-left X:"), vals.get("Absolute upper-left Y:"),
                vals.get("Width:"), vals.get("Height:"))

    def _screen(self):
        """The screen's pixels as 0xRRGGBB words (alpha dropped), and its stride in pixels."""
        with open(os.path.join(self.tmp, "fb", "Xvfb_screen0"), "rb") as f:
            data = f.read()
        # An XWD dump: a header of big-endian 32-bit fields, a colour map, then the pixels.
        header = struct.unpack(">25I", data[:100])
        size, height, order, bpp, stride, ncolours = header[0], header[5], header[7], header[11], header[12], header[19]
        if (bpp, order) != (32, 0):
            raise RuntimeError("unexpected framebuffer format: %d bits, byte order %d" % (bpp, order))
        pixels = array.array("I", data[size + 12 * ncolours:size + 12 * ncolours + stride * height])
        if sys.byteorder != "little":
            pixels.byteswap()
        return pixels, stride // 4

    def count_pixels(self, rgb):
        """How many pixels on the screen have the colour (r, g, b); needs framebuffer=True."""
        pixels, _ = self._screen()
        value = rgb[0] << 16 | rgb[1] << 8 | rgb[2]
        return pixels.count(value) + pixels.count(value | 0xFF000000)

    def centre_of(self, rgb):
        """The middle (x, y) on the screen of the pixels of colour (r, g, b), or None."""
        pixels, width = self._screen()
        value = rgb[0] << 16 | rgb[1] << 8 | rgb[2]
        xs, ys = [], []
        for i, p in enumerate(pixels):
            if p & 0xFFFFFF == value:
                xs.append(i % width)
                ys.append(i // width)
        if not xs:
            return None
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def window_state(self, wid):
        """The _NET_WM_STATE atoms of a window (e.g. _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_HIDDEN)."""
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_STATE"]).stdout
        return out.split("=", 1)[1].strip() if "=" in out else ""


def make_cert(directory, host="127.0.0.1"):
    """A self-signed certificate and key for https tests; returns (cert_path, key_path)."""
    cert = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + host, "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def trusting(cert, tmpdir, argv):
    """argv wrapped so that the process (and the engine's helper processes) trust `cert`.

    The shell sets no TLS policy of its own, so an https test server needs a certificate the
    engine trusts. Rather than touching the machine's trust store, the command runs in a private
    mount namespace where the system CA bundle is replaced by a copy that also holds the test
    certificate; the exec chain keeps the shell's pid, so signals and exit statuses are its own.
    """
    bundle = os.path.join(tmpdir, "ca-bundle-with-test-cert.crt")
    with open(bundle, "w") as out:
        with open(SYSTEM_CA_BUNDLE) as f:
            out.write(f.read())
        with open(cert) as f:
            out.write(f.read())
    script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", bundle, SYSTEM_CA_BUNDLE,
            *argv]


class DesktopStandins:
    """The desktop services of desktop_standins.py (the settings portal's colour scheme, the
    notification server) on the desktop's session bus; `args` are its options. set_scheme(n)
    switches the desktop's colour scheme as the person would."""

    def __init__(self, desk, *args):
        self.desk = desk
        self.args = args
        self.proc = None

    def __enter__(self):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "desktop_standins.py"), *self.args],
                                     env=self.desk.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            self.__exit__(None, None, None)
            raise RuntimeError("the stand-in desktop services did not start: %r" % line)
        return self

    def set_scheme(self, scheme):
        self.proc.stdin.write("scheme %d\n" % scheme)
        self.proc.stdin.flush()

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        elif not self.proc.stdin.closed:
            self.proc.stdin.close()
        self.proc.stdout.close()
        return False


class DevServer:
    """The ruvod-dev stand-in on 127.0.0.1 (or ::1 with ipv6), serving `root` and recording
    requests and reports; with redirect_to (a base URL) it redirects every page request there.
    It listens on `port`, or on a free one when that is 0."""

    def __init__(self, desk, root=None, tls=False, redirect_to=None, ipv6=False, port=0):
        self.desk = desk
        self.root = root or os.path.join(SOURCE_DIR, "web", "demo")
        self.tls = tls
        self.redirect_to = redirect_to
        self.ipv6 = ipv6
        self.port = port
        self.report_path = os.path.join(desk.tmp, "report-%d-%d.jsonl" % (os.getpid(), id(self)))
        self.proc = None
        self.base = None
        self.cert_path = None

    def __enter__(self):
        argv = [RUVOD_DEV_BIN, "--port", str(self.port), "--root", self.root, "--report", self.report_path]
        if self.tls:
            cert, key = make_cert(self.desk.tmp)
            self.cert_path = cert
            argv += ["--tls-cert", cert, "--tls-key", key]
        if self.redirect_to:
            argv += ["--redirect-to", self.redirect_to]
        if self.ipv6:
            argv += ["--ipv6"]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            raise RuntimeError("ruvod-dev did not start: %r %s" % (line, self.proc.stderr.read()))
        self.base = line[len("listening on "):].rstrip("/")
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        if self.proc:
            self.proc.stdout.close()
            self.proc.stderr.close()
        return False

    def url(self, path="/"):
        return self.base + path

    @property
    def origin(self):
        return self.base

    def records(self):
        try:
            with open(self.report_path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def requests(self):
        return [r for r in self.records() if r.get("kind") == "request"]

    def reports(self):
        """Bodies the page POSTed to /__report, decoded as JSON where they are JSON."""
        out = []
        for r in self.records():
            if r.get("kind") != "report":
                continue
            try:
                out.append(json.loads(r["body"]))
            except ValueError:
                out.append(r["body"])
        return out

    def wait_for_report(self, predicate, timeout=30):
        """The first report for which predicate(report) is true."""
        def find():
            for rep in self.reports():
                try:
                    if predicate(rep):
                        return rep
                except (KeyError, TypeError, AttributeError):
                    pass
            return None
        return wait_until(find, timeout, what="a matching report")


class Shell:
    """The real ruvo binary, with standard error captured to a file."""

    def __init__(self, desk, server_url=None, args=(), env=None, trust_cert=None, binary=None, err_dir=None):
        self.desk = desk
        # A test case passes a directory that outlives the desktop, so that the shell's standard
        # error can still be printed after a failure has torn the desktop down.
        self.err_path = os.path.join(err_dir or desk.tmp, "ruvo-stderr-%d-%d.txt" % (os.getpid(), id(self)))
        run_env = dict(desk.env)
        if server_url is not None:
            run_env["RUVO_SERVER"] = server_url
        if env:
            for k, v in env.items():
                if v is None:
                    run_env.pop(k, None)
                else:
                    run_env[k] = v
        self.err = open(self.err_path, "w")
        argv = [binary or RUVO_BIN, *args]
        if trust_cert:
            argv = trusting(trust_cert, desk.tmp, argv)
        self.proc = subprocess.Popen(argv, env=run_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err)

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def wait_stderr(self, text, timeout=30):
        return wait_until(lambda: text in self.stderr(), timeout, what="%r on stderr" % text)

    def window(self, timeout=30, title="RUVO"):
        """The X window id of the shell's window, once it is mapped."""
        wins = wait_until(lambda: self.desk.windows(title), timeout, what="the window %r" % title)
        return wins[0]

    def close_window(self, title="RUVO"):
        """Asks politely, through the window manager, as the close button would. On Wayland that
        is the compositor's close key (Alt+F4), which goes to the focused window: the shell's."""
        if self.desk.server == "wayland":
            self.desk.keys("alt+F4")
            return
        self.desk.run(["wmctrl", "-c", title])

    def signal(self, sig=signal.SIGINT):
        self.proc.send_signal(sig)

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        finally:
            self.err.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.err.closed:
            self.err.close()


def reports_by_name(reports):
    """The page's step reports ({"name", "ok", ...}) keyed by name; the last of a name wins."""
    return {r["name"]: r for r in reports if isinstance(r, dict) and "name" in r}


class ShellTestCase(unittest.TestCase):
    """Base class: checks the binaries and kills any shell a test left behind."""

    def step_value(self, got, name):
        """The value of a step the page reported as succeeded."""
        self.assertTrue(got[name]["ok"], got[name])
        return got[name]["value"]

    def step_failure(self, got, name, kind, message):
        """A step the page reported as failed, with the error class and message it saw."""
        self.assertFalse(got[name]["ok"], got[name])
        self.assertEqual((got[name]["kind"], got[name]["error"]), (kind, message))
        return got[name]

    def setUp(self):
        require_binaries(self)
        self._shells = []
        self._err_dir = tempfile.mkdtemp(prefix="ruvo-stderr-")
        self.addCleanup(shutil.rmtree, self._err_dir, True)

    def x11_only(self, desk, why):
        """Ends the test as skipped on the Wayland desktop; `why` says in one line what only X11
        lets the test see or do."""
        if desk.wayland:
            self.skipTest("X11 only: " + why)

    def start_shell(self, desk, **kw):
        kw.setdefault("err_dir", self._err_dir)
        s = Shell(desk, **kw)
        self._shells.append(s)
        return s

    def _failed(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        return any(test is self for test, _ in list(result.failures) + list(result.errors))

    def tearDown(self):
        for s in self._shells:
            if s.proc.poll() is None:
                s.kill()
        # Whatever failed, the shell's own account of it is the first thing to read.
        if self._failed():
            for i, s in enumerate(self._shells):
                try:
                    text = s.stderr()
                except OSError as e:
                    text = "(unreadable: %s)" % e
                sys.stderr.write("\n----- standard error of shell %d (%s) -----\n%s\n" % (i, s.err_path, text[-20000:]))
