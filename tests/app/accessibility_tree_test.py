#!/usr/bin/python3
"""The running program as a screen reader sees it, through AT-SPI.

Runs inside a private session bus (dbus-run-session) and a virtual display
(xvfb-run): starts the accessibility bus on that session, then the program
with its own settings, data and model folders and a file to transcribe, and
walks the tree on every screen (the list, the transcription, the export sheet,
the settings), driving the flow by AT-SPI actions.

usage: accessibility_tree_test.py PARLUNE MODEL
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import pyatspi

PARLUNE = sys.argv[1] if len(sys.argv) > 1 else "parlune"
MODEL = sys.argv[2] if len(sys.argv) > 2 else ""
TIMEOUT = 30.0
ESCAPE = 0xFF1B  # its X key symbol

# Roles a user acts on: each needs a name, and the action that works it.
ACTION_OF_ROLE = {
    pyatspi.ROLE_PUSH_BUTTON: "Press",
    pyatspi.ROLE_CHECK_BOX: "Toggle",
    pyatspi.ROLE_TOGGLE_BUTTON: "Toggle",
    pyatspi.ROLE_MENU_ITEM: "Press",
}


def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node):
    """Every node of the tree below `node` that is on the screen."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if showing(child):
            yield child
            yield from walk(child)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def act(node, name="Press"):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise AssertionError(f"{node.getRoleName()} {node.name!r} has no {name} action: {actions(node)}")


def wait_for(condition, what):
    """Polls the tree until `condition` returns something (a tree changes
    in the other process: there is no event to wait for in this one)."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            found = condition()
        except Exception:  # nodes that went while being read
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class AccessibilityTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="parlune-atspi-")
        models = os.path.join(cls.folder, "models")
        os.makedirs(models)
        os.symlink(MODEL, os.path.join(models, "ggml-base-q5_1.bin"))
        cls.media = os.path.join(cls.folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "16000", "-c", "1", cls.media, "synth", "2", "sine", "300"], check=True)
        cls.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        environment = dict(os.environ)
        environment.update({
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "XDG_CONFIG_HOME": os.path.join(cls.folder, "config"),
            "XDG_DATA_HOME": os.path.join(cls.folder, "data"),
            "TMPDIR": cls.folder,
            "PARLUNE_MODELS_DIR": models,
            "LANGUAGE": "en", "LANG": "C.UTF-8",
        })
        environment.pop("XDG_RUNTIME_DIR", None)
        cls.program = subprocess.Popen([PARLUNE, cls.media], env=environment)
        cls.app = wait_for(lambda: cls.program.poll() is not None or cls.find_application(),
                           "the program on the accessibility bus")
        if cls.program.poll() is not None:
            raise AssertionError(f"the program ended with {cls.program.returncode}")

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        cls.program.wait(timeout=TIMEOUT)
        cls.bus.terminate()
        cls.bus.wait(timeout=TIMEOUT)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def find_application(cls):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Parlune" and app.childCount > 0:
                return app
        return None

    def find(self, role, name=None, below=None):
        for node in walk(below or self.app):
            if node.getRole() == role and (name is None or node.name == name):
                return node
        return None

    def find_named(self, name):
        return next((node for node in walk(self.app) if node.name == name and "Press" in actions(node)), None)

    def wait_for_node(self, role, name=None, below=None):
        try:
            return wait_for(lambda: self.find(role, name, below), f"{pyatspi.Role(role)} {name!r}")
        except AssertionError:
            self.print_tree()
            raise

    def print_tree(self):
        """What the screen reader saw, for the failure's report."""
        for node in walk(self.app):
            depth, parent = 0, node.parent
            while parent is not None and parent != self.app:
                depth, parent = depth + 1, parent.parent
            print("  " * depth + f"[{node.getRoleName()}] {node.name!r} {actions(node)}", file=sys.stderr)

    def check_screen(self, screen):
        """Every control on the screen has a name and the action that works it;
        every list, row and text field a name."""
        controls = [node for node in walk(self.app) if node.getRole() in ACTION_OF_ROLE]
        self.assertTrue(controls, f"{screen}: no controls")
        for node in controls:
            with self.subTest(screen=screen, role=node.getRoleName(), name=node.name):
                self.assertTrue(node.name.strip(), f"{screen}: a {node.getRoleName()} without a name")
                self.assertIn(ACTION_OF_ROLE[node.getRole()], actions(node))
        for node in walk(self.app):
            if node.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST):
                with self.subTest(screen=screen, role=node.getRoleName(), name=node.name):
                    self.assertTrue(node.name.strip(), f"{screen}: a {node.getRoleName()} without a name")

    def test_main_flow_by_actions_alone(self):
        frame = self.wait_for_node(pyatspi.ROLE_FRAME, "Parlune", below=self.app)
        self.assertIsNotNone(self.wait_for_node(pyatspi.ROLE_PUSH_BUTTON, "Open Audio or Video File"))
        files = self.wait_for_node(pyatspi.ROLE_LIST, "Files")
        row = self.wait_for_node(pyatspi.ROLE_LIST_ITEM, "tone.wav", below=files)
        self.assertIn("00:02", row.description, "the row tells its size and length")
        self.assertIn("Press", actions(row))
        # The file added on the command line is transcribed by itself; while
        # it runs the row offers Cancel, when it is done nothing.
        wait_for(lambda: not any(n.getRole() == pyatspi.ROLE_PUSH_BUTTON for n in walk(row)),
                 "the transcription to finish")
        self.check_screen("main screen")

        # Open: the transcription screen, with its segments and Export.
        act(row)
        export = self.wait_for_node(pyatspi.ROLE_PUSH_BUTTON, "Export")
        self.wait_for_node(pyatspi.ROLE_PAGE_TAB, "tone")  # the screen names its file
        self.check_screen("transcription screen")

        # Export: the sheet names each format; Escape closes it.
        act(export)
        srt = self.wait_for_node(pyatspi.ROLE_PUSH_BUTTON, "SRT")
        self.check_screen("export sheet")
        for format_name in ("VTT", "SBV", "CSV", "TXT (Transcript)"):
            item = self.find(pyatspi.ROLE_PUSH_BUTTON, format_name)
            self.assertIsNotNone(item, format_name)
            self.assertIn("Press", actions(item), format_name)
        # Its press opens the item's menu, as Return does.
        act(srt)
        save = self.wait_for_node(pyatspi.ROLE_MENU_ITEM, "Save As…")
        self.assertIn("Press", actions(save))
        pyatspi.Registry.generateKeyboardEvent(ESCAPE, None, pyatspi.KEY_SYM)
        wait_for(lambda: self.find(pyatspi.ROLE_MENU_ITEM, "Save As…") is None, "the menu to close")
        pyatspi.Registry.generateKeyboardEvent(ESCAPE, None, pyatspi.KEY_SYM)
        wait_for(lambda: self.find_named("SRT") is None, "the sheet to close")

        # Back to the list, then the settings and out of them again.
        act(self.wait_for_node(pyatspi.ROLE_PUSH_BUTTON, "Back"))
        self.wait_for_node(pyatspi.ROLE_LIST, "Files")
        act(self.wait_for_node(pyatspi.ROLE_PUSH_BUTTON, "Settings"))
        settings = self.wait_for_node(pyatspi.ROLE_DIALOG, "Settings")
        self.check_screen("settings")
        self.assertIsNotNone(self.find(pyatspi.ROLE_RADIO_BUTTON, "Use base-q5_1", below=settings))
        act(self.find(pyatspi.ROLE_PUSH_BUTTON, "Close", below=settings))
        wait_for(lambda: self.find(pyatspi.ROLE_DIALOG) is None, "the settings to close")
        self.assertIsNotNone(frame)


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    unittest.main(argv=[sys.argv[0], "-v"])
