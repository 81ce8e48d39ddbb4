#!/usr/bin/env python3
"""Checks the native test manifest of a Windows build against CTest.

The manifest (bin/native-tests.json, written by cmake/testing.cmake) is what a
Windows machine runs without CTest (run-native-tests.ps1). Every test that
CTest runs through the cross-compiling emulator (a Windows program of the
build) must be in it with the same program, arguments, time-out, locks and
serial flag, and nothing else may be: the two can never drift apart. Tests
that run on the build machine itself (a CMake script, say) are named, not run
natively.
    usage: check_native_manifest.py MANIFEST CTEST_JSON EMULATOR
(CTEST_JSON: the output of `ctest --show-only=json-v1`)
"""
import json
import os
import sys


def ctest_entry(test, bin_folder):
    """The manifest entry a CTest test must have, from its command and properties."""
    properties = {item["name"]: item["value"] for item in test.get("properties", [])}
    program = test["command"][1]
    return {
        "name": test["name"],
        "program": os.path.relpath(program, bin_folder).replace(os.sep, "/"),
        "arguments": test["command"][2:],
        "timeout": properties.get("TIMEOUT", 0),
        "resource_lock": properties.get("RESOURCE_LOCK", []),
        "run_serial": bool(properties.get("RUN_SERIAL", False)),
    }


def differences(manifest_tests, ctest_tests, emulator, bin_folder):
    """Lines that say where the manifest and CTest disagree."""
    wanted = {}
    problems = []
    for test in ctest_tests:
        if test["command"] and test["command"][0] == emulator:
            wanted[test["name"]] = ctest_entry(test, bin_folder)
        else:
            print(f"build machine only: {test['name']} ({os.path.basename(test['command'][0])})")
    listed = {test["name"]: test for test in manifest_tests}
    for name in sorted(wanted.keys() - listed.keys()):
        problems.append(f"{name}: CTest runs it, the manifest does not list it")
    for name in sorted(listed.keys() - wanted.keys()):
        problems.append(f"{name}: in the manifest, but no Windows program CTest runs")
    for name in sorted(wanted.keys() & listed.keys()):
        for field, value in wanted[name].items():
            if listed[name].get(field) != value:
                problems.append(f"{name}: {field} is {listed[name].get(field)!r} in the manifest, {value!r} in CTest")
        if not os.path.isfile(os.path.join(bin_folder, listed[name]["program"])):
            problems.append(f"{name}: {listed[name]['program']} is not in {bin_folder}")
    return problems, len(wanted)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: check_native_manifest.py MANIFEST CTEST_JSON EMULATOR")
    manifest_path, ctest_path, emulator = sys.argv[1:]
    with open(manifest_path, encoding="utf-8") as manifest, open(ctest_path, encoding="utf-8") as ctest:
        manifest_tests = json.load(manifest)["tests"]
        ctest_tests = json.load(ctest)["tests"]
    problems, count = differences(manifest_tests, ctest_tests, emulator, os.path.dirname(manifest_path))
    for problem in problems:
        print("DIFFERENT  " + problem)
    if problems or count == 0:
        sys.exit(f"{manifest_path} does not list what CTest runs" if problems else "CTest runs no Windows program")
    print(f"{manifest_path}: the {count} Windows test programs CTest runs, with the same arguments and limits")


if __name__ == "__main__":
    main()
