#!/usr/bin/env python3
"""Checks that every source of the engine includes only headers of its own
layer or of the layers below it, as the build declares them.

Usage: check_layers.py SRC LAYER:USES...
  SRC    the engine's src folder, one folder per layer
  LAYER:USES  a layer and the layers it names, comma-separated (may be empty)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)


def main():
    src = pathlib.Path(sys.argv[1])
    named = {}
    for spec in sys.argv[2:]:
        layer, _, uses = spec.partition(":")
        named[layer] = [u for u in uses.split(",") if u]

    def below(layer, seen=None):
        seen = set() if seen is None else seen
        for used in named[layer]:
            if used not in seen:
                seen.add(used)
                below(used, seen)
        return seen

    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in named:
            faults.append(f"{path}: outside every layer")
            continue
        allowed = below(layer) | {layer}
        for folder in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if folder not in allowed:
                faults.append(f"{path}: includes {folder}/, which layer {layer} does not use")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
