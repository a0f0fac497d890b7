#!/usr/bin/env python3
"""Checks the tree of a preset file ("epr PATH") or of the system preset
cache ("cache PATH [FOLDER...]": the folders requested in the run).
Exit status 0 when the file is sound; the reason on stderr otherwise."""
import os
import re
import sys
import xml.etree.ElementTree as ET

TIME = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?$")
SPECIAL = {"not-a-date-time", "+infinity", "-infinity"}


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


def entries(node):
    return [c for c in node if c.tag in ("Value", "Object", "Node", "Data", "List")]


def value(node, key):
    for c in node:
        if c.tag == "Value" and c.get("key") == key:
            return c
    return None


def utf16_key(text):
    return text.encode("utf-16-be")


def check_epr(path):
    root = ET.parse(path).getroot()
    if root.tag != "PropertyTree":
        fail("root is " + root.tag)
    got = [(c.tag, c.get("key")) for c in entries(root)]
    keys = [k for _, k in got]
    expected = ["PresetName", "PresetComments", "PresetUserComments", "ExporterName", "ExporterClassID",
                "ExporterFileType"]
    optional = ["ExportParamContainer", "FilterParamContainer", "PostProcParamContainer"]
    tail = ["PresetID", "DoAudio", "DoVideo", "DoEmulation", "StandardFilters"]
    if keys[:6] != expected:
        fail("head keys " + str(keys[:6]))
    middle = keys[6:len(keys) - len(tail)]
    if [k for k in optional if k in middle] != middle:
        fail("container keys " + str(middle))
    if keys[len(keys) - len(tail):] != tail:
        fail("tail keys " + str(keys))
    types = {"PresetName": "11", "PresetComments": "11", "PresetUserComments": "11", "ExporterName": "11",
             "ExporterClassID": "6", "ExporterFileType": "6", "PresetID": "13", "DoAudio": "12",
             "DoVideo": "12", "DoEmulation": "12"}
    for key, code in types.items():
        v = value(root, key)
        if v is None or v.get("type") != code:
            fail("type of " + key)
    for tag, key in got:
        if key in optional and tag != "Object":
            fail(key + " is not an object")
    filters = [c for c in root if c.tag == "Node" and c.get("key") == "StandardFilters"][0]
    fkeys = [c.get("key") for c in entries(filters)]
    if fkeys != ["CropState", "CropRect", "CropType", "DeinterlaceState"]:
        fail("filter keys " + str(fkeys))
    rect = value(filters, "CropRect")
    if rect.get("type") != "11" or not re.fullmatch(r"-?\d+:-?\d+:-?\d+:-?\d+", rect.text or ""):
        fail("CropRect " + str(rect.text))
    if value(filters, "CropType").get("type") != "5":
        fail("CropType type")
    for word in ("FilePath", "WriteFilter", "WritePostProc", "Version"):
        if word in keys:
            fail("unexpected key " + word)


def epr_facts(path):
    root = ET.parse(path).getroot()
    return (value(root, "PresetID").text, value(root, "ExporterClassID").text,
            value(root, "ExporterFileType").text)


def check_cache(path, requested):
    root = ET.parse(path).getroot()
    folders = [c for c in root if c.tag == "Node"]
    names = []
    for i, folder in enumerate(folders):
        if folder.get("key") != "Key" or folder.get("index") != str(i):
            fail("folder node %d" % i)
        dvalue = value(folder, "DirectoryPath")
        if dvalue is None or dvalue.get("type") != "11":
            fail("DirectoryPath of folder %d" % i)
        name = dvalue.text or ""
        names.append(name)
        presets = [c for c in folder if c.tag == "Node"]
        paths = []
        for j, entry in enumerate(presets):
            if entry.get("key") != "Key" or entry.get("index") != str(j):
                fail("preset node %d of %s" % (j, name))
            keys = [c.get("key") for c in entries(entry)]
            if keys != ["PresetName", "PresetID", "PresetClassID", "PresetFileType", "PresetPath",
                        "PresetModifiedTime"]:
                fail("preset keys " + str(keys))
            codes = [value(entry, k).get("type") for k in keys]
            if codes != ["11", "13", "6", "6", "11", "11"]:
                fail("preset types " + str(codes))
            stamp = value(entry, "PresetModifiedTime").text or ""
            if not (TIME.match(stamp) or stamp in SPECIAL):
                fail("time " + stamp)
            p = value(entry, "PresetPath").text or ""
            paths.append(p)
            if name in requested:
                if os.path.dirname(p) != name.rstrip("/"):
                    fail(p + " is not in " + name)
                facts = epr_facts(p)
                own = (value(entry, "PresetID").text, value(entry, "PresetClassID").text,
                       value(entry, "PresetFileType").text)
                if facts != own:
                    fail("entry of %s differs from its file: %s %s" % (p, own, facts))
        if [utf16_key(p) for p in paths] != sorted(utf16_key(p) for p in paths) or len(set(paths)) != len(paths):
            fail("paths of %s not ordered or not unique" % name)
    keys = [utf16_key(n) for n in names]
    if keys != sorted(keys) or len(set(names)) != len(names):
        fail("folders not ordered by UTF-16 code unit or not unique: " + str(names))


def main():
    if len(sys.argv) < 3:
        fail("usage: check_preset_files.py epr|cache PATH [FOLDER...]")
    if sys.argv[1] == "epr":
        check_epr(sys.argv[2])
    else:
        check_cache(sys.argv[2], set(sys.argv[3:]))


main()
