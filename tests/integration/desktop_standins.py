"""Small stand-ins for the desktop services the shell talks to on the session bus, for the
integration tests: the settings portal's colour scheme and the notification server.

    python3 desktop_standins.py [--scheme N] [--notifications FILE]

With --scheme it owns "org.freedesktop.portal.Desktop" and answers
org.freedesktop.portal.Settings.Read for "org.freedesktop.appearance" "color-scheme" with N (0 no
preference, 1 dark, 2 light); a line "scheme N" on standard input changes the value and emits
SettingChanged, as the portal does when the person switches. With --notifications it owns
"org.freedesktop.Notifications" and appends every notification it is sent to FILE as a JSON line
{"app", "summary", "body"}. It prints "ready" once it owns its names, and ends when standard input
closes.
"""

import argparse
import json
import sys
import threading

from gi.repository import Gio, GLib

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

NOTIFY_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scheme", type=int)
    ap.add_argument("--notifications")
    args = ap.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    state = {"scheme": args.scheme, "next": 0}

    def portal_call(conn, sender, path, iface, method, params, invocation):
        ns, key = params.unpack()[:2] if method == "Read" else ("", "")
        if method == "Read" and ns == "org.freedesktop.appearance" and key == "color-scheme":
            # The real portal wraps the value in one variant more than its signature says.
            inner = GLib.Variant("v", GLib.Variant("u", state["scheme"]))
            invocation.return_value(GLib.Variant("(v)", (inner,)))
        elif method == "Read":
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        else:
            invocation.return_value(GLib.Variant("(a{sa{sv}})", ({},)))

    def portal_get(conn, sender, path, iface, prop):
        return GLib.Variant("u", 2)

    def notify_call(conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            p = params.unpack()
            state["next"] += 1
            with open(args.notifications, "a") as f:
                f.write(json.dumps({"app": p[0], "summary": p[3], "body": p[4]}) + "\n")
            invocation.return_value(GLib.Variant("(u)", (state["next"],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("standin", "ruvo tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    owned = []
    if args.scheme is not None:
        node = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML)
        bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], portal_call, portal_get, None)
        owned.append("org.freedesktop.portal.Desktop")
    if args.notifications:
        node = Gio.DBusNodeInfo.new_for_xml(NOTIFY_XML)
        bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], notify_call, None, None)
        owned.append("org.freedesktop.Notifications")
    for name in owned:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit("could not own " + name)

    def emit(value):
        state["scheme"] = value
        bus.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                        "SettingChanged", GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                                 GLib.Variant("u", value))))
        return False

    def read_commands():
        for line in sys.stdin:
            words = line.split()
            if len(words) == 2 and words[0] == "scheme":
                GLib.idle_add(emit, int(words[1]))
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
