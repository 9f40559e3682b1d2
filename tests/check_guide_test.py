#!/usr/bin/env python3
"""The guide check must catch every kind of drift between the guide and its cases."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_guide  # noqa: E402

SCRIPT = 'output "hi";\n'
OUT = "\x1b[31mhi\x1b[0m\n"
GOOD = "Intro.\n\n```zvr case=hi\noutput \"hi\";\n```\n\n```text case=hi\nhi\n```\n"


class GuideCheck(unittest.TestCase):
    def run_check(self, guide, cases=None):
        cases = {"hi": (SCRIPT, OUT)} if cases is None else cases
        with tempfile.TemporaryDirectory() as root:
            gdir = os.path.join(root, "tests", "scripts", "guide")
            os.makedirs(gdir)
            os.makedirs(os.path.join(root, "docs"))
            for name, (script, out) in cases.items():
                with open(os.path.join(gdir, name + ".zvr"), "w") as f:
                    f.write(script)
                with open(os.path.join(gdir, name + ".out"), "w") as f:
                    f.write(out)
            doc = os.path.join(root, "docs", "language.md")
            with open(doc, "w") as f:
                f.write(guide)
            return check_guide.check(root, [doc])

    def test_matching_guide_passes(self):
        self.assertEqual(self.run_check(GOOD), [])

    def test_drift_is_reported(self):
        table = [
            ("script changed", GOOD.replace('output "hi";', 'output "ho";'), "zvr block differs"),
            ("output changed", GOOD.replace("\nhi\n```", "\nho\n```"), "text block differs"),
            ("trailing blank lost", GOOD.replace('output "hi";\n```', 'output "hi"; \n```'), "zvr block differs"),
            ("untagged script", GOOD + "\n```zvr\noutput 1;\n```\n", "names no case"),
            ("unknown case", GOOD + "\n```zvr case=nope\noutput 1;\n```\n", "no script"),
            ("case not shown", "```text case=hi\nhi\n```\n", "not shown in the guide"),
            ("output not shown", "```zvr case=hi\noutput \"hi\";\n```\n", "does not show its output"),
            ("unclosed block", "```zvr case=hi\noutput \"hi\";\n", "not closed"),
        ]
        for label, guide, expected in table:
            with self.subTest(label):
                problems = self.run_check(guide)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_shown_files_must_match(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "main.cpp"), "w") as f:
                f.write("int main() {}\n")
            doc = os.path.join(root, "docs", "language.md")
            table = [
                ("matching", "```cpp file=main.cpp\nint main() {}\n```\n", None),
                ("changed", "```cpp file=main.cpp\nint main() { return 1; }\n```\n", "block differs from main.cpp"),
                ("missing", "```cpp file=nope.cpp\nint main() {}\n```\n", "no file nope.cpp"),
            ]
            for label, guide, expected in table:
                with self.subTest(label):
                    with open(doc, "w") as f:
                        f.write(guide)
                    problems = check_guide.check(root, [doc])
                    if expected is None:
                        self.assertEqual(problems, [])
                    else:
                        self.assertTrue(any(expected in p for p in problems), problems)

    def test_formatted_output_is_a_zvr_block(self):
        cases = {"tidy": ("output   1\n", "output 1;\n")}
        guide = "```zvr case=tidy\noutput   1\n```\n\n```zvr formatted=tidy\noutput 1;\n```\n"
        self.assertEqual(self.run_check(guide, cases), [])
        problems = self.run_check(guide.replace("output 1;\n```", "output 1\n```"), cases)
        self.assertTrue(any("zvr block differs" in p for p in problems), problems)
        problems = self.run_check("```zvr case=tidy\noutput   1\n```\n", cases)
        self.assertTrue(any("does not show its output" in p for p in problems), problems)

    def test_silent_case_needs_no_output_block(self):
        cases = {"quiet": ("let x: int = 1;\n", "")}
        self.assertEqual(self.run_check("```zvr case=quiet\nlet x: int = 1;\n```\n", cases), [])


if __name__ == "__main__":
    unittest.main()
