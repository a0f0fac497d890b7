#!/usr/bin/env python3
"""Turns data/typewell_tables.txt into the font-engine tables of the glue.

usage: gen_typewell.py DATA OUT_HEADER OUT_SOURCE
"""
import sys


def parse(path):
    blocks = []
    cur = None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] in ("interface", "kind"):
            name = words[1]
            if words[0] == "interface":
                base = name[:-len("Interface")] if name.endswith("Interface") else name
                short = words[2][len("GetTypewell"):-len("Procs")]
                cur = dict(kind=False, name=name, accessor=words[2], short=short,
                           prefix=base, suffix="Proc", subsidiary=[], methods=[])
            else:
                cur = dict(kind=True, name=name, prefix=name, suffix="Proc",
                           subsidiary=[], methods=[])
            blocks.append(cur)
        elif words[0] == "rule":
            cur["prefix"] = words[1]
            cur["suffix"] = "" if words[2] == "-" else words[2]
        elif words[0] == "subsidiary":
            cur["subsidiary"] = words[1:]
        else:
            method = words[0]
            if len(words) > 1:
                proc = words[1]
            elif any(method.startswith(p) for p in cur["subsidiary"]):
                proc = "YW" + method + "Proc"
            else:
                proc = cur["prefix"] + method + cur["suffix"]
            cur["methods"].append((method, proc))
    return blocks


def enum_name(method):
    return "k" + method


def main():
    data, out_h, out_c = sys.argv[1:4]
    blocks = parse(data)
    h = ["// Generated from kuxglue/data/typewell_tables.txt; do not edit.",
         "#pragma once", "", '#include "kuxglue/KuxServices.h"', "", "namespace KUX_NS {", ""]
    c = ["// Generated from kuxglue/data/typewell_tables.txt; do not edit.",
         '#include "kuxglue/KuxTypewellTables.h"', "", "namespace KUX_NS {", ""]
    tables = []
    for b in blocks:
        n = len(b["methods"])
        enum = ", ".join(f"{enum_name(m)} = {i}" for i, (m, _) in enumerate(b["methods"]))
        entries = "\n".join(f'    {{"{m}", "{p}"}},' for m, p in b["methods"])
        if b["kind"]:
            k = b["name"]
            h += [f"struct {k} {{", f"  enum : int32_t {{ {enum} }};",
                  f"  static constexpr int32_t kCount = {n};",
                  "  static int32_t Bind(KuxContainer c, int32_t stopAtMissing, KuxProc* table);",
                  "};", f"extern const KuxProcEntry k{k}Entries[{n + 1}];", ""]
            c += [f"const KuxProcEntry k{k}Entries[{n + 1}] = {{", entries, '    {"", ""}};',
                  f"int32_t {k}::Bind(KuxContainer c, int32_t stop, KuxProc* table) {{",
                  f"  return KuxBindProcTableOptional(k{k}Entries, kCount, c, stop != 0, table);",
                  "}", ""]
        else:
            s = "Typewell" + b["short"]
            h += [f"struct {s} {{", f"  enum : int32_t {{ {enum} }};",
                  f"  static constexpr int32_t kCount = {n};",
                  f'  static constexpr const char* kInterface = "{b["name"]}";', "};",
                  f"extern const KuxProcEntry k{s}Entries[{n + 1}];",
                  f"KuxProc* {b['accessor']}();", f"KuxProc* {s}ProcsTable();",
                  "// Binds every entry, last first; false at the first unknown name.",
                  f"bool Bind{s}Procs(int32_t fatal);",
                  f"uint32_t {s}BoundAt();", ""]
            c += [f"const KuxProcEntry k{s}Entries[{n + 1}] = {{", entries, '    {"", ""}};',
                  f"static constinit KuxProc g{s}Procs[{n}] = {{}};",
                  f"static constinit uint32_t g{s}BoundAt = 0;",
                  f"KuxProc* {b['accessor']}() {{",
                  f"  return static_cast<KuxProc*>(KuxLazyAccess(g{s}Procs, g{s}BoundAt, k{s}Entries, {n},",
                  f'                                           "{b["name"]}", false));', "}",
                  f"KuxProc* {s}ProcsTable() {{ return g{s}Procs; }}",
                  f"bool Bind{s}Procs(int32_t) {{",
                  f'  return KuxBindProcTableByName(k{s}Entries, {n}, "{b["name"]}", g{s}Procs);', "}",
                  f"uint32_t {s}BoundAt() {{ return g{s}BoundAt; }}", ""]
            tables.append((b["name"], s, b["accessor"], n))
    h += ["struct KuxTypewellTableInfo {", "  const char* iface;", "  const KuxProcEntry* entries;",
          "  int32_t count;", "  KuxProc* (*accessor)();", "  KuxProc* (*table)();", "};",
          f"extern const KuxTypewellTableInfo kTypewellTables[{len(tables)}];", "",
          "}  // namespace KUX_NS", ""]
    c += [f"const KuxTypewellTableInfo kTypewellTables[{len(tables)}] = {{"]
    c += [f'    {{"{i}", k{s}Entries, {n}, &{a}, &{s}ProcsTable}},' for i, s, a, n in tables]
    c += ["};", "", "}  // namespace KUX_NS", ""]
    open(out_h, "w", encoding="utf-8").write("\n".join(h))
    open(out_c, "w", encoding="utf-8").write("\n".join(c))


if __name__ == "__main__":
    main()
