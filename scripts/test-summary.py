#!/usr/bin/env python3
"""The closing summary of ./dev test: every failed test of every preset, and
every skipped one with its reason, read from the JUnit files that CTest wrote
(ctest --output-junit).

usage: scripts/test-summary.py PRESET=JUNIT.xml ... [PART=skipped:REASON ...]
A preset whose file is missing is reported as not run (its build failed, or
CTest did not start); a part given as skipped:REASON did not run, for that reason.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# A line of the test's own output that says why it skipped: a script's
# "skipped: ...", GoogleTest's "Skipped" followed by its message, or a line
# that names the skip.
# A case skipped in a program that passed (tests/support/googletest_outcome.cpp).
SKIPPED_CASE = re.compile(r"^SKIPPED: (\S+\.\S+: .*)$", re.MULTILINE)
SKIP_LINE = re.compile(r"(?:^|:\s)skipped\b[:\s]*(.*)$", re.IGNORECASE)


def skip_reason(output, ctest_message):
    lines = [line.strip() for line in output.splitlines()]
    for index, line in enumerate(lines):
        match = SKIP_LINE.search(line)
        if not match or line.startswith("["):
            continue
        reason = match.group(1).strip()
        if not reason and index + 1 < len(lines):
            reason = lines[index + 1]  # GoogleTest: "Skipped" alone, then the message
        if reason:
            return reason
    for line in reversed(lines):
        if "skip" in line.lower():
            return line
    return ctest_message or "no reason given"


def summarise(preset, path):
    try:
        suite = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return [f"preset {preset}: no test ran (its build failed or CTest did not start; see above)"], True
    passed, failed, skipped, skipped_cases = 0, [], [], []
    for case in suite.iter("testcase"):
        name, status = case.get("name"), case.get("status")
        output = case.findtext("system-out") or ""
        if status == "run":
            passed += 1
            # A program that passed with some of its cases skipped names them.
            skipped_cases += [(name, line.strip()) for line in SKIPPED_CASE.findall(output)]
        elif status == "notrun" and case.find("skipped") is not None:
            skipped.append((name, skip_reason(output, case.find("skipped").get("message"))))
        else:
            failure = case.find("failure")
            message = failure.get("message") if failure is not None else ""
            failed.append((name, message or status))
    lines = [f"preset {preset}: {passed} passed, {len(failed)} failed, {len(skipped)} skipped"]
    lines += [f"  FAILED   {name} ({why})" for name, why in failed]
    lines += [f"  skipped  {name}: {why}" for name, why in skipped]
    lines += [f"  passed, with a case skipped  {name}: {case}" for name, case in skipped_cases]
    return lines, bool(failed)


def main(arguments):
    any_failed = False
    for argument in arguments:
        preset, _, path = argument.partition("=")
        if path.startswith("skipped:"):
            print(f"{preset}: skipped: {path[len('skipped:'):]}")
            continue
        lines, failed = summarise(preset, path)
        any_failed |= failed
        print("\n".join(lines))
    return 1 if any_failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
