#!/usr/bin/python3
"""The window read and driven from outside, through the desktop's
accessibility bus (AT-SPI), as a screen reader or a test tool sees it.

Starts its own D-Bus session bus, X server (Xvfb) and the program, finds
every interactive control by role and name, chooses a page, a palette, a
target and a sample through their accessibility actions and checks that the
screen changes by exporting it after each step. Everything it started is
stopped at the end, and the whole run is bounded in time.

Usage: atspi_test.py PROGRAM. Exits 77 (skipped) where the bus, the X
server or the Python bindings cannot be had.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LIMIT = 120  # seconds for the whole run

SAMPLES = ["Astronaut", "Cat", "Spaniels at a window", "San Francisco skyline at dusk", "Marigold", "Espresso",
           "Horse silhouette", "Ribbons", "Deep field galaxies", "Rocket on the launch pad", "Cameraman", "Ladybird",
           "Mountains", "Paint brushes", "Rocket landing", "Lighthouse", "Fig", "Jellyfish"]

# Every control a user works, by role and name.
EXPECTED = (
    [("page tab list", n) for n in ("Controls", "Target Screen", "Guide Palette", "Seen On", "Save As")]
    + [("page tab", n) for n in ("Lab", "Export", "Colour TV", "Black & White TV", "Mono", "Basic", "Bright",
                                 "Spectrum", "Luna", "Firelight", "Emulator", "TV at 45 cm", "Bitmap", "Tape")]
    + [("slider", "Tone"), ("slider", "Tune"), ("slider", "Strength")]
    # Qt names a combo box by its current item; its list carries the name.
    + [("combo box", "Guide"), ("list", "Methods")]
    + [("list item", n) for n in ("Guide", "Undithered", "Floyd-Steinberg", "Atkinson", "Optimised")]
    + [("push button", n) for n in SAMPLES + ["Choose export folder", "Export", "Buy me a coffee"]]
    + [("image", n) for n in ("Original", "Guide Image", "ZX Spectrum", "Black & White TV")]
    + [("radio button", n) for n in (".asm (defb)", ".bin", ".png", ".tap", ".tzx", ".wav")]
    + [("text", "File name"), ("label", "Export folder"), ("check box", "Overwrite")]
)


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIP)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Processes:
    """What the test started, each in a process group of its own."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(wait)
                    break
                except subprocess.TimeoutExpired:
                    continue


def start_bus(processes):
    if not shutil.which("dbus-daemon"):
        skip("dbus-daemon is not installed (Debian: dbus)")
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        skip("the private D-Bus session bus did not start")
    return address


def start_display(processes):
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed (Debian: xvfb)")
    # Xvfb picks a free display and writes its number; two servers starting
    # at once may pick the same one, and the loser exits: it is tried again.
    for _ in range(5):
        read, write = os.pipe()
        server = processes.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                 pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        number = number.decode().strip()
        socket = "/tmp/.X11-unix/X" + number
        end = time.monotonic() + 5
        while number and server.poll() is None and not os.path.exists(socket) and time.monotonic() < end:
            time.sleep(0.05)
        time.sleep(0.3)
        if number and server.poll() is None and os.path.exists(socket):
            return ":" + number
    skip("Xvfb did not start")


class Window:
    """The program's accessible tree, read through pyatspi."""

    def __init__(self, pyatspi, glib, app):
        self.pyatspi = pyatspi
        self.glib = glib
        self.app = app
        self.events = []

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            while self.glib.MainContext.default().iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def nodes(self, node=None, depth=0):
        node = node or self.app
        yield node, depth
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.nodes(child, depth + 1)

    def find(self, role, name):
        for node, _ in self.nodes():
            if node.getRoleName() == role and node.name == name:
                return node
        return None

    def wait_for(self, what, condition, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            result = condition()
            if result:
                return result
            self.pump(0.1)
        raise Failure("timed out waiting for " + what)

    def has(self, node, state):
        return node.getState().contains(state)

    def act(self, node, *names):
        """Runs the first of the named actions that the node offers."""
        action = node.queryAction()
        offered = [action.getName(i).lower() for i in range(action.nActions)]
        for name in names:
            if name in offered:
                action.doAction(offered.index(name))
                return
        raise Failure("%s '%s' offers %s, none of %s" % (node.getRoleName(), node.name, offered, names))

    def press(self, role, name):
        node = self.find(role, name)
        check(node is not None, "no %s '%s'" % (role, name))
        self.act(node, "press", "toggle", "click")
        return node

    def print_tree(self):
        print("The accessible tree (role 'name' [actions]):")
        for node, depth in self.nodes():
            role = node.getRoleName()
            if role in ("filler", "layered pane") and not node.name:
                continue  # the layout's panels
            try:
                action = node.queryAction()
                actions = [action.getName(i) for i in range(action.nActions)]
            except NotImplementedError:
                actions = []
            extra = " [%s]" % ", ".join(actions) if actions else ""
            print("%s%s '%s'%s" % ("  " * depth, role, node.name, extra))


def run(window, folder):
    pyatspi = window.pyatspi
    palettes = window.wait_for("the palettes of start-up", lambda: (
        (lambda bar: bar if bar is not None and bar.childCount == 6 else None)(
            window.find("page tab list", "Guide Palette"))))
    basic = window.find("page tab", "Basic")
    window.wait_for("Basic selected", lambda: window.has(basic, pyatspi.STATE_SELECTED))
    window.print_tree()

    for role, name in EXPECTED:
        check(window.find(role, name) is not None, "no %s '%s' in the tree" % (role, name))
    unnamed = ["%s under '%s'" % (node.getRoleName(), node.parent.name)
               for node, _ in window.nodes() if window.has(node, pyatspi.STATE_FOCUSABLE) and not node.name.strip()]
    check(not unnamed, "focusable controls without a name: %s" % unnamed)
    print("found %d controls by role and name; every focusable one is named" % len(EXPECTED))

    def selection_events(event):
        window.events.append((event.type, event.source.name if event.source else ""))

    pyatspi.Registry.registerEventListener(selection_events, "object:state-changed:selected",
                                           "object:selection-changed")

    def export(name):
        window.press("page tab", "Export")
        bin_button = window.wait_for("the Export page", lambda: (
            lambda b: b if b is not None and window.has(b, pyatspi.STATE_SHOWING) else None)(
                window.find("radio button", ".bin")))
        if not window.has(bin_button, pyatspi.STATE_CHECKED):
            window.press("page tab", "Bitmap")
            window.act(bin_button, "press", "toggle", "click")
            window.wait_for(".bin checked", lambda: window.has(bin_button, pyatspi.STATE_CHECKED))
        window.find("text", "File name").queryEditableText().setTextContents(name)
        window.press("push button", "Export")
        path = os.path.join(folder, name + ".bin")
        window.wait_for(path, lambda: os.path.isfile(path) and os.path.getsize(path) == 6912)
        with open(path, "rb") as f:
            data = f.read()
        window.press("page tab", "Lab")
        window.wait_for("the Lab page", lambda: window.has(palettes, pyatspi.STATE_SHOWING))
        print("exported %s.bin through the Export button: %d bytes" % (name, len(data)))
        return data

    screens = [export("basic")]

    window.events.clear()
    bright = window.press("page tab", "Bright")
    window.wait_for("Bright selected", lambda: window.has(bright, pyatspi.STATE_SELECTED))
    check(not window.has(basic, pyatspi.STATE_SELECTED), "Basic still selected")
    window.pump(0.5)
    check(("object:state-changed:selected", "Bright") in window.events,
          "no selection event for Bright: %s" % window.events)
    print("selecting 'Bright' announced: %s" % sorted(set(window.events)))
    screens.append(export("bright"))
    check(screens[1] != screens[0], "the screen did not change with the palette")

    monochrome = window.press("page tab", "Black & White TV")
    window.wait_for("Black & White TV selected", lambda: window.has(monochrome, pyatspi.STATE_SELECTED))
    screens.append(export("blackwhite"))
    check(screens[2] != screens[1], "the screen did not change with the target")

    window.press("push button", "Cat")
    window.pump(0.5)
    screens.append(export("cat"))
    check(screens[3] != screens[2], "the screen did not change with the sample")

    # The guide has no strength: the slider is there, disabled.
    check(not window.has(window.find("slider", "Strength"), pyatspi.STATE_ENABLED), "Strength enabled for the guide")
    print("palette, target and sample each changed the exported screen")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: atspi_test.py PROGRAM")
    program = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="tessellon-atspi-")
    processes = Processes()

    def out_of_time(*_):
        raise Failure("the run took over %d seconds" % LIMIT)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(LIMIT)
    try:
        address = start_bus(processes)
        display = start_display(processes)
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=address, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
                          QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="0")
        os.environ.pop("XDG_CONFIG_HOME", None)
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            skip("the AT-SPI Python bindings are missing (Debian: python3-pyatspi): %s" % error)

        processes.start([program], stderr=subprocess.DEVNULL)
        desktop = None
        app = None
        end = time.monotonic() + 20
        while app is None and time.monotonic() < end:
            try:
                desktop = pyatspi.Registry.getDesktop(0)
                app = next((a for a in desktop if a is not None and a.name == "Tessellon"), None)
            except Exception:  # the registry may still be starting
                pass
            time.sleep(0.2)
        if app is None:
            if desktop is None or desktop.childCount == 0:
                skip("the accessibility bus did not start (at-spi2-core)")
            raise Failure("the window never showed on the accessibility bus")
        run(Window(pyatspi, GLib, app), os.path.join(home, "Documents", "Tessellon"))
        print("1 passed, 0 failed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("0 passed, 1 failed")
        return 1
    finally:
        signal.alarm(0)
        processes.stop_all()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
