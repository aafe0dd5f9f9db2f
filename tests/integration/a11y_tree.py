"""Prints what a screen reader sees of one application, as the accessibility bus tells it: one
JSON line per accessible object, depth first, {"depth", "role", "name", "description", "showing"}.

    python3 a11y_tree.py APP-NAME

Run with the session bus of the desktop under test; exits 3 when no application of that name is
on the accessibility bus.
"""

import json
import sys

import pyatspi


def walk(node, depth, out):
    try:
        states = node.getState()
        out.append({"depth": depth, "role": node.getRoleName(), "name": node.name or "",
                    "description": node.description or "",
                    "showing": states.contains(pyatspi.STATE_SHOWING)})
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None and depth < 30:
                walk(child, depth + 1, out)
    except Exception as e:  # an object that went away while it was read
        out.append({"depth": depth, "role": "gone", "name": str(e), "description": "", "showing": False})


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == sys.argv[1]:
            out = []
            walk(app, 0, out)
            for line in out:
                print(json.dumps(line))
            return 0
    print(json.dumps({"apps": [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)
                               if desktop.getChildAtIndex(i) is not None]}), file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
