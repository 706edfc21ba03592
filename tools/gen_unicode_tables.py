#!/usr/bin/env python3
"""Generates src/support/unicode_tables.inc from Debian's unicode-data files.

Usage: tools/gen_unicode_tables.py [/usr/share/unicode] > src/support/unicode_tables.inc

The product reads only the committed output; this script runs when the tables
need a newer Unicode version.
"""
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"


def ranges_from_property_file(path, prop):
    cps = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            field, name = [p.strip() for p in line.split(";")[:2]]
            if name != prop:
                continue
            if ".." in field:
                a, b = field.split("..")
                cps.update(range(int(a, 16), int(b, 16) + 1))
            else:
                cps.add(int(field, 16))
    return cps


def general_categories(path):
    """Maps every assigned code point to its general category (ranges expanded)."""
    cats = {}
    pending = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name, cat = fields[1], fields[2]
            if name.endswith(", First>"):
                pending = cp
                continue
            if name.endswith(", Last>") and pending is not None:
                for c in range(pending, cp + 1):
                    cats[c] = cat
                pending = None
                continue
            cats[cp] = cat
    return cats


def to_ranges(cps):
    out = []
    for cp in sorted(cps):
        if out and out[-1][1] + 1 == cp:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def case_mappings(data_field, special_field):
    """Full case mappings: UnicodeData's simple ones (field 12 upper, 13
    lower), with SpecialCasing's unconditional entries in their place (the
    conditional ones depend on context or language and are left out)."""
    mapping = {}
    with open(f"{root}/UnicodeData.txt", encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            if fields[data_field]:
                mapping[int(fields[0], 16)] = [int(fields[data_field], 16)]
    with open(f"{root}/SpecialCasing.txt", encoding="utf-8") as f:
        for line in f:
            fields = [p.strip() for p in line.split("#", 1)[0].split(";")]
            if len(fields) < 4 or (len(fields) > 4 and fields[4]):
                continue
            cp = int(fields[0], 16)
            mapped = [int(x, 16) for x in fields[special_field].split()]
            if mapped == [cp]:
                mapping.pop(cp, None)
            else:
                mapping[cp] = mapped
    return mapping


def emit_case(name, mapping):
    """Single code points as runs (every stride-th code point, one delta);
    longer mappings one by one."""
    single = sorted(cp for cp, m in mapping.items() if len(m) == 1)
    runs = []
    i = 0
    while i < len(single):
        first = single[i]
        delta = mapping[first][0] - first
        best_len, best_stride = 1, 1
        for stride in (1, 2):
            j = i
            while (j + 1 < len(single) and single[j + 1] == single[j] + stride
                   and mapping[single[j + 1]][0] - single[j + 1] == delta):
                j += 1
            if j - i + 1 > best_len:
                best_len, best_stride = j - i + 1, stride
        runs.append((first, single[i + best_len - 1], best_stride, delta))
        i += best_len
    print(f"// {name}Runs: {len(runs)} runs")
    print(f"inline constexpr CaseRun k{name}Runs[] = {{")
    for first, last, stride, delta in runs:
        print(f"    {{0x{first:X}, 0x{last:X}, {stride}, {delta}}},")
    print("};")
    print()
    multi = sorted(cp for cp, m in mapping.items() if len(m) > 1)
    print(f"// {name}Long: {len(multi)} code points")
    print(f"inline constexpr CaseLong k{name}Long[] = {{")
    for cp in multi:
        m = mapping[cp] + [0] * (3 - len(mapping[cp]))
        print(f"    {{0x{cp:X}, {{{', '.join(f'0x{x:X}' for x in m)}}}}},")
    print("};")
    print()


def emit(name, cps, version):
    rs = to_ranges(cps)
    print(f"// {name}: {len(rs)} ranges")
    print(f"inline constexpr CodePointRange k{name}[] = {{")
    for a, b in rs:
        print(f"    {{0x{a:X}, 0x{b:X}}},")
    print("};")
    print()


def main():
    with open(f"{root}/ReadMe.txt", encoding="utf-8") as f:
        m = re.search(r"Version (\d+\.\d+\.\d+)", f.read())
    version = m.group(1) if m else "unknown"
    derived = f"{root}/DerivedCoreProperties.txt"
    cats = general_categories(f"{root}/UnicodeData.txt")
    alphabetic = ranges_from_property_file(derived, "Alphabetic")
    grapheme_extend = ranges_from_property_file(derived, "Grapheme_Extend")
    uppercase = ranges_from_property_file(derived, "Uppercase")
    white_space = ranges_from_property_file(f"{root}/PropList.txt", "White_Space")
    numeric = {cp for cp, c in cats.items() if c in ("Nd", "Nl", "No")}
    # Printable: assigned, and not a control, format, surrogate, private-use
    # or separator character; the plain space is printable.
    unprintable_cats = {"Cc", "Cf", "Cs", "Co", "Zl", "Zp", "Zs"}
    printable = {cp for cp, c in cats.items() if c not in unprintable_cats}
    printable.add(0x20)

    print(f"// Generated by tools/gen_unicode_tables.py from Unicode {version}. Do not edit.")
    print()
    emit("Alphabetic", alphabetic, version)
    emit("Numeric", numeric, version)
    emit("WhiteSpace", white_space, version)
    emit("GraphemeExtend", grapheme_extend, version)
    emit("Printable", printable, version)
    emit("Uppercase", uppercase, version)
    emit_case("Upper", case_mappings(12, 3))
    emit_case("Lower", case_mappings(13, 1))


main()
