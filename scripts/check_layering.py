#!/usr/bin/env python3
"""Checks that each built library, plug-in and program links only what the
design's binding lists allow.

Usage: check_layering.py BUILD SOURCE

What a binary links is read from its ELF dynamic section (DT_NEEDED), so the
check sees what the linker really recorded, transitive PUBLIC links included.

Rules:
- A deliverable links only deliverables reachable through its binding list
  (BINDING below: what it links, and what those link in turn).
- A stand-in (a target under platform/) sits below every deliverable that
  links it: any deliverable it links must lie below each of those users.
- Anything else (the host program, helper libraries of one deliverable) is
  not constrained here.
"""

import os
import re
import subprocess
import sys

# The deliverables and what each links, as the design binds them. A
# deliverable not named here links no other deliverable.
BINDING = {
    "AppGround": [],
    "ZqFoundation": [],
    "PlugLoader": ["ZqFoundation"],
    "SoundKit": ["PlugLoader"],
    "WriterHost": ["SoundKit", "PlugLoader"],
    "EffectHost": ["PlugLoader", "ZqFoundation"],
    "pelorinprops": [],
    "AfterJobHost": ["pelorinprops", "WriterHost"],
    "TranscodeCore": ["WriterHost", "EffectHost", "PlugLoader", "ZqFoundation", "AfterJobHost", "AppGround"],
    "Batch": ["TranscodeCore", "SoundKit", "AppGround"],
    "DropScanner": ["Batch", "TranscodeCore", "AppGround"],
    "TuneDeck": ["TranscodeCore", "AppGround"],
    "QueueShell": ["Batch", "TranscodeCore", "TuneDeck", "DropScanner", "AppGround"],
    "Mp3Out": [], "JpegOut": [], "RawAviOut": ["AviMux"], "WavOut": [], "GifOut": [], "AiffOut": [],
    "BmpOut": [], "TgaOut": [],
    "AviMux": [], "VfwClipWriter": [],
    "EdgeTrim": [], "Motion": [], "GaussSoften": [],
    "FlvIn": [], "VyrlIn": [], "MpegIn": ["QTAtomReader"], "WavIn": [], "TiffIn": [], "DShowIn": [],
    "AiffIn": [], "StillsIn": [], "BarsToneIn": [],
    "P2In": [],
    "QT32Link": [],
    "QTAtomReader": [], "QTPipeShim": [],
    "FramewellUI": ["QT32Link"],
    "PixmoorServer": [], "PixmoorProxyIn": [],
    "AsioOverWave": [],
    "qelmetadataDB": [],
    "FaceFinder": [],
    "PixmoorReader": [],
    "svgemit": [],
    "ArtImportLink": [], "LwFxgImporter": [], "ShapeMills": [], "Glowmark": [], "FolderLink": [],
    "FontDeployHook": [], "SketchwellHook": [], "NimboSetupRunner": [],
}

TARGET = re.compile(r"\b(?:qvt_library|qvt_plugin|add_library|add_executable)\(\s*([A-Za-z0-9_]+)")


def closure(name):
    seen, todo = set(), list(BINDING.get(name, []))
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(BINDING.get(n, []))
    return seen


def stand_ins(source):
    names = set()
    for root, dirs, files in os.walk(os.path.join(source, "platform")):
        dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "bench")]
        if "CMakeLists.txt" in files:
            with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
                names.update(TARGET.findall(f.read()))
    return names


def binaries(build):
    """Yields (target name, path) for every library, plug-in and program."""
    for folder in ("lib", "plugins", "bin"):
        top = os.path.join(build, folder)
        for root, dirs, files in os.walk(top):
            for f in files:
                path = os.path.join(root, f)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as b:
                    if b.read(4) != b"\x7fELF":
                        continue
                stem = f.split(".")[0]
                if stem.startswith("lib"):
                    stem = stem[3:]
                yield stem, path


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    names = set()
    for lib in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out):
        stem = lib.split(".")[0]
        names.add(stem[3:] if stem.startswith("lib") else stem)
    return names


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build, source = sys.argv[1], sys.argv[2]
    links = {}
    for name, path in binaries(build):
        links[name] = needed(path)
    project = set(links)
    platform = stand_ins(source) & project
    faults = []
    for name in sorted(project):
        if name in BINDING:
            allowed = closure(name)
            for dep in sorted(links[name] & set(BINDING)):
                if dep not in allowed:
                    faults.append(f"{name} links {dep}, which its binding list does not reach")
    for name in sorted(platform):
        users = [u for u in sorted(project) if u in BINDING and name in links[u]]
        for dep in sorted(links[name] & set(BINDING)):
            for user in users:
                if dep not in closure(user):
                    faults.append(f"stand-in {name} links {dep}, which is not below {user}, a library that links it")
    for f in faults:
        print(f"layering: {f}")
    checked = len(project & set(BINDING)) + len(platform)
    if not checked:
        print(f"layering: no built library found under {build}", file=sys.stderr)
        return 1
    print(f"layering: {checked} deliverables and stand-ins checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
