#!/usr/bin/python3
# Drives the trainer as a screen-reader user does (the focus moved to each
# control, then the control pressed; Enter in the port field) and reads what
# AT-SPI and Orca make of it: after
# Open on a port that cannot be opened, the status line's text; after Check,
# the error count. Run by scripts/atspi-check.sh, which starts the display,
# the accessibility bus, Orca and the trainer. Debian's /usr/bin/python3:
# pyatspi is a Debian package.
import subprocess
import sys
import time

import pyatspi

ORCA_LOG = sys.argv[1]  # Orca's debug log, written line by line
BAD_PORT = "/nonexistent/ttyMORVIK"
# What the window says when a port cannot be opened (a missing device).
STATUS_TEXTS = ("an invalid state.", "Access is denied.", "Invalid name.",
                "Invalid properties.", "Port is open.")


def fail(message):
    print("atspi-check: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(condition, what, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    fail("gave up waiting for " + what)


def trainer():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "morvik" and app.childCount > 0:
            return app
    return None


def find(node, role, name=None, description=None):
    if node.getRoleName() == role and (name is None or node.name == name) \
            and (description is None or node.description == description):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find(child, role, name, description)
            if found is not None:
                return found
    return None


def text_of(node):
    text = node.queryText()  # fails when the node has no text interface
    return text.getText(0, -1)


def spoken():
    with open(ORCA_LOG, errors="replace") as log:
        return [line.split("SPEECH OUTPUT: ", 1)[1].strip()
                for line in log if "SPEECH OUTPUT: " in line]


def heard(text):
    utterance = wait_for(lambda: next((line for line in spoken() if text in line), None),
                         "Orca to speak %r" % text, seconds=120)
    print("Orca: %s" % utterance)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


app = wait_for(trainer, "the trainer on the accessibility bus")
# The window takes the keyboard (there is no window manager to give it).
subprocess.run(["xdotool", "search", "--sync", "--name", "CW Morvik Trainer",
                "windowfocus", "--sync"], check=True)


def enabled(role, name):
    node = find(app, role, name)
    return node if node is not None and node.getState().contains(pyatspi.STATE_ENABLED) else None


def focus(role, name):
    node = wait_for(lambda: enabled(role, name), name + " enabled")

    def has_focus():
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        node.queryComponent().grabFocus()
        return False
    wait_for(has_focus, "the focus on " + name)
    return node


def focused(role, name):
    node = find(app, role, name)
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def press(role, name):
    """Presses a control by its AT-SPI action, after moving the focus to it."""
    node = focus(role, name)
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "toggle", "Toggle"):
            action.doAction(i)
            return node
    fail("%s has no press action" % name)


def type_into(role, name, text):
    node = focus(role, name)
    node.queryEditableText().insertText(node.queryText().caretOffset, text, len(text))
    wait_for(lambda: text in text_of(node), "the text in " + name)
    return node


# ---- Transmission: a port that cannot be opened ----
press("radio button", "Transmission")
type_into("text", "Serial port", BAD_PORT)
keys("Return")
wait_for(lambda: focused("push button", "Open port"), "the focus on Open after Enter")
heard("is ready.")  # as a user would, Open once the status has been heard
press("push button", "Open port")
status = wait_for(lambda: find(app, "notification", description="Port status"),
                  "the port status in the tree")
wait_for(lambda: text_of(status) != "is ready.", "the status after Open")
status_text = text_of(status)
if status_text not in STATUS_TEXTS or status.name != status_text:
    fail("the port status reads name %r, text %r" % (status.name, status_text))
print("tree: port status %r" % status_text)
heard(status_text)

# ---- Reception: Generate, Start, type, Stop, Check ----
press("radio button", "Reception")
press("push button", "Generate")
press("push button", "Start")
type_into("text", "Your copy", "cq cq de")
press("push button", "Stop")
heard("Check push button")  # Stop hands the focus on to Check
press("push button", "Check")


def error_counter():
    node = find(app, "notification", description="Mismatches found by the last Check.")
    if node is None or not node.name.startswith("Errors: ") or node.name == "Errors: 0":
        return None
    return node


counter = wait_for(error_counter, "the error count in the tree")
count = text_of(counter)
if counter.name != "Errors: " + count or not count.isdigit():
    fail("the error counter reads name %r, text %r" % (counter.name, count))
print("tree: %s" % counter.name)
heard(counter.name)
print("atspi-check: passed")
