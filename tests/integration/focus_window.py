"""A small GTK window of the test's own, to take the keyboard focus from the shell and give it back.

    python3 focus_window.py TITLE

Prints "active" and "inactive" as the window gains and loses the focus, and "key NAME" for each
key pressed in it, one line each, flushed at once. Commands read from standard input, one a line:
"copy TEXT" puts TEXT on the clipboard (printing "copied"); "copy-stuck" offers text it never
writes (printing "copied"); "paste" prints "pasted TEXT" with the clipboard's text; "minimize"
hands the focus back without giving up the clipboard; "maximize" fills the screen with the
window, so that a click anywhere lands in it (it prints "press" for each button press); "token"
asks the compositor for an activation token through GTK's launch context, as a desktop launcher
does before it starts a program, and prints "token TOKEN"; "close" (or the end of standard input)
closes the window, so that the focus goes back the way it does when a person closes a window.
"""

import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


class StuckProvider(Gdk.ContentProvider):
    """Offers text and never writes it: a client that hangs in the middle of a paste."""

    def __init__(self):
        super().__init__()
        self.pending = []

    def do_ref_formats(self):
        return Gdk.ContentFormats.new(["text/plain;charset=utf-8", "text/plain"])

    def do_write_mime_type_async(self, mime_type, stream, io_priority, cancellable, callback, *user_data):
        self.pending.append(stream)  # kept open, never written, never finished


def main():
    app = Gtk.Application(application_id=None)

    def activate(app):
        win = Gtk.ApplicationWindow(application=app, title=sys.argv[1] if len(sys.argv) > 1 else "focus taker")
        win.set_default_size(200, 120)
        win.connect("notify::is-active", lambda w, _: say("active" if w.is_active() else "inactive"))
        keys = Gtk.EventControllerKey()
        keys.connect("key-pressed", lambda c, keyval, code, state: say("key " + Gdk.keyval_name(keyval)) or False)
        win.add_controller(keys)
        clicks = Gtk.GestureClick()
        clicks.connect("pressed", lambda *_: say("press"))
        win.add_controller(clicks)

        def on_stdin(source, condition):
            line = sys.stdin.readline()
            if not line or line.strip() == "close":
                win.close()
                return GLib.SOURCE_REMOVE
            command, _, arg = line.rstrip("\n").partition(" ")
            if command == "copy":
                win.get_clipboard().set(arg)
                say("copied")
            elif command == "copy-stuck":
                win.get_clipboard().set_content(StuckProvider())
                say("copied")
            elif command == "paste":
                clipboard = win.get_clipboard()

                def done(source, result):
                    try:
                        text = clipboard.read_text_finish(result)
                    except GLib.Error as e:
                        text = "(error: %s)" % e.message
                    say("pasted " + (text or ""))

                clipboard.read_text_async(None, done)
            elif command == "minimize":
                win.minimize()
            elif command == "maximize":
                win.maximize()
            elif command == "token":
                # GTK asks the compositor for a token on behalf of the focused window and the
                # last button press in it: the compositor hands the focus on only for those.
                context = win.get_display().get_app_launch_context()
                info = Gio.AppInfo.create_from_commandline(arg or "true", None, Gio.AppInfoCreateFlags.NONE)
                say("token " + (context.get_startup_notify_id(info, []) or ""))
            return GLib.SOURCE_CONTINUE

        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
        win.present()
        say("shown")

    app.connect("activate", activate)
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())
