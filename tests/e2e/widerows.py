"""Runs wide variations of two end-to-end cases and reads back the rows that pass the
255-character text cap, as the tools that read those files would:

- average P (mode 2) on 23, 24 and 25 polymorphs of 11-character names, 22 to 24 reactions
  (the program's cap): the polymorphs of mode2-perfect-fit, more of them. The activity
  headings of the -o file name each end-member apart; every block of the -ql file is read
  by a small parser of braced lists: each closes, r has a row of every end-member's
  coefficient for every reaction, covh is square and symmetric with a value in every cell;
- the reactions of mode3-incomplete-intersections with 15 of its polymorphs named in 14
  characters: every intersection line of the -o file names each end-member once, those
  not involved in its closed [...] list.

No output file may hold the row-overflow mark 0xA4.

usage: python3 widerows.py <zeltram binary> <folder of the end-to-end cases>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from readcsv import isnumber

failures = []


def run(binary, folder, label):
    result = subprocess.run([binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0:
        failures.append(f"{label}: exit status {result.returncode}")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            if b"\xa4" in f.read():
                failures.append(f"{label}: {name} holds the row-overflow mark")


def parselist(text, pos):
    """The braced list at text[pos] ("{"): (list of items, position after it). An item is a
    list or the text of a value."""
    assert text[pos] == "{"
    items, pos, word = [], pos + 1, ""
    while pos < len(text):
        c = text[pos]
        if c == "{":
            item, pos = parselist(text, pos)
            items.append(item)
            continue
        if c in ",}":
            if word.strip():
                items.append(word.strip())
            word = ""
            if c == "}":
                return items, pos + 1
        else:
            word += c
        pos += 1
    raise ValueError("a list that never closes")


def qlblocks(text):
    """Each "<name> = <list>;" or "<names> = Transpose[<list>];" of the text, by name."""
    blocks = {}
    for m in re.finditer(r"^(\{[a-zA-Z, ]+\}|[a-z]+) = (Transpose\[)?", text, re.M):
        items, end = parselist(text, m.end())
        closing = "];" if m.group(2) else ";"
        if not text.startswith(closing, end):
            raise ValueError(f"{m.group(1)}: the list is not followed by {closing!r}")
        blocks[m.group(1)] = items
    return blocks


def polymorphdataset(n):
    """n polymorphs of one composition, as those of mode2-perfect-fit: the enthalpy falls by
    6 kJ per J/bar of volume, so that all n - 1 reactions lie at one pressure."""
    lines = [f"6  {n}    don't fiddle with the numbers: you'll BREAK the dataset...", "  "]
    for k in range(n):
        lines += [f"polymorph{k + 1:02d}    alsilicate  1   3   2.0000  1   1.0000 10   5.0000  0",
                  f"    0  {-2590 - 2.4 * k:9.3f}   0.08500   {4 + 0.4 * k:.4f}",
                  "        0.2800   -0.0000070   -1400.0   -2.4000",
                  "      0.0000000   1600.00     4.00", ""]
    triangle = []
    for i in range(n):
        triangle += ["0.2500"] + ["0"] * (n - i - 1)
    lines += ["", " -0.2210  " + " ".join(triangle), "",
              "zt-ds62wide.txt produced at 12/12/2026 at 12:00 (sigfit =  1.000)"]
    return "\n".join(lines) + "\n"


def averagep(binary, cases, work):
    for n in (23, 24, 25):
        folder = os.path.join(work, f"mode2-{n}")
        os.mkdir(folder)
        names = [f"polymorph{k + 1:02d}" for k in range(n)]
        with open(os.path.join(folder, "zt-ds62wide.txt"), "w") as f:
            f.write(polymorphdataset(n))
        with open(os.path.join(folder, "zt-wide.txt"), "w") as f:
            f.write("% polymorphs, each at unit activity\n" + "\n".join(names) + "\n*\n")
        with open(os.path.join(cases, "mode2-perfect-fit", "zt-AVP.txt")) as f:
            script = f.read().replace("axfile     pf", "axfile     wide")
        script = re.sub(r"^with .*$", "with       " + " ".join(names), script, flags=re.M)
        with open(os.path.join(folder, "zt-AVP.txt"), "w") as f:
            f.write(script)
        with open(os.path.join(folder, "zt-prefs.txt"), "w") as f:
            f.write("dsfile 62wide\nscriptfile AVP\ncalcmode 2\n*\n")
        label = f"average P on {n} polymorphs"
        run(binary, folder, label)
        # the activity table's headings name every end-member, apart from its neighbours
        with open(os.path.join(folder, "zt-AVP-o.txt"), encoding="latin-1") as f:
            lines = f.read().split("\n")
        heading = [w for i in range(1, len(lines)) if lines[i].startswith("a  ") for w in lines[i - 1].split()]
        if heading != names:
            failures.append(f"{label}: the activity headings name {heading[:3]}... where {names[:3]}... are asked")
        with open(os.path.join(folder, "zt-AVP-ql.txt"), encoding="latin-1") as f:
            text = f.read()
        try:
            blocks = qlblocks(text)
        except ValueError as e:
            failures.append(f"{label}: -ql: {e}")
            continue
        nreac = n - 1
        r, covh = blocks.get("r", []), blocks.get("covh", [])
        if len(r) != nreac or any(len(row) != n or not all(isnumber(c) for c in row) for row in r):
            failures.append(f"{label}: r is not {nreac} rows of {n} coefficients")
        if len(covh) != nreac or any(len(row) != nreac or not all(isnumber(c) for c in row) for row in covh):
            failures.append(f"{label}: covh is not {nreac} rows of {nreac} values")
        elif any(covh[k][l] != covh[l][k] for k in range(nreac) for l in range(nreac)):
            failures.append(f"{label}: covh is not symmetric")
        for name in ("{name, lna, sdlna}", "{a, b, c, lnK, sdlnK}"):
            rows = blocks.get(name, [])
            want = n if name.startswith("{name") else nreac
            if len(rows) != want or any(len(row) != (3 if want == n else 5) for row in rows):
                failures.append(f"{label}: {name} is not {want} whole rows")


def intersections(binary, cases, work):
    folder = os.path.join(work, "mode3")
    shutil.copytree(os.path.join(cases, "mode3-incomplete-intersections"), folder,
                    ignore=shutil.ignore_patterns("expected"))
    longname = {f"p{c}": f"p{c}Polymorph123" for c in "abcdefghijklmnopqr"}  # 14 characters
    rename = re.compile(r"(?<![A-Za-z0-9])p[a-r](?![A-Za-z0-9])")
    for name in ("zt-ds62poly.txt", "zt-poly.txt", "zt-inc.txt"):
        path = os.path.join(folder, name)
        with open(path) as f:
            text = f.read()
        if name == "zt-inc.txt":
            text = re.sub(r"^with .*$", "with " + " ".join(f"p{c}" for c in "abcdefghijklmno"), text, flags=re.M)
        text = rename.sub(lambda m: longname[m.group(0)], text)
        if name == "zt-ds62poly.txt":  # the name is followed by its blanks in the block's first line
            text = re.sub(r"^(p[a-r]Polymorph123) ", r"\1  ", text, flags=re.M)
        with open(path, "w") as f:
            f.write(text)
    label = "reactions of 15 polymorphs of 14-character names"
    run(binary, folder, label)
    wanted = sorted(longname[f"p{c}"] for c in "abcdefghijklmno")
    found, bad = 0, []
    with open(os.path.join(folder, "zt-inc-o.txt"), encoding="latin-1") as f:
        for line in f:
            m = re.match(r"^(# stable|metastable) intersection \d+ involving (.*?)  or \[(.*)$", line.rstrip("\n"))
            if not m:
                continue
            found += 1
            rest = m.group(3)
            names = m.group(2).split() + rest[:-1].split(",")
            if not rest.endswith("]") or sorted(names) != wanted:
                bad.append(line.rstrip("\n"))
    if found == 0:
        failures.append(f"{label}: no intersection line in zt-inc-o.txt")
    if bad:
        failures.append(f"{label}: {len(bad)} of {found} intersection lines do not close or do not name each "
                        f"end-member once, as {bad[0]!r}")


def main():
    binary, cases = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        averagep(binary, cases, work)
        intersections(binary, cases, work)
    for failure in failures:
        print("--- " + failure)
    if failures:
        print(f"FAILED: {len(failures)} problem(s)")
        return 1
    print("passed: every wide row read back whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
