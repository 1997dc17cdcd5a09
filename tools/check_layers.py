#!/usr/bin/env python3
"""Checks that every source of a tree includes only headers of its own layer
or of the layers below it, as the build declares them.

Usage: check_layers.py SRC [--public HEADER,...] LAYER:USES...
  SRC          the tree's src folder: one folder per layer, or a file at its
               root whose stem names the layer (main.cpp is layer main)
  --public     the headers of the trees below that this tree may include
               ("json/json.h,lib.h"); without it, an include of a folder that
               is no layer is a fault and one of a bare file is not checked
  LAYER:USES   a layer and the layers it names, comma-separated (may be empty)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    args = sys.argv[1:]
    src = pathlib.Path(args.pop(0))
    public = None
    if args[:1] == ["--public"]:
        public = {h for h in args[1].split(",") if h}
        args = args[2:]
    named = {}
    for spec in args:
        layer, _, uses = spec.partition(":")
        named[layer] = [u for u in uses.split(",") if u]

    def below(layer, seen=None):
        seen = set() if seen is None else seen
        for used in named[layer]:
            if used not in seen:
                seen.add(used)
                below(used, seen)
        return seen

    def layer_of(header):
        folder, slash, name = header.partition("/")
        return folder if slash else pathlib.PurePath(folder).stem

    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        layer = relative.parts[0] if len(relative.parts) > 1 else relative.stem
        if layer not in named:
            faults.append(f"{path}: outside every layer")
            continue
        allowed = below(layer) | {layer}
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            used = layer_of(header)
            if used in named:
                if used not in allowed:
                    faults.append(f"{path}: includes {header}, and layer {layer} does not use {used}")
            elif public is not None:
                if header not in public:
                    faults.append(f"{path}: includes {header}, which is no public header of the layers below")
            elif "/" in header:
                faults.append(f"{path}: includes {header}, and {used}/ is no layer")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
