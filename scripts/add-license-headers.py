# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# Puts the licence lines at the top of every source file of the tree that has
# none yet: python3 scripts/add-license-headers.py .
import subprocess, sys, re
root = sys.argv[1]
files = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True).stdout.split()
slash = ("// SPDX-License-Identifier: GPL-3.0-or-later\n"
         "// Copyright (C) 2026-2027 The Verdanta developers\n")
hash_ = ("# SPDX-License-Identifier: GPL-3.0-or-later\n"
         "# Copyright (C) 2026-2027 The Verdanta developers\n")
changed = 0
for name in files:
    if re.search(r"\.(cpp|h|glsl|js)$", name):
        header = slash
    elif re.search(r"\.(py|sh)$", name) or name.endswith("CMakeLists.txt") or name in ("Makefile", ".ci/run"):
        header = hash_
    else:
        continue
    if "/node_modules/" in name or "/corpus/" in name:
        continue
    path = f"{root}/{name}"
    text = open(path, encoding="utf-8").read()
    if "SPDX-License-Identifier" in text[:400]:
        continue
    if text.startswith("#!"):
        first, _, rest = text.partition("\n")
        text = first + "\n" + header + rest
    else:
        text = header + text
    open(path, "w", encoding="utf-8").write(text)
    changed += 1
print("headers added to", changed, "files")
