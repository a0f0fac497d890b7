#!/usr/bin/env python3
"""Writes the library's interface tables from data/interfaces.txt.

Outputs (arguments: data file, output folder):
  svgemit/SVGEmitProcs.h   C: interface names, (method, procedure) pairs,
                           the procedure types and one table struct per
                           interface; the procedures' own prototypes when
                           SVGEMIT_DECLARE_PROCS is defined.
  svgemit/SVGEmitClient.h  C++ over the broker glue: the binders and the
                           cached accessors of all six interfaces.
  SVGEmitRegister.cpp      the registration tables, in registration order.
"""
import os
import sys

C_TYPES = {
    "int": "int32_t", "flag": "SVGFlag", "float": "float",
    "text": "const char*", "chars": "const char*", "units": "const uint16_t*",
    "atom": "SVGStringAtom", "out_atom": "SVGStringAtom*", "inout_atom": "SVGStringAtom*",
    "out_int": "int32_t*", "out_float": "float*", "int_ptr": "const int32_t*",
    "keys": "const int32_t*", "texts": "const char* const*", "floats": "const float*",
    "bytes": "const uint8_t*", "atoms_out": "SVGStringAtom**",
    "container": "SVGContainerRef", "out_container": "SVGContainerRef*", "sink": "SVGDataSinkRef",
    "array_obj": "void*", "out_array_obj": "void**",
    "doc": "SVGDocumentRecord*", "attrs": "SVGElementAttributesRecord*", "options": "SVGOptionsRecord*",
    "pathstyle": "SVGPathStyleRecord*", "pathstyle_out": "SVGPathStyleRecord**",
    "textstyle": "SVGTextStyleRecord*", "textstyle_out": "SVGTextStyleRecord**",
    "paint": "SVGPaintRecord*", "color": "SVGSolidColorRecord*", "filter": "SVGFilterPrimitiveRecord*",
    "jsfunc": "SVGScriptFunctionRecord*", "anim": "SVGAnimationListRecord*", "region": "SVGRegionRec*",
    "array": "SVGArrayRecord*", "pairs": "SVGAttributeListRecord*", "matrix": "SVGMatrixRec*",
    "rect": "SVGRectRec*", "points": "SVGPointRec*",
}


def parse(path):
    interfaces = []
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] == "interface":
            interfaces.append({"name": words[1], "prefix": None if words[2] == "-" else words[2],
                               "self": "self" in words[3:], "procs": []})
            continue
        iface = interfaces[-1]
        method, proc = words[0], words[1]
        if proc == "=":
            proc = iface["prefix"] + method + "Proc"
        colon = words.index(":")
        kinds = words[colon + 1:]
        for k in kinds:
            if k not in C_TYPES:
                sys.exit("unknown kind %s in %s" % (k, method))
        if iface["self"]:
            kinds = ["container"] + kinds
        iface["procs"].append({"method": method, "proc": proc, "kinds": kinds})
    return interfaces


def stem(iface):
    return iface["name"][: -len("Interface")]


def params(kinds):
    if not kinds:
        return "void"
    return ", ".join(C_TYPES[k] for k in kinds)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
    if old != text:
        open(path, "w", encoding="utf-8").write(text)


def procs_header(interfaces):
    out = ["/* Generated from interfaces.txt: do not edit. */",
           "#ifndef SVGEMIT_SVGEMITPROCS_H", "#define SVGEMIT_SVGEMITPROCS_H", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for iface in interfaces:
        s = stem(iface)
        out.append("/* %s: %d procedures. */" % (iface["name"], len(iface["procs"])))
        out.append('#define SVGEMIT_%s_NAME "%s"' % (s.upper(), iface["name"]))
        out.append("#define SVGEMIT_%s_COUNT %d" % (s.upper(), len(iface["procs"])))
        out.append("/* X(method, procedure) for every pair, in registration order. */")
        out.append("#define SVGEMIT_%s_PAIRS(X) \\" % s.upper())
        for p in iface["procs"]:
            out.append('  X("%s", "%s") \\' % (p["method"], p["proc"]))
        out.append("")
        for p in iface["procs"]:
            out.append("typedef SVGErrorRef (*%sPtr)(%s);" % (p["proc"], params(p["kinds"])))
        out.append("")
        out.append("typedef struct %sProcs {" % s)
        for p in iface["procs"]:
            out.append("  %sPtr %s;" % (p["proc"], p["method"]))
        out.append("} %sProcs;" % s)
        out.append("")
    out.append("#ifdef SVGEMIT_DECLARE_PROCS")
    for iface in interfaces:
        for p in iface["procs"]:
            out.append("SVGErrorRef %s(%s);" % (p["proc"], params(p["kinds"])))
    out.append("#endif")
    out += ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif", ""]
    return "\n".join(out)


def client_header(interfaces):
    out = ["// Generated from interfaces.txt: do not edit.",
           "// Client binding of the library's interfaces over the broker glue: the",
           "// constructor interfaces in cached tables re-bound when the broker's",
           "// unregister counter moves; the others per container through a binder",
           "// for the glue's method-table lists.",
           "#pragma once", "", '#include "svgemit/SVGEmit.h"', "", "#include <kuxglue/KuxServices.h>", "", "#include <exception>", "",
           "namespace svgemit_client {", ""]
    for iface in interfaces:
        s = stem(iface)
        n = len(iface["procs"])
        out.append("inline const KUX_NS::KuxProcEntry k%sEntries[] = {" % s)
        for p in iface["procs"]:
            out.append('    {"%s", "%s"},' % (p["method"], p["proc"]))
        out.append('    {"", ""}};')
        out.append("static_assert(sizeof(%sProcs) == %d * sizeof(KUX_NS::KuxProc));" % (s, n))
        if iface["self"]:
            out.append("// Binder of one container's table (the glue's binder form).")
            out.append("inline int32_t Bind%sProcs(KUX_NS::KuxContainer container, int32_t stopAtMissing,"
                       " KUX_NS::KuxProc* table) {" % s)
            out.append("  return KUX_NS::KuxBindProcTableOptional(k%sEntries, %d, container, stopAtMissing != 0,"
                       " table) ? 1 : 0;" % (s, n))
            out.append("}")
        else:
            out.append("inline bool Bind%sProcs(%sProcs* table) {" % (s, s))
            out.append('  return KUX_NS::KuxBindProcTable(k%sEntries, %d, "%s", table);' % (s, n, iface["name"]))
            out.append("}")
            out.append("// The cached table, or null when the interface cannot be bound (a")
            out.append("// missing procedure is not thrown here).")
            out.append("inline %sProcs* Get%sProcs() {" % (s, s))
            out.append("  static %sProcs table;" % s)
            out.append("  static uint32_t boundAt = 0;")
            out.append("  try {")
            out.append("    return static_cast<%sProcs*>(KUX_NS::KuxLazyAccess(&table, boundAt, k%sEntries, %d,"
                       ' "%s", false));' % (s, s, n, iface["name"]))
            out.append("  } catch (const std::exception&) {")
            out.append("    return nullptr;")
            out.append("  }")
            out.append("}")
        out.append("")
    out.append("}  // namespace svgemit_client")
    out.append("")
    return "\n".join(out)


def register_source(interfaces):
    out = ["// Generated from interfaces.txt: do not edit.",
           '#include "SVGEmitRegister.h"', "", "namespace svgemit {", ""]
    for iface in interfaces:
        s = stem(iface)
        out.append("static const KUX_NS::KuxRegisterEntry k%sRegister[] = {" % s)
        for p in iface["procs"]:
            out.append('    {"%s", "%s", reinterpret_cast<KUX_NS::KuxProc>(&%s)},' % (p["method"], p["proc"], p["proc"]))
        out.append("};")
    out.append("")
    out.append("const SVGEmitTable kSVGEmitTables[kSVGEmitTableCount] = {")
    for iface in interfaces:
        s = stem(iface)
        out.append('    {"%s", k%sRegister, %d},' % (iface["name"], s, len(iface["procs"])))
    out.append("};")
    out.append("")
    out.append("}  // namespace svgemit")
    out.append("")
    return "\n".join(out)


def main():
    data, outdir = sys.argv[1], sys.argv[2]
    interfaces = parse(data)
    write(os.path.join(outdir, "svgemit", "SVGEmitProcs.h"), procs_header(interfaces))
    write(os.path.join(outdir, "svgemit", "SVGEmitClient.h"), client_header(interfaces))
    write(os.path.join(outdir, "SVGEmitRegister.cpp"), register_source(interfaces))


if __name__ == "__main__":
    main()
