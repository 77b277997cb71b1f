"""Checks the README's table of layers against the build's: each layer of
src/CMakeLists.txt is a row with its folders and the layers it may use, and
every row is a layer."""
import re
import sys

root = sys.argv[1]
cmake = open(f"{root}/src/CMakeLists.txt").read()
readme = open(f"{root}/README.md").read()

folders = {}
for var, args in re.findall(r"quorvel_files\((\w+)\s+([^)]*)\)", cmake):
    words = args.split()
    folders[var] = [w for w in words if w not in ("FOLDERS", "RECURSE")]
build = {}
for name, var, deps in re.findall(
        r"quorvel_layer\(quorvel_(\w+)\s+SOURCES\s+\$\{(\w+)\}(?:\s+DEPENDS\s+([^)]*))?\)", cmake):
    build[name] = (sorted(folders[var]), sorted(d.removeprefix("quorvel_") for d in deps.split()))

table = readme[readme.index("| layer | folders | may use |"):]
doc = {}
for line in table.splitlines()[2:]:
    if not line.startswith("|"):
        break
    cells = [c.strip() for c in line.strip("|").split("|")]
    name = cells[0].strip("`")
    row_folders = sorted(f.rstrip("/").removeprefix("src/") for f in re.findall(r"`(src/[^`]*)`", cells[1]))
    uses = [] if cells[2] == "nothing" else sorted(u.strip() for u in cells[2].split(","))
    doc[name] = (row_folders, uses)

errors = []
for name in sorted(set(build) | set(doc)):
    if name not in doc:
        errors.append(f"layer {name} has no row in the README's table")
    elif name not in build:
        errors.append(f"the README's row {name} is no layer of the build")
    elif build[name] != doc[name]:
        errors.append(f"{name}: the build has {build[name]}, the README {doc[name]}")
for e in errors:
    print(e)
sys.exit(1 if errors else 0)
