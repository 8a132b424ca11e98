#!/usr/bin/python3
# A person's pointer and keyboard on a headless GNOME compositor, through its
# remote-desktop interface on the session bus. One line per action on standard
# input, answered with "ok" once the compositor took it:
#   to X Y      move the pointer to (X, Y) on the screen, in logical pixels
#   down / up   the left button
#   rdown / rup the right button
#   keys A B    press keys A, B, ... (input event codes) together, then release them
# The interface only moves the pointer relative to where it is, so the pointer is
# first pushed into the top left corner, where it stops, and followed from there.
import sys

import dbus

BUTTON_LEFT = 0x110  # the left button's input event code
BUTTON_RIGHT = 0x111

bus = dbus.SessionBus()
desktop = dbus.Interface(bus.get_object('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop'),
                         'org.gnome.Mutter.RemoteDesktop')
session = dbus.Interface(bus.get_object('org.gnome.Mutter.RemoteDesktop', desktop.CreateSession()),
                         'org.gnome.Mutter.RemoteDesktop.Session')
session.Start()
session.NotifyPointerMotionRelative(-100000.0, -100000.0)
x, y = 0.0, 0.0
print('ok', flush=True)
try:
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == 'to':
            tx, ty = float(words[1]), float(words[2])
            session.NotifyPointerMotionRelative(tx - x, ty - y)
            x, y = tx, ty
        elif words[0] in ('down', 'up'):
            session.NotifyPointerButton(BUTTON_LEFT, words[0] == 'down')
        elif words[0] in ('rdown', 'rup'):
            session.NotifyPointerButton(BUTTON_RIGHT, words[0] == 'rdown')
        elif words[0] == 'keys':
            codes = [int(code) for code in words[1:]]
            for code in codes:
                session.NotifyKeyboardKeycode(code, True)
            for code in reversed(codes):
                session.NotifyKeyboardKeycode(code, False)
        print('ok', flush=True)
finally:
    session.Stop()
