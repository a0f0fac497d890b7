#!/usr/bin/python3
"""Prints fontTools' reading of a font as 'key value...' lines, for the tests."""
import sys

from fontTools.ttLib import TTFont

f = TTFont(sys.argv[1])
name = f["name"]
print("ps", name.getDebugName(6))
print("family", name.getDebugName(1))
print("style", name.getDebugName(2))
print("full", name.getDebugName(4))
print("upem", f["head"].unitsPerEm)
print("glyphs", f["maxp"].numGlyphs)
print("hhea", f["hhea"].ascent, f["hhea"].descent, f["hhea"].lineGap)
print("underline", f["post"].underlinePosition, f["post"].underlineThickness)
h = f["head"]
print("bbox", h.xMin, h.yMin, h.xMax, h.yMax)
print("fsType", f["OS/2"].fsType)
print("codepages", f["OS/2"].ulCodePageRange1)
if "fvar" in f:
    for a in f["fvar"].axes:
        print("axis", a.axisTag, a.minValue, a.defaultValue, a.maxValue)
tags = []
for t in ("GSUB", "GPOS"):
    if t in f:
        for fr in f[t].table.FeatureList.FeatureRecord:
            if fr.FeatureTag not in tags:
                tags.append(fr.FeatureTag)
print("features", *tags)
order = f.getGlyphOrder()
if "GDEF" in f and f["GDEF"].table.GlyphClassDef:
    cd = f["GDEF"].table.GlyphClassDef.classDefs
    print("classes", *[cd.get(g, 0) for g in order])
alts = 0
if "GSUB" in f:
    for lk in f["GSUB"].table.LookupList.Lookup:
        if lk.LookupType == 3:
            alts += 1
print("alternates", alts)
for cp, g in sorted(f.getBestCmap().items()):
    print("cmap", cp, f.getGlyphID(g))
hm = f["hmtx"].metrics
print("advances", *[hm[g][0] for g in order])
if "vmtx" in f:
    vm = f["vmtx"].metrics
    print("vadvances", *[vm[g][0] for g in order])
if "glyf" in f:
    glyf = f["glyf"]
    for gid, g in enumerate(order):
        coords, ends, flags = glyf[g].getCoordinates(glyf)
        pts = []
        start = 0
        for e in ends:
            for k in range(start, e + 1):
                if flags[k] & 1:
                    pts += [coords[k][0], coords[k][1]]
            pts += ["|"]
            start = e + 1
        print("oncurve", gid, *pts)
