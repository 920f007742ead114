#!/usr/bin/python3
# The window as a screen reader meets it, through the accessibility bus:
# what each control is called and says, the grid's headers, where the focus
# is, and the events that follow the focus, the editor's caret and text and
# the chart's description while keys are typed and a swatch is pressed.
# Runs on a display and session bus of its own (assistive-technology-test.sh).
# Usage: assistive-technology-test.py <quorvel>
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok " if ok else "FAILED ") + what)
    if not ok:
        failures.append(what)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role, name=None):
    for node in walk(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def focused_objects(root):
    return [(n.getRoleName(), n.name) for n in walk(root) if n.getState().contains(pyatspi.STATE_FOCUSED)]


def wait_for(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.05)
    return None


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


events = []


def listen(event):
    try:
        source = event.source
        events.append((event.type, source.getRoleName(), source.name, event.detail1, event.any_data))
    except GLib.GError:
        pass  # an object gone by the time its event is read (the closed dialog's)


process = subprocess.Popen([program])
try:
    app = wait_for(lambda: next((a for a in pyatspi.Registry.getDesktop(0) if a and a.name == "Quorvel"), None))
    check(app is not None, "the program is on the accessibility bus")
    if app is None:
        print("the program's exit status:", process.poll())
        sys.exit(1)
    frame = wait_for(lambda: find(app, "frame", "Quorvel V0.01"))
    check(frame is not None, "the window is a frame named by its title")
    frame = frame or app

    # What each control is called and what it says of itself.
    expected = [
        ("image", "Wind chart", "Largest strength 4.8, mean strength 3.68, smallest strength 2.9"),
        ("push button", "Inner Circle", "blue (red 0, green 0, blue 255)"),
        ("push button", "Outer Circle", "green (red 0, green 128, blue 0)"),
        ("push button", "Line", "black (red 0, green 0, blue 0)"),
        ("push button", "Save Windows MetaFile", ""),
        ("check box", "Show Month Names", ""),
    ]
    for role, name, description in expected:
        node = find(frame, role, name)
        check(node is not None and node.description == description,
              f"{role} {name!r} says {description!r}" + ("" if node else " (not found)"))

    # The grid: its header row and Month column are its headers; its cells
    # offer no action.
    table_node = find(frame, "table")
    table = table_node.queryTable()
    check((table.nRows, table.nColumns) == (12, 2), f"the table has 12 rows of 2 cells ({table.nRows} x {table.nColumns})")
    for column, header in [(0, "Wind Strength"), (1, "Wind Direction")]:
        got = table.getColumnHeader(column)
        check(got is not None and got.name == header, f"column {column}'s header is {header!r}")
    for row, header in [(0, "January"), (2, "March"), (11, "December")]:
        got = table.getRowHeader(row)
        check(got is not None and got.name == header, f"row {row}'s header is {header!r}")
    check(table.getAccessibleAt(2, 0).name == "3.9", "row 2, column 0 holds March's strength")
    with_actions = []
    for i in range(table_node.childCount):
        child = table_node.getChildAtIndex(i)
        try:
            action = child.queryAction()
        except NotImplementedError:
            continue
        names = [action.getName(a) for a in range(action.nActions)]
        if names:
            with_actions.append((child.name, names))
    check(not with_actions, f"no cell offers an action {with_actions[:3]}")

    # At start one object has the focus: the save button.
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                            capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    focused = wait_for(lambda: focused_objects(app))
    check(focused == [("push button", "Save Windows MetaFile")], f"at start only the save button has the focus {focused}")

    pyatspi.Registry.registerEventListener(listen, "focus:", "object:state-changed:focused",
                                           "object:state-changed:selected", "object:text-caret-moved",
                                           "object:text-changed", "object:property-change:accessible-description")
    pump(0.3)

    def keys(*names):
        events.clear()
        subprocess.run(["xdotool", "key", "--window", window, "--delay", "30", *names], check=True)
        pump(0.5)

    def reported(kind, role=None, name=None, detail=None, data=None):
        return any(t.startswith(kind) and (role is None or r == role) and (name is None or n == name)
                   and (detail is None or d == detail) and (data is None or a == data) for t, r, n, d, a in events)

    keys("Tab", "Tab", "Tab")
    check(reported("object:state-changed:focused", "table cell", "4.8", 1),
          "Tab into the grid reports the focus on its current cell")
    keys("Down", "Down")
    check(reported("object:state-changed:focused", "table cell", "3.9", 1),
          "moving down reports the focus on March's strength")
    selections = [(n, d) for t, r, n, d, a in events if t.startswith("object:state-changed:selected")]
    check(selections == [("4.8", 0), ("3.3", 1), ("3.3", 0), ("3.9", 1)],
          f"and the selection leaving January's strength for February's and March's {selections}")
    keys("F2")
    check(reported("object:state-changed:focused", "text", "Wind Strength, March", 1),
          "the open editor takes the focus as text named by its cell")
    editor = find(table_node, "text")
    check(editor is not None and editor.getState().contains(pyatspi.STATE_EDITABLE)
          and editor.queryText().caretOffset == 3, "the editor is editable text with its caret at the end")
    keys("Left")
    check(reported("object:text-caret-moved", "text", detail=2), "the caret's move is reported")
    keys("5")
    check(reported("object:text-changed:insert", "text", detail=2, data="5"), "the typed character is reported")
    check(reported("object:text-caret-moved", "text", detail=3), "and the caret after it")
    check(editor is not None and editor.queryText().getText(0, -1) == "3.59", "the editor's text is what was typed")
    chart_description = "Largest strength 4.8, mean strength 3.66, smallest strength 2.9"
    check(reported("object:property-change:accessible-description", "image"),
          "the chart's new description is reported")
    check(find(frame, "image", "Wind chart").description == chart_description, "the chart tells its new mean")

    # A swatch's press is its click: the colour dialog opens.
    swatch = find(frame, "push button", "Inner Circle")
    swatch.queryAction().doAction(0)
    dialog = wait_for(lambda: find(app, "dialog"))
    check(dialog is not None, "pressing the swatch opens the colour dialog")
    if dialog is not None:
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for(lambda: find(app, "dialog") is None)
finally:
    process.terminate()
    process.wait(10)

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
