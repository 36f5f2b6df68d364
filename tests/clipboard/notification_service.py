"""A stand-in for the desktop's notification service: owns
org.freedesktop.Notifications on the session bus and writes each Notify call
as one JSON line to the file named by its first argument; prints "ready" once
the name is its own. With --no-markup it does not list body-markup among its
capabilities, as services that show the body as plain text."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Service(dbus.service.Object):
    def __init__(self, bus, record, markup):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.record = record
        self.markup = markup
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        call = {"app": str(app), "replaces": int(replaces), "icon": str(icon),
                "summary": str(summary), "body": str(body),
                "actions": [str(a) for a in actions],
                "hints": {str(k): (int(v) if isinstance(v, (dbus.Byte, dbus.Int32, dbus.UInt32))
                                   else str(v)) for k, v in hints.items()},
                "timeout": int(timeout)}
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(call, ensure_ascii=False, sort_keys=True) + "\n")
        return self.last_id

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "morvane tests", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    service = Service(bus, sys.argv[1], "--no-markup" not in sys.argv[2:])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
