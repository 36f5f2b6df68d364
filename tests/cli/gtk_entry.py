#!/usr/bin/python3
# Another maker's text field for the paste test: a GTK entry holding TEXT,
# which writes its text to FILE whenever it changes and says "ready" once
# shown. usage: gtk_entry.py TEXT FILE
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

text, out = sys.argv[1], sys.argv[2]


def save(entry):
    with open(out, "w", encoding="utf-8") as f:
        f.write(entry.get_text())


window = Gtk.Window(title="morvane paste target")
entry = Gtk.Entry()
entry.set_text(text)
entry.connect("changed", save)
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
save(entry)
GLib.idle_add(lambda: print("ready", flush=True) and False)
Gtk.main()
