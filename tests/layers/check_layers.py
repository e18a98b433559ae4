#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
"""Checks the include graph between the program's folders against the layers.

Each folder may include its own headers and those of the folders below it:
the arrows in LAYERS, followed as far as they go. Platform headers may appear
only in their layer's own files (PLATFORM). tests/ and bench/ sit above
everything and are not checked.

    check_layers.py ROOT          checks the tree at ROOT; exit 1 with one line a fault
    check_layers.py --self-check ROOT
                                  checks that a copy of ROOT passes, and that the same
                                  copy fails once a forbidden include is put into it
"""
import fnmatch
import pathlib
import re
import shutil
import sys
import tempfile

# folder -> what it includes directly: a folder, whose own arrows are then
# followed too, or one header of a folder, which allows that header alone. A
# frame's road runs downward: a folder never includes one that sits above it.
LAYERS = {
    "frame": [],
    # Plain records: the one header of graphics and of tracking they hold.
    "records": ["graphics/graphic.h", "tracking/tracking_types.h"],
    "ndi": ["frame"],
    "models": [],
    "inputs": ["frame", "ndi"],
    "graphics": ["frame", "models"],
    "tracking": ["frame"],
    "compositor": ["frame", "records"],
    "solids": ["models", "compositor"],
    "outputs": ["frame", "ndi"],
    "remote": ["frame"],
    "engine": ["records", "tracking", "graphics", "compositor", "solids"],
    "setup": ["records", "tracking", "graphics", "models", "inputs", "outputs"],
    # The operator's session: no toolkit, no window system.
    "session": ["engine", "setup", "remote"],
    "platform": ["frame", "compositor", "outputs"],
    "panels": ["session", "platform"],
    "app": ["panels"],
    # verdanta-tool: the session and the full-screen window without SDL.
    "tools": ["session", "platform/x11_output_window.h"],
}

# Platform headers (as included, <...>) and the only files that may include them.
PLATFORM = [
    ("OpenGL and EGL", r"(epoxy|EGL|GL|GLES\d*)/", ["compositor/gpu*"]),
    ("Dear ImGui", r"imgui(\.h|_internal\.h|/)", ["panels/*", "app/*"]),
    ("the ImGui back ends", r"imgui/backends/", ["app/operator_window.cpp"]),
    ("SDL", r"SDL[^/]*\.h", ["platform/window_system.cpp", "app/operator_window.cpp", "app/shortcuts.cpp"]),
    ("X11", r"X11/", ["compositor/gpu_context.cpp", "platform/window_system.cpp", "platform/x11_output_window.cpp"]),
    ("sockets", r"(sys/socket\.h|netinet/|arpa/|ifaddrs\.h|net/if\.h|netdb\.h)",
     ["outputs/rtsp_server.cpp", "outputs/host_addresses.cpp", "inputs/srt_probe.cpp"]),
    ("SRT", r"srt/", ["inputs/srt_probe.cpp"]),
    ("V4L2", r"linux/videodev2\.h", ["inputs/v4l2_device.h", "inputs/capture_*"]),
    ("the dynamic loader", r"dlfcn\.h", ["ndi/ndi.cpp"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = ("*.h", "*.hpp", "*.cpp", "*.cc")


def reachable(folder):
    """What `folder` may include: itself, every folder below it, and the single
    headers that it or those folders name."""
    seen, todo = {folder}, [folder]
    while todo:
        for below in LAYERS.get(todo.pop(), []):
            if below not in seen:
                seen.add(below)
                if "/" not in below:
                    todo.append(below)
    return seen


def source_files(root):
    for folder in sorted(LAYERS):
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.is_file() and any(fnmatch.fnmatch(path.name, p) for p in SOURCES):
                yield folder, path


def faults(root):
    found = []
    for folder in LAYERS:
        if not (root / folder).is_dir():
            found.append(f"{folder}/: the folder in the layer table is not there.")
    allowed = {folder: reachable(folder) for folder in LAYERS}
    for folder, path in source_files(root):
        name = path.relative_to(root).as_posix()
        text = path.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            quote, header = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            if quote == '"' and "/" in header:
                target = header.split("/", 1)[0]
                if target in LAYERS and target not in allowed[folder] and header not in allowed[folder]:
                    found.append(f"{name}:{line}: {folder}/ may not include {header}: {target}/ is not below it.")
            if quote == "<":
                for layer, pattern, owners in PLATFORM:
                    if re.match(pattern, header) and not any(fnmatch.fnmatch(name, o) for o in owners):
                        found.append(f"{name}:{line}: <{header}> belongs to the layer over {layer} "
                                     f"({', '.join(owners)}).")
    return found


def check(root):
    found = faults(root)
    for fault in found:
        print(fault)
    if not found:
        print(f"The include graph of {len(LAYERS)} folders keeps to its layers.")
    return 1 if found else 0


# Each case puts one forbidden include into a copy of the tree and names the
# file the check must then blame.
FORBIDDEN = [
    ("frame", '#include "engine/pipeline.h"'),
    ("engine", "#include <SDL.h>"),
    ("engine", "#include <epoxy/gl.h>"),
    ("setup", '#include "session/operator_session.h"'),
    ("session", "#include <imgui.h>"),
    ("tools", '#include "platform/window_system.h"'),
    ("tracking", "#include <sys/socket.h>"),
]


def self_check(root):
    failures = []
    with tempfile.TemporaryDirectory() as temporary:
        copy = pathlib.Path(temporary) / "tree"
        for folder in LAYERS:
            if (root / folder).is_dir():
                shutil.copytree(root / folder, copy / folder,
                                ignore=lambda _, names: [n for n in names if n in ("node_modules", "build")])
        if faults(copy):
            failures.append("The unchanged copy of the tree does not pass.")
        for folder, line in FORBIDDEN:
            target = next(path for f, path in source_files(copy) if f == folder)
            original = target.read_text(errors="replace")
            target.write_text(original + "\n" + line + "\n")
            blamed = [f for f in faults(copy) if f.startswith(target.relative_to(copy).as_posix() + ":")]
            target.write_text(original)
            if not blamed:
                failures.append(f"{line} in {target.relative_to(copy)} was not found.")
    for failure in failures:
        print(failure)
    if not failures:
        print(f"Each of the {len(FORBIDDEN)} forbidden includes was found in the file it was put into.")
    return 1 if failures else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments[:1] == ["--self-check"] and len(arguments) == 2:
        sys.exit(self_check(pathlib.Path(arguments[1])))
    if len(arguments) == 1:
        sys.exit(check(pathlib.Path(arguments[0])))
    print(__doc__.strip())
    sys.exit(2)
