#!/usr/bin/env python3
"""Reads and operates the waveloop window over AT-SPI, as a screen reader does.

  atspi_client.py tree              the window's controls as JSON, one object per control
  atspi_client.py toggle-row ROW    the file list's row ROW (from 0) by its "Toggle" action
  atspi_client.py press NAME        the push button named NAME by its "Press" action
  atspi_client.py set-value NAME V  the current value of the scroll bar named NAME
  atspi_client.py rows              the file list's rows in order as JSON: name, selected
  atspi_client.py dialog-tree TITLE   the controls of the program's window titled TITLE as JSON
  atspi_client.py dialog-text TITLE TEXT   types TEXT into the focused text field of that window
  atspi_client.py dialog-press TITLE NAME  the push button named NAME of a window so titled, by
                                           "Press"
  atspi_client.py menu-item NAME    opens the file list's context menu with the Menu key and
                                    takes its item NAME by its action
  atspi_client.py windows           every application's top-level objects: role and name

Waits up to 20 s for the window (the bridge registers the program a moment after it starts).
Exits 1 with a line on standard error when what is asked for is not there or fails.
"""
import json
import sys
import time

import pyatspi

TITLE = "PlaySound"


def find_window(title=TITLE, role=None):
    deadline = time.monotonic() + 20
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is None:
                continue
            for window in application:
                if window is None:
                    continue
                if (role is None and window.name == title) or \
                        (role is not None and window.getRoleName() == role):
                    return window
        if time.monotonic() > deadline:
            sys.exit("no window titled %s among %d applications" % (title, desktop.childCount))
        time.sleep(0.2)


def controls(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from controls(child)


def describe(node):
    states = node.getState()
    entry = {
        "role": node.getRoleName(),
        "name": node.name,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "actions": [],
    }
    try:
        action = node.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        value = node.queryValue()
        entry["value"] = {"current": value.currentValue, "minimum": value.minimumValue,
                          "maximum": value.maximumValue}
    except NotImplementedError:
        pass
    return entry


def named(window, role, name):
    for node in controls(window):
        if node.getRoleName() == role and node.name == name:
            return node
    sys.exit("no %s named %r" % (role, name))


def do_action(node, wanted):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == wanted:
            if not action.doAction(i):
                sys.exit("the action %r failed" % wanted)
            return
    sys.exit("no action %r on %s %r" % (wanted, node.getRoleName(), node.name))


def focused_text(window):
    for node in controls(window):
        if node.getRoleName() == "text" and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    sys.exit("no focused text field in %r" % window.name)


def menu_item(window, name):
    """A popup menu is no child of the application: a screen reader meets it through the events
    it sends when it shows, and so does this. The Menu key is pressed as a user presses it
    (xdotool on DISPLAY) once this client listens."""
    import subprocess
    from gi.repository import GLib
    found = []

    def shown(event):
        menu = event.source
        if found or menu is None or menu.getRoleName() != "popup menu" or not event.detail1:
            return
        for item in menu:
            if item is not None and item.getRoleName() == "menu item" and item.name == name:
                found.append(item)
                break
        pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    named(window, "list", "Wave files").queryComponent().grabFocus()
    GLib.timeout_add(300, lambda: subprocess.run(["xdotool", "key", "Menu"]) and False)
    GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    if not found:
        sys.exit("no popup menu with an item %r showed after the Menu key" % name)
    action = found[0].queryAction()
    if action.nActions == 0 or not action.doAction(0):
        sys.exit("the menu item %r has no action that works" % name)


def button_in_windows(title, name):
    """The push button named `name` in any of the program's windows titled `title` (a dialog and
    the question it asks share their title), waited for up to 20 s."""
    deadline = time.monotonic() + 20
    while True:
        for application in pyatspi.Registry.getDesktop(0):
            for window in application or []:
                if window is None or window.name != title:
                    continue
                for node in controls(window):
                    if node.getRoleName() == "push button" and node.name == name and \
                            node.getState().contains(pyatspi.STATE_SHOWING):
                        return node
        if time.monotonic() > deadline:
            sys.exit("no push button %r in a window titled %r" % (name, title))
        time.sleep(0.2)


def dialog_command(command, arguments):
    window = find_window(arguments[0])
    if command == "dialog-tree" and len(arguments) == 1:
        print(json.dumps([describe(node) for node in controls(window)], indent=1))
    elif command == "dialog-text" and len(arguments) == 2:
        if not focused_text(window).queryEditableText().setTextContents(arguments[1]):
            sys.exit("the text could not be set")
    elif command == "dialog-press" and len(arguments) == 2:
        do_action(button_in_windows(arguments[0], arguments[1]), "Press")
    else:
        sys.exit(__doc__)


def main(arguments):
    command = arguments[0] if arguments else ""
    if command.startswith("dialog-"):
        return dialog_command(command, arguments[1:])
    if command == "windows":
        desktop = pyatspi.Registry.getDesktop(0)
        print(json.dumps([[application.name, [[w.getRoleName(), w.name] for w in application if w]]
                          for application in desktop if application]))
        return
    if command == "menu-item" and len(arguments) == 2:
        return menu_item(find_window(), arguments[1])
    window = find_window()
    if command == "tree":
        print(json.dumps([describe(window)] + [describe(node) for node in controls(window)], indent=1))
    elif command == "toggle-row" and len(arguments) == 2:
        files = named(window, "list", "Wave files")
        row = files.queryTable().getAccessibleAt(int(arguments[1]), 0)
        if row is None:
            sys.exit("no row %s in the file list" % arguments[1])
        do_action(row, "Toggle")
    elif command == "press" and len(arguments) == 2:
        do_action(named(window, "push button", arguments[1]), "Press")
    elif command == "set-value" and len(arguments) == 3:
        named(window, "scroll bar", arguments[1]).queryValue().currentValue = float(arguments[2])
    elif command == "rows":
        files = named(window, "list", "Wave files")
        rows = [{"name": row.name, "selected": row.getState().contains(pyatspi.STATE_SELECTED)}
                for row in files if row is not None and row.getRoleName() == "list item"]
        print(json.dumps(rows))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
