#!/usr/bin/python3
"""Checks every #include under src/ and include/ against the layer table (docs/layers.txt).

  layer_check.py ROOT [--table FILE] [--probe DIR]... [--unused]

Refuses an include that climbs with "..", or is absolute; a private header of a layer that the
including layer does not see; a public header (or one it brings in) that a layer may not use;
a private header included from a public one. Also refuses a table that names an unknown layer,
lets a library layer see a program layer, runs in a circle, or leaves sources of src/ outside
every layer. Each fault is one line on stderr: the file and line, the include, the rule.
Exit status 0 when all hold, 1 when one does not, 2 on bad usage.

--probe DIR lays the files of DIR over the tree at the same relative paths, so that one bad
file can be checked against the real tree and table; the lines of DIR/layers.txt, if there is
one, are read after the table's. --unused lists on stdout what the table allows and no include
uses.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
PUBLIC_DIR = "include/velk"
PUBLIC_PREFIX = "velk"
INCLUDE_LINE = re.compile(r'^\s*#\s*include\b\s*(.*)$')
INCLUDE_PATH = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)')


class Layer:
    def __init__(self, name, folder, kind, where):
        self.name, self.folder, self.kind, self.where = name, folder, kind, where
        self.sees = []
        self.public = []


def read_table(path, shown, faults, layers):
    current = None
    with open(path, encoding="utf-8") as table:
        for number, text in enumerate(table, 1):
            words = text.split("#", 1)[0].split()
            if not words:
                continue
            where = f"{shown}:{number}"
            key, rest = words[0], words[1:]
            if key == "layer":
                if len(rest) != 3 or rest[2] not in ("library", "program"):
                    faults.append(f"{where}: a layer line is: layer NAME FOLDER library|program")
                    current = None
                    continue
                name, folder, kind = rest
                if name in layers or name == PUBLIC_PREFIX:
                    faults.append(f"{where}: layer name {name} is already taken")
                current = layers[name] = Layer(name, folder.rstrip("/"), kind, where)
            elif key in ("sees", "public"):
                if current is None:
                    faults.append(f"{where}: a {key} line with no layer line above it")
                    continue
                getattr(current, key).extend(rest)
            else:
                faults.append(f"{where}: unknown line '{key}'")


def check_table(layers, root_files, public_headers, faults):
    for layer in layers.values():
        where = layer.where
        for seen in layer.sees:
            if seen not in layers:
                faults.append(f"{where}: layer {layer.name} sees {seen}, which is no layer")
            elif layer.kind == "library" and layers[seen].kind == "program":
                faults.append(f"{where}: library layer {layer.name} sees program layer {seen}")
        for header in layer.public:
            if header != "*" and header not in public_headers:
                faults.append(f"{where}: layer {layer.name} may use {PUBLIC_PREFIX}/{header},"
                              f" which is no public header")
        if not any(path.startswith(layer.folder + "/") for path in root_files):
            faults.append(f"{where}: layer {layer.name}'s folder {layer.folder} holds no sources")
    # The order must have no circle: a walk that meets a layer it is still inside of.
    state = {}

    def visit(name, trail):
        state[name] = "open"
        for seen in layers[name].sees:
            if seen not in layers or seen == name:
                continue
            if state.get(seen) == "open":
                circle = " -> ".join(trail[trail.index(seen):] + [seen])
                faults.append(f"{layers[name].where}: the order has a circle: {circle}")
            elif seen not in state:
                visit(seen, trail + [seen])
        state[name] = "done"

    for name in layers:
        if name not in state:
            visit(name, [name])


def gather_files(root, probes):
    """Relative path -> absolute path of every source under src/ and include/, probes over."""
    files = {}
    for base in [root] + probes:
        for top in ("src", "include"):
            for folder, _, names in os.walk(os.path.join(base, top)):
                for name in names:
                    if name.endswith(SOURCE_SUFFIXES):
                        full = os.path.join(folder, name)
                        files[os.path.relpath(full, base).replace(os.sep, "/")] = full
    return files


def includes_of(full):
    with open(full, encoding="utf-8", errors="replace") as source:
        for number, text in enumerate(source, 1):
            match = INCLUDE_LINE.match(text)
            if match:
                yield number, match.group(1).strip()


def owner_of(path, layers):
    best = None
    for layer in layers.values():
        if path.startswith(layer.folder + "/") and (best is None or len(layer.folder) > len(best.folder)):
            best = layer
    return best


def include_parts(spelled):
    """The path an include names, as its parts ("./" and doubled slashes dropped), or None."""
    match = INCLUDE_PATH.match(spelled)
    if not match:
        return None
    target = match.group(1) or match.group(2)
    parts = [part for part in target.split("/") if part not in ("", ".")]
    return ["/"] + parts if target.startswith("/") else parts


def public_graph(files):
    """What each public header includes of the others."""
    graph = {}
    for path, full in files.items():
        if path.startswith(PUBLIC_DIR + "/"):
            inner = graph[path[len(PUBLIC_DIR) + 1:]] = []
            for _, spelled in includes_of(full):
                parts = include_parts(spelled)
                if parts and len(parts) > 1 and parts[0] == PUBLIC_PREFIX:
                    inner.append("/".join(parts[1:]))
    return graph


def public_closure(header, graph):
    """Each public header that including `header` brings in, with the one it came through."""
    reached = {header: None}
    pending = [header]
    while pending:
        current = pending.pop()
        for inner in graph.get(current, ()):
            if inner not in reached:
                reached[inner] = current
                pending.append(inner)
    return reached


def judge_include(spelled, layer, layers, graph, used, table):
    """The faults of one include in a source of `layer` (None: in a public header)."""
    parts = include_parts(spelled)
    if parts is None:
        return ["an include names its file plainly, in quotes or <>"]
    if ".." in parts or parts[0] == "/":
        return [f"no include climbs with \"../\" or starts at \"/\": it names a layer's folder"
                f" or {PUBLIC_PREFIX}/ from the view's root"]
    first = parts[0] if len(parts) > 1 else None
    if first in layers:
        if layer is None:
            return ["a public header includes only public headers and the system's,"
                    f" never layer {first}'s"]
        if first == layer.name:
            return []
        if first not in layer.sees:
            return [f"layer {layer.name} does not see layer {first} in {table}"]
        used.add(("sees", first))
    elif first == PUBLIC_PREFIX and layer is not None:
        faults = []
        for reached, through in public_closure("/".join(parts[1:]), graph).items():
            used.add(("public", reached))
            if "*" in layer.public or reached in layer.public:
                continue
            how = f", which it brings in through {PUBLIC_PREFIX}/{through}" if through else ""
            faults.append(f"layer {layer.name} may not use {PUBLIC_PREFIX}/{reached}{how}:"
                          f" not in its public list in {table}")
        return faults
    return []


def main():
    parser = argparse.ArgumentParser(description="Checks includes against the layer table.")
    parser.add_argument("root")
    parser.add_argument("--table")
    parser.add_argument("--probe", action="append", default=[])
    parser.add_argument("--unused", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    table = os.path.abspath(args.table or os.path.join(root, "docs/layers.txt"))
    shown_table = os.path.relpath(table, root) if table.startswith(root + os.sep) else table
    faults = []
    layers = {}
    read_table(table, shown_table, faults, layers)
    for probe in args.probe:
        if os.path.isfile(os.path.join(probe, "layers.txt")):
            read_table(os.path.join(probe, "layers.txt"), "layers.txt", faults, layers)
    files = gather_files(root, [os.path.abspath(probe) for probe in args.probe])
    graph = public_graph(files)
    check_table(layers, [p for p in files if p.startswith("src/")], set(graph), faults)

    used = {name: set() for name in layers}
    for path in sorted(files):
        public = path.startswith("include/")
        layer = None if public else owner_of(path, layers)
        if not public and layer is None:
            faults.append(f"{path}: a source outside every layer's folder in {shown_table}")
            continue
        for number, spelled in includes_of(files[path]):
            for fault in judge_include(spelled, layer, layers, graph,
                                       used[layer.name] if layer else set(), shown_table):
                faults.append(f"{path}:{number}: #include {spelled}: {fault}")

    if args.unused:
        for layer in layers.values():
            for seen in layer.sees:
                if ("sees", seen) not in used[layer.name]:
                    print(f"{layer.name} sees {seen} and includes none of its headers")
            for header in layer.public:
                if header != "*" and ("public", header) not in used[layer.name]:
                    print(f"{layer.name} may use {PUBLIC_PREFIX}/{header} and does not")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
