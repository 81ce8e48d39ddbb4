#!/usr/bin/env python3
"""scripts/test-summary.py, the closing summary of ./dev test, on JUnit files
as CTest writes them: every preset's failures and skips are named, a skip
with its reason (a script's "skipped: ...", GoogleTest's "Skipped" and its
message, CTest's own when the output has none), a preset without a file is
reported as not run, and any failure makes the exit status 1."""
import os
import subprocess
import sys
import tempfile
import unittest

SUMMARY = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "test-summary.py")

HOST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="host" tests="3" failures="1" skipped="1">
  <testcase name="text_core_test" status="run"><system-out>ok</system-out></testcase>
  <testcase name="shellcheck" status="fail"><failure message=""/><system-out>finding</system-out></testcase>
  <testcase name="bare_system" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>skipped: inside the bare-system check
</system-out></testcase>
</testsuite>
"""

WIN = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="win" tests="3" failures="1" skipped="2">
  <testcase name="fault_test" status="fail"><failure message="Timeout"/><system-out></system-out></testcase>
  <testcase name="demo_test" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] Demo.Shows
tests\\tools\\demo_test.cpp:25: Skipped
the pipe is served already

[  SKIPPED ] Demo.Shows (0 ms)
</system-out></testcase>
  <testcase name="node_client" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/><system-out></system-out></testcase>
</testsuite>
"""


class Summary(unittest.TestCase):
    def run_summary(self, *presets):
        with tempfile.TemporaryDirectory() as folder:
            arguments = []
            for name, text in presets:
                path = os.path.join(folder, name + ".xml")
                if text is not None:
                    with open(path, "w", encoding="utf-8") as file:
                        file.write(text)
                arguments.append(f"{name}={path}")
            return subprocess.run([sys.executable, SUMMARY, *arguments], capture_output=True, text=True)

    def test_every_preset_is_named_with_its_failures_and_skips(self):
        result = self.run_summary(("host", HOST), ("fuzz", None), ("win", WIN))
        self.assertEqual(result.returncode, 1, result.stdout)
        for line in [
            "preset host: 1 passed, 1 failed, 1 skipped",
            "  FAILED   shellcheck (fail)",
            "  skipped  bare_system: inside the bare-system check",
            "preset fuzz: no test ran",
            "preset win: 0 passed, 1 failed, 2 skipped",
            "  FAILED   fault_test (Timeout)",
            "  skipped  demo_test: the pipe is served already",
            "  skipped  node_client: SKIP_RETURN_CODE=77",
        ]:
            self.assertIn(line, result.stdout)

    def test_skips_alone_pass(self):
        passing = HOST.replace('status="fail"><failure message=""/>', 'status="run">')
        result = self.run_summary(("host", passing))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("preset host: 2 passed, 0 failed, 1 skipped", result.stdout)

    def test_a_program_that_passed_names_its_skipped_cases_and_a_part_may_be_skipped(self):
        passed_with_skip = HOST.replace(
            '<system-out>ok</system-out>',
            "<system-out>SKIPPED: 1 of 2 cases skipped, 1 passed:\r\n"
            "SKIPPED: Guard.CallIntoTheMiddle: Wine does not enforce it\r\n</system-out>")
        result = self.run_summary(("host", passed_with_skip))
        self.assertIn("  passed, with a case skipped  text_core_test: Guard.CallIntoTheMiddle: Wine does not enforce it\n",
                      result.stdout)
        self.assertNotIn("1 of 2 cases", result.stdout)
        skipped_part = subprocess.run([sys.executable, SUMMARY, "win under Wine 10=skipped:no root here"],
                                      capture_output=True, text=True)
        self.assertEqual(skipped_part.returncode, 0)
        self.assertIn("win under Wine 10: skipped: no root here", skipped_part.stdout)


if __name__ == "__main__":
    unittest.main()
