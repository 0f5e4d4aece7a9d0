# Saves a name in Furnelle's window the way a screen reader would: through the accessibility bus
# (AT-SPI), it sets the text of the name box and presses the box's save button. A headless
# Wayland compositor takes no keyboard or mouse input from outside; this is the input it leaves.
#   save_through_accessibility.py NAME
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name, depth=0):
    """The first accessible under node with this role and name, depth first."""
    if node is None or depth > 30:
        return None
    if node.get_role_name() == role and node.get_name() == name:
        return node
    for index in range(node.get_child_count()):
        found = find(node.get_child_at_index(index), role, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    name = sys.argv[1]
    box = button = None
    deadline = time.monotonic() + 30
    while (box is None or button is None) and time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is None or application.get_name() != "furnelle":
                continue
            box = find(application, "text", "Rabbits Name")
            button = find(application, "push button", "Save my Rabbits Name")
        time.sleep(0.2)
    if box is None or button is None:
        desktop = Atspi.get_desktop(0)
        seen = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
        names = ", ".join(a.get_name() for a in seen if a is not None) or "none"
        sys.exit(f"the name box or its save button is not on the accessibility bus "
                 f"(applications on it: {names})")
    if not Atspi.EditableText.set_text_contents(box, name):
        sys.exit("the name box refused the text")
    if not Atspi.Action.do_action(button, 0):
        sys.exit("the save button refused to be pressed")


main()
