#!/usr/bin/env python3
"""Reads and operates the waveloop window over AT-SPI, as a screen reader does.

  atspi_client.py tree              the window's controls as JSON, one object per control
  atspi_client.py toggle-row ROW    the file list's row ROW (from 0) by its "Toggle" action
  atspi_client.py press NAME        the push button named NAME by its "Press" action
  atspi_client.py set-value NAME V  the current value of the scroll bar named NAME

Waits up to 20 s for the window (the bridge registers the program a moment after it starts).
Exits 1 with a line on standard error when what is asked for is not there or fails.
"""
import json
import sys
import time

import pyatspi

TITLE = "PlaySound"


def find_window():
    deadline = time.monotonic() + 20
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is None:
                continue
            for window in application:
                if window is not None and window.name == TITLE:
                    return window
        if time.monotonic() > deadline:
            sys.exit("no window titled %s among %d applications" % (TITLE, desktop.childCount))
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


def main(arguments):
    window = find_window()
    command = arguments[0] if arguments else ""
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
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
