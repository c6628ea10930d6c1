#!/usr/bin/env python3
"""Fails when a source file includes a folder its layer may not use, or Qt
where Qt is not allowed, or when the data module includes the window."""
import pathlib
import re
import sys

# Folder -> the folders of ours it may include (its own always).
ALLOWED = {
    "io": set(),
    "colour": set(),
    "screen": {"colour", "io"},
    "tape": {"io"},
    "raster": {"screen", "tape", "colour", "io"},
    "picture": {"raster", "screen", "tape", "colour", "io"},
    "widgets": set(),
    "app": {"widgets", "picture", "raster", "screen", "tape", "colour", "io"},
    "cli": {"raster", "screen", "tape", "colour", "io"},
}
QT_FREE = {"io", "colour", "screen", "tape", "raster", "cli"}
NO_WIDGETS = {"picture", "cli"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def main(root: pathlib.Path) -> int:
    faults = []
    for folder, allowed in ALLOWED.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            text = path.read_text(encoding="utf-8")
            where = path.relative_to(root)
            for kind, name in INCLUDE.findall(text):
                top = name.split("/")[0]
                if kind == '"' and top in ALLOWED and top != folder and top not in allowed:
                    faults.append(f"{where}: includes {name}")
                if kind == "<" and name.startswith("Q"):
                    if folder in QT_FREE:
                        faults.append(f"{where}: includes Qt ({name}) in the Qt-free core")
                    if folder in NO_WIDGETS and name.startswith(("QWidget", "QApplication", "QtWidgets")):
                        faults.append(f"{where}: includes a widget ({name})")
            if where.name.startswith("hub_main") and '"app/gui_main.h"' in text:
                faults.append(f"{where}: the data module includes the window")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
