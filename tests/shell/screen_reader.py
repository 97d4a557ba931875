"""The window as Orca reads it over AT-SPI (run by check-screen-reader).

rrhh runs on the X server and the session bus it is given, with Qt's
accessibility bridge on; this reads what a screen reader reads: every button
and field has a name of its own, both grids are tables read cell by cell with
their column titles, the total says what it is, a percentage typed into the
unit grid is heard in its cell and in the total, and the preview names its
commands and the page shown.

    screen_reader.py RRHH DATABASE
Exit status 0, or 1 with one line on standard error per fault found.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

PROGRAM, DATABASE = sys.argv[1], sys.argv[2]
FIELDS = ("push button", "text", "spin button", "combo box", "table", "check box")
problems = []


def problem(text):
    problems.append(text)


def start(*options):
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", LC_ALL="es_CO.UTF-8")
    log = tempfile.TemporaryFile()
    process = subprocess.Popen([PROGRAM, "--db", DATABASE, "--company", "1", *options],
                               env=env, stdout=subprocess.DEVNULL, stderr=log)
    process.log = log
    return process


def stop(process):
    process.terminate()
    process.wait(10)
    process.log.close()


def wait_for(what, test, seconds=30):
    """Runs the reader's event loop until test() answers, or fails."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        try:
            found = test()
        except Exception:  # the tree changes under the reader
            found = None
        if found:
            return found
        time.sleep(0.05)
    raise TimeoutError(what)


def application(process):
    def find():
        if process.poll() is not None:
            process.log.seek(0)
            raise SystemExit(f"check-screen-reader: rrhh ended: {process.log.read().decode()}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == process.pid:
                return app
        return None
    return wait_for("rrhh on the accessibility bus", find)


def walk(node):
    yield node
    role = node.getRoleName()
    if role in ("table", "combo box"):  # cells through the table, items are values
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role, name=None):
    for node in walk(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def reader_name(node):
    """A list of choices is named by its value and labelled by its label."""
    if node.getRoleName() == "combo box":
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                return relation.getTarget(0).name
        return ""
    return node.name


def check_names(root, where):
    seen = {}
    for node in walk(root):
        role = node.getRoleName()
        if role not in FIELDS:
            continue
        name = reader_name(node)
        if not name.strip():
            problem(f"{where}: a {role} has no name")
        elif (role, name) in seen:
            problem(f"{where}: two of {role} are called {name!r}")
        seen[(role, name)] = True
    return seen


def number(text):
    return float(text.replace(".", "").replace(",", ".")) if "," in text else float(text)


def cells(table, rows, columns):
    return [[table.getAccessibleAt(r, c).name for c in range(columns)] for r in range(rows)]


def check_window():
    process = start()
    try:
        app = application(process)
        frame = wait_for("the main window", lambda: find(app, "frame"))
        wait_for("the unit grid", lambda: find(frame, "table", "Unidades"))
        check_names(frame, "window")

        contracts = find(frame, "table", "Contratos").queryTable()
        units_node = find(frame, "table", "Unidades")
        units = units_node.queryTable()
        if contracts.nRows < 1 or contracts.nColumns != 49:
            problem(f"Contratos: {contracts.nRows} rows, {contracts.nColumns} columns")
        for c in range(contracts.nColumns):
            header = contracts.getColumnHeader(c)
            if header is None or not header.name:
                problem(f"Contratos: column {c} has no title")
        for r in range(contracts.nRows):
            if not contracts.getAccessibleAt(r, 0).name:
                problem(f"Contratos: row {r} has no employee code")
        titles = [units.getColumnHeader(c).name for c in range(units.nColumns)]
        if titles != ["Código", "Nombre Unidad de Distribución", "Porcentaje"]:
            problem(f"Unidades: column titles {titles}")
        grid = cells(units, units.nRows, units.nColumns)
        if not grid or any(not code or not name for code, name, _ in grid):
            problem(f"Unidades: cells without text: {grid}")
        total = next((n for n in walk(frame)
                      if n.getRoleName() == "label" and n.name.startswith("Total ")), None)
        if total is None or not total.name.endswith(" %"):
            problem("the total is not read as 'Total … %'")
            return
        shown = number(total.name[len("Total "):-2])
        if abs(sum(number(p) for _, _, p in grid) - shown) > 1e-9:
            problem(f"the percentages {[p for _, _, p in grid]} do not add up to {total.name!r}")

        # The clerk types a percentage into the first row: its cell has the
        # focus and is heard, then the total.
        heard = []
        listener = lambda e: heard.append((e.type, e.source.getRoleName(), e.source.name))
        pyatspi.Registry.registerEventListener(
            listener, "focus:", "object:text-changed:insert",
            "object:property-change:accessible-name")
        cell = units.getAccessibleAt(0, 2)
        box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = box.x + box.width // 2, box.y + box.height // 2
        pyatspi.Registry.generateMouseEvent(x, y, "abs")
        pyatspi.Registry.generateMouseEvent(x, y, "b1c")  # the window takes the focus
        wait_for("the window's focus", lambda: any(t.startswith("focus") for t, _, _ in heard))
        pyatspi.Registry.generateMouseEvent(x, y, "b1c")
        wait_for("the focus in the first percentage",
                 lambda: cell.getState().contains(pyatspi.STATE_FOCUSED))
        typed = "35" if number(grid[0][2]) == 25 else "25"
        for key in typed:
            pyatspi.Registry.generateKeyboardEvent(ord(key), None, pyatspi.KEY_SYM)
        try:
            wait_for("the typed percentage", lambda: cell.name == typed, 10)
            told = wait_for("the new total", lambda: next(
                (name for t, role, name in heard if t == "object:property-change:accessible-name"
                 and role == "label" and name.startswith("Total ")), None), 10)
            if abs(number(told[len("Total "):-2]) - (shown - number(grid[0][2]) + number(typed))) > 1e-6:
                problem(f"the total heard is {told!r} after {typed} in the first row")
        except TimeoutError as missing:
            problem(f"not heard: {missing}; heard {heard[-8:]}")
        if not any(t.startswith("object:text-changed:insert") and role == "table cell"
                   for t, role, _ in heard):
            problem("the typing in the cell is not heard")
        pyatspi.Registry.deregisterEventListener(
            listener, "focus:", "object:text-changed:insert",
            "object:property-change:accessible-name")
    finally:
        stop(process)


def check_preview():
    process = start("--test-action", "preview")
    try:
        app = application(process)
        dialog = wait_for("the preview", lambda: find(app, "dialog"))
        page = wait_for("the page shown",
                        lambda: next((n for n in walk(dialog) if n.getRoleName() == "image"
                                      and n.name.startswith("Página 1 de ")), None))
        if "Identificación" not in page.description:
            problem(f"the page's text is not read: {page.description[:80]!r}")
        check_names(dialog, "preview")
    finally:
        stop(process)


try:
    check_window()
    check_preview()
except TimeoutError as missing:
    problem(f"not seen within the time: {missing}")
for line in problems:
    print(f"check-screen-reader: {line}", file=sys.stderr)
sys.exit(1 if problems else 0)
