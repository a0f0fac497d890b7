#!/usr/bin/env python3
"""scripts/tsan-pick against a small made-up build (its CMake file API reply
written here) and a table of changes, then against the real build's own
link closure.
    python3 tsan_pick_test.py SOURCE [BUILD]"""
import importlib.machinery
import importlib.util
import json
import os
import sys
import tempfile

source = sys.argv[1]
loader = importlib.machinery.SourceFileLoader("tsan_pick", os.path.join(source, "scripts", "tsan-pick"))
spec = importlib.util.spec_from_loader("tsan_pick", loader)
tsan_pick = importlib.util.module_from_spec(spec)
loader.exec_module(tsan_pick)

failures = []

# The made-up tree: core (a library, its tests in core/tests, a tool in
# core/tool), app (a library on core, and its tests, which load the plug-in
# plug and include the shared support/ headers), and one probe.
#   name: (folder, sources, include folders, dependencies)
TARGETS = {
    "core": ("core", ["core/src/core.cpp"], ["core/include"], []),
    "core_tests": ("core/tests", ["core/tests/core_test.cpp"], ["core/include"], ["core"]),
    "tool": ("core/tool", ["core/tool/main.cpp"], [], []),
    "app": ("app", ["app/src/app.cpp"], ["app/include", "core/include"], ["core"]),
    "plug": ("plug", ["plug/src/plug.cpp"], [], []),
    "app_tests": ("app", ["app/tests/app_test.cpp"], ["app/include", "core/include", "support", "BUILD/gen"],
                  ["app", "plug"]),
    "tsan_race_probe": ("tests/sanitizers", ["tests/sanitizers/RaceProbe.cpp"], [], []),
}
PROGRAMS = ["tsan_race_probe", "core_tests", "app_tests"]
CASES = [
    # changed files, programs picked
    (["core/src/core.cpp"], ["tsan_race_probe", "core_tests", "app_tests"]),  # linked from another folder
    (["core/include/core.h"], ["tsan_race_probe", "core_tests", "app_tests"]),  # a public header
    (["core/CMakeLists.txt"], ["tsan_race_probe", "core_tests", "app_tests"]),
    (["core/tests/core_test.cpp"], ["tsan_race_probe", "core_tests"]),
    (["core/tool/main.cpp"], ["tsan_race_probe", "core_tests"]),  # under the tests' library folder
    (["app/src/app.cpp"], ["tsan_race_probe", "app_tests"]),
    (["app/include/app.h", "app/README.md"], ["tsan_race_probe", "app_tests"]),
    (["support/Wait.h"], ["tsan_race_probe", "app_tests"]),  # a folder without targets, included
    (["support/notes.txt"], ["tsan_race_probe"]),  # not a header: nothing includes it
    (["plug/src/plug.cpp"], ["tsan_race_probe", "app_tests"]),  # a build dependency
    (["README.md", "docs/x.md"], ["tsan_race_probe"]),  # the probes always run
    (["BUILD/gen/made.h"], ["tsan_race_probe"]),  # the build's own files are no change
    (["cmake/tsan.supp"], PROGRAMS),  # the set-up runs all
    (["scripts/tsan-tests.txt"], PROGRAMS),
    (["tests/sanitizers/RaceProbe.cpp"], PROGRAMS),
]


def write_reply(root):
    src = os.path.join(root, "src")
    build = os.path.join(src, "BUILD")
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    os.makedirs(reply)
    folders = sorted({t[0] for t in TARGETS.values()} | {"."})
    entries = []
    for name, (folder, sources, includes, deps) in TARGETS.items():
        target = {
            "name": name,
            "id": name + "::@1",
            "sources": [{"path": s} for s in sources],
            "compileGroups": [{"includes": [{"path": os.path.join(src, i)} for i in includes]}],
            "dependencies": [{"id": d + "::@1"} for d in deps],
        }
        with open(os.path.join(reply, f"target-{name}.json"), "w") as f:
            json.dump(target, f)
        entries.append({"name": name, "id": target["id"], "directoryIndex": folders.index(folder),
                        "jsonFile": f"target-{name}.json"})
    model = {"paths": {"source": src, "build": build},
             "configurations": [{"directories": [{"source": d} for d in folders], "targets": entries}]}
    with open(os.path.join(reply, "codemodel-v2-1.json"), "w") as f:
        json.dump(model, f)
    with open(os.path.join(reply, "index-1.json"), "w") as f:
        json.dump({"reply": {"codemodel-v2": {"jsonFile": "codemodel-v2-1.json"}}}, f)
    return build


with tempfile.TemporaryDirectory() as work:
    model = tsan_pick.Model(write_reply(work))
    for files, wanted in CASES:
        got = tsan_pick.pick(PROGRAMS, set(files), model)
        if got != wanted:
            failures.append(f"{files}: picked {got}, wanted {wanted}")
    try:
        tsan_pick.pick(["absent_tests"], {"README.md"}, model)
        failures.append("a listed program that is no target was accepted")
    except SystemExit as e:
        if "absent_tests" not in str(e.code):
            failures.append(f"the error does not name the program: {e.code}")

# The real build: a change to the engine's sources reaches the queue's tests
# (they link it from another folder), not the face finder's threading layer.
reply = os.path.join(sys.argv[2], ".cmake", "api", "v1", "reply") if len(sys.argv) > 2 else ""
if reply and not os.path.isdir(reply):
    print(f"the build's rows are not run: {sys.argv[2]} has no file API reply yet (configure it once more)")
elif reply:
    real = tsan_pick.Model(sys.argv[2])
    rows = [
        ("engine/transcodecore/src/Encoder.cpp", {"TranscodeCore_tests", "Batch_tests", "QueueShell_tests"},
         {"facefinder_basic_tests"}),
        ("facefinder/basic/sources/basic_thread.cpp", {"facefinder_basic_tests", "FaceFinder_tests"},
         {"Batch_tests"}),
        ("facefinder/src/Exports.cpp", {"FaceFinder_tests"}, {"facefinder_basic_tests", "qelcore_tests"}),
    ]
    for changed, picked, left in rows:
        programs = sorted(p for p in picked | left if p in real.folder)
        got = set(tsan_pick.pick(programs, {changed}, real))
        if not picked <= got or got & left:
            failures.append(f"{changed} in the build: picked {sorted(got)}, wanted {sorted(picked)} and not "
                            f"{sorted(left)}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
