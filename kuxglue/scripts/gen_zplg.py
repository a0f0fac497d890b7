#!/usr/bin/env python3
"""Turns data/zplg_tables.txt into the graphics-manager tables of the glue and
the registrations of the graphics-manager stand-in.

usage: gen_zplg.py DATA OUT_HEADER OUT_SOURCE OUT_STANDIN
"""
import sys

MESSAGES = {
    "GetZplgFlatteningPortManagerProcsOrThrow": "couldn't load flattening port manager interface",
    "GetZplgFlatSettingsProcsOrThrow": "couldn't load flattening settings manager interface",
    "RequireZplgNewHalftoneListProcs": "couldn't construct CZplgNewHalftoneList",
    "RequireGPLineUtilsProcs": "Couldn't initialize CGPLineUtils interface",
    "RequireNewGPLineSegmentProcs": "couldn't construct NewGPLineSegment",
}


# Creation methods whose wrappers are written by hand (flag packing, several
# forms, implementation objects); the interface's other methods get the
# generic factory wrapper. These interfaces keep a hand-written struct.
HAND_FACTORIES = {
    "ZplgNewColorSpaceInterface": {"NewBaseColorSpace", "NewCalColorSpace", "NewUcrBgColorSpace"},
    "ZplgNewPathInterface": {"NewPath", "NewTextPath"},
    "ZplgNewGraphicGroupInterface": {"NewGroup"},
    "ZplgNewVirtualImageInterface": {"NewVirtualImageProducer", "NewVirtualImageIterator"},
    "ZplgNewEPSClientInterface": {"NewEPSClient"},
    "ZplgNewPrintPSResInfoInterface": {"NewPrintPSResInfoClient"},
    "ZplgNewGStateToGraphixPortInterface": set(),
    "ZplgNewOPIInterface": set(),
}
# Factories that answer the container and report their error last.
ERROR_OUT_FACTORIES = {"ZplgNewRasterPortInterface"}


def proc_name(rule, prefix, iface, method, version):
    v = version or ""
    if rule == "P":
        return prefix + method + "Proc" + v
    if rule == "S":
        return prefix + method + v
    if rule == "N":
        return ("Zplg" if iface.startswith("Zplg") else "") + method + "Proc" + v
    if rule == "I":
        return prefix + "Proc" + v
    raise SystemExit(f"{iface}: {method} needs its procedure name (rule none)")


def parse(path):
    blocks, cur = [], None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        w = line.split()
        if w[0] == "interface":
            stem = w[1][: -len("Interface")]
            cur = dict(kind=False, name=w[1], stem=stem, count=int(w[2]), rule=w[3],
                       form=w[4] if len(w) > 4 else "", prefix=stem, methods=[])
            blocks.append(cur)
        elif w[0] == "kind":
            cur = dict(kind=True, name=w[1], count=int(w[2]), rule=w[3], prefix=w[4],
                       terms=[t for t in w[5:] if t != "-"], methods=[])
            blocks.append(cur)
        else:
            method, version, proc = w[0], None, None
            rest = w[1:]
            if rest and rest[0].startswith("V"):
                version, rest = rest[0], rest[1:]
            if rest:
                assert rest[0] == "=" and len(rest) == 2, line
                proc = rest[1]
            if proc is None:
                proc = proc_name(cur["rule"], cur["prefix"], cur.get("name", ""), method, version)
            cur["methods"].append((method, proc))
    for b in blocks:
        if len(b["methods"]) != b["count"]:
            raise SystemExit(f"{b['name']}: {len(b['methods'])} entries, {b['count']} announced")
    return blocks


def wrapper_lists(ifaces):
    """X-macro lists of the wrappers that follow a form, for the glue's headers."""
    out = ["// Wrapper lists: X(stem, method) per creation method with the generic",
           "// factory form, the error-out form of the raster-port factories, and",
           "// X(method) per segment-making member of the GPLine utilities.", ""]
    by_name = {b["name"]: b for b in ifaces}
    for name, hand in HAND_FACTORIES.items():
        missing = hand - {m for m, _ in by_name[name]["methods"]}
        if missing:
            raise SystemExit(f"{name}: no method {sorted(missing)}")
    plain = []
    for b in ifaces:
        if b["form"] != "check" or not b["name"].startswith("ZplgNew"):
            continue
        stem = b["stem"]
        hand = HAND_FACTORIES.get(b["name"], set())
        ms = [m for m, _ in b["methods"] if m not in hand]
        macro = "ERROR_OUT_FACTORIES" if b["name"] in ERROR_OUT_FACTORIES else "FACTORIES"
        out.append(f"#define KUX_ZPLG_{macro}_{stem}(X)" + "".join(f" X({stem}, {m})" for m in ms))
        if b["name"] not in HAND_FACTORIES and b["name"] not in ERROR_OUT_FACTORIES:
            plain.append(stem)
    out += ["", "#define KUX_ZPLG_PLAIN_FACTORY_INTERFACES(X)" + "".join(f" X({s})" for s in plain)]
    utils = next(b for b in ifaces if b["name"] == "GPLineUtilsInterface")
    out += ["#define KUX_GPLINE_SEGMENT_MAKERS(X)" +
            "".join(f" X({m})" for m, _ in utils["methods"] if m.startswith("Create")), ""]
    return out


def main():
    data, out_h, out_c, out_s = sys.argv[1:5]
    blocks = parse(data)
    ifaces = [b for b in blocks if not b["kind"]]
    kinds = [b for b in blocks if b["kind"]]
    gen = "// Generated from kuxglue/data/zplg_tables.txt; do not edit."
    h = [gen, "#pragma once", "", '#include "kuxglue/KuxServices.h"', "", "namespace KUX_NS {", "",
         "// Throws TsqException with the text (does nothing in the build without exceptions).",
         "KUX_RAISES void ThrowTsqException(const char* text);", ""]
    c = [gen, '#include "kuxglue/KuxZplgTables.h"', '#include "kuxglue/KuxError.h"', "",
         "namespace KUX_NS {", ""]
    for b in ifaces:
        stem, n = b["stem"], b["count"]
        s = stem + "Table"
        enum = ", ".join(f"k{m} = {i}" for i, (m, _) in enumerate(b["methods"]))
        acc = f"Get{stem}Procs"
        h += [f"struct {s} {{", f"  enum : int32_t {{ {enum} }};", f"  static constexpr int32_t kCount = {n};",
              f'  static constexpr const char* kInterface = "{b["name"]}";', "};",
              f"extern const KuxProcEntry k{s}Entries[{n + 1}];",
              f"int32_t Bind{stem}Procs(KuxProc* table);", f"KuxProc* {acc}();"]
        c += [f"const KuxProcEntry k{s}Entries[{n + 1}] = {{"]
        c += [f'    {{"{m}", "{p}"}},' for m, p in b["methods"]]
        c += ['    {"", ""}};', f"static constinit KuxProc g{s}[{n}] = {{}};",
              f"static constinit uint32_t g{s}BoundAt = 0;",
              f"int32_t Bind{stem}Procs(KuxProc* table) {{",
              f'  return KuxBindProcTable(k{s}Entries, {n}, "{b["name"]}", table) ? 1 : 0;', "}",
              f"KuxProc* {acc}() {{",
              f"  return static_cast<KuxProc*>(KuxLazyAccess(g{s}, g{s}BoundAt, k{s}Entries, {n},",
              f'                                           "{b["name"]}", false));', "}",
              f"static KuxProc* {s}Address() {{ return g{s}; }}"]
        form = b["form"]
        if form == "check":
            h += [f"extern KuxProc* g{stem}Procs;", f"bool Check{stem}Procs();"]
            c += [f"constinit KuxProc* g{stem}Procs = nullptr;",
                  f"bool Check{stem}Procs() {{", f"  g{stem}Procs = {acc}();",
                  f"  return g{stem}Procs != nullptr;", "}"]
        elif form == "throw":
            h += [f"KuxProc* {acc}OrThrow();"]
            c += [f"KuxProc* {acc}OrThrow() {{", f"  KuxProc* t = {acc}();",
                  f'  if (!t) ThrowTsqException("{MESSAGES[acc + "OrThrow"]}");', "  return t;", "}"]
        elif form == "require":
            r = f"Require{stem}Procs"
            h += [f"extern KuxProc* g{stem}Procs;", f"bool {r}();"]
            c += [f"constinit KuxProc* g{stem}Procs = nullptr;", f"bool {r}() {{",
                  f"  if (g{stem}Procs) return true;", f"  g{stem}Procs = {acc}();",
                  f"  if (g{stem}Procs) return true;", f'  ThrowTsqException("{MESSAGES[r]}");',
                  "  return false;", "}"]
        elif form == "second":
            h += [f"KuxProc* {acc}Forward();"]
            c += [f"KuxProc* {acc}Forward() {{ return {acc}(); }}"]
        h.append("")
        c.append("")
    h += wrapper_lists(ifaces)
    h += ["// The per-container tables: entries, binder (stop at a missing method),",
          "// the pass-through entry point and the all-optional one.", ""]
    for b in kinds:
        s, n = b["name"] + "VTab", b["count"]
        enum = ", ".join(f"k{m} = {i}" for i, (m, _) in enumerate(b["methods"]))
        h += [f"struct {s} {{", f"  enum : int32_t {{ {enum} }};", f"  static constexpr int32_t kCount = {n};",
              f'  static constexpr const char* kPrefix = "{b["prefix"]}";',
              "  static int32_t Bind(KuxContainer c, int32_t stopAtMissing, KuxProc* table);"]
        if b["terms"]:
            h += ["  static int32_t BindPass(KuxContainer c, int32_t stopAtMissing, KuxProc* table);",
                  "  static int32_t BindOptional(KuxContainer c, KuxProc* table);"]
        h += ["};", f"extern const KuxProcEntry k{s}Entries[{n + 1}];", ""]
        c += [f"const KuxProcEntry k{s}Entries[{n + 1}] = {{"]
        c += [f'    {{"{m}", "{p}"}},' for m, p in b["methods"]]
        c += ['    {"", ""}};', f"int32_t {s}::Bind(KuxContainer c, int32_t stop, KuxProc* table) {{",
              f"  return KuxBindProcTableOptional(k{s}Entries, kCount, c, stop != 0, table) ? 1 : 0;", "}"]
        if b["terms"]:
            c += [f"int32_t {s}::BindPass(KuxContainer c, int32_t stop, KuxProc* table) {{ return Bind(c, stop, table); }}",
                  f"int32_t {s}::BindOptional(KuxContainer c, KuxProc* table) {{ return Bind(c, 0, table); }}"]
        c.append("")
    h += ["struct KuxZplgTableInfo {", "  const char* iface;", "  const KuxProcEntry* entries;", "  int32_t count;",
          "  KuxProc* (*accessor)();", "  KuxProc* (*table)();", "};",
          f"extern const KuxZplgTableInfo kZplgTables[{len(ifaces)}];", "",
          "struct KuxZplgKindInfo {", "  const char* prefix;", "  const KuxProcEntry* entries;", "  int32_t count;",
          "  KuxBinder binder;", "};", f"extern const KuxZplgKindInfo kZplgKinds[{len(kinds)}];", "",
          "}  // namespace KUX_NS", ""]
    c += [f"const KuxZplgTableInfo kZplgTables[{len(ifaces)}] = {{"]
    c += [f'    {{"{b["name"]}", k{b["stem"]}TableEntries, {b["count"]}, &Get{b["stem"]}Procs, &{b["stem"]}TableAddress}},'
          for b in ifaces]
    c += ["};", f"const KuxZplgKindInfo kZplgKinds[{len(kinds)}] = {{"]
    c += [f'    {{"{b["prefix"]}", k{b["name"]}VTabEntries, {b["count"]}, &{b["name"]}VTab::Bind}},' for b in kinds]
    c += ["};", "", "}  // namespace KUX_NS", ""]

    # The stand-in: one procedure per interface entry answering "not supported".
    st = [gen, "// Included by platform/Zplg: every interface entry with a default procedure", "// answering \"not supported: \" and the method name.", "",
          "namespace {", ""]
    rows = []
    k = 0
    for b in ifaces:
        for m, p in b["methods"]:
            st.append(f'void* ZplgDefault{k}() {{ return ZplgNotSupported("{m}"); }}')
            rows.append(f'    {{"{b["name"]}", "{m}", "{p}", reinterpret_cast<void*>(&ZplgDefault{k})}},')
            k += 1
    st += ["", "struct ZplgDefaultEntry {", "  const char* iface;", "  const char* method;", "  const char* proc;",
           "  void* procedure;", "};", f"const ZplgDefaultEntry kZplgDefaults[{k}] = {{"] + rows + ["};", ""]
    krows = []
    for b in kinds:
        krows += [f'    {{"{b["name"]}", "{m}", "{p}"}},' for m, p in b["methods"]]
    port = next(b for b in kinds if b["name"] == "Port")
    for i, (m, p) in enumerate(port["methods"]):
        st.append(f"void* ZplgPortMethod{i}(void* self, void* a, void* b, void* c, void* d, void* e, void* f) "
                  f"{{ return ZplgPortCall(self, {i}, a, b, c, d, e, f); }}")
    st += [f"void* const kZplgPortProcs[{port['count']}] = {{"]
    st += [f"    reinterpret_cast<void*>(&ZplgPortMethod{i})," for i in range(port["count"])]
    st += ["};", ""]
    st += ["struct ZplgKindEntry {", "  const char* kind;", "  const char* method;", "  const char* proc;", "};",
           f"const ZplgKindEntry kZplgKindEntries[{len(krows)}] = {{"] + krows + ["};", "", "}  // namespace", ""]
    open(out_h, "w", encoding="utf-8").write("\n".join(h))
    open(out_c, "w", encoding="utf-8").write("\n".join(c))
    open(out_s, "w", encoding="utf-8").write("\n".join(st))


if __name__ == "__main__":
    main()
