#!/usr/bin/env python3
"""The page's modules import one another without a circle; the check finds one when there is."""
import os
import shutil
import sys
import tempfile
import unittest

SOURCE_ROOT = os.path.realpath(sys.argv.pop(1) if len(sys.argv) > 1 else
                               os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_ROOT, "scripts"))
import check_page_imports  # noqa: E402

FIXTURE = os.path.join(SOURCE_ROOT, "tests", "layering", "import_circle")


class PageImportsTest(unittest.TestCase):
    def test_the_page_as_it_stands_has_no_circle(self):
        found, count = check_page_imports.circles(os.path.join(SOURCE_ROOT, "resources", "ui"))
        self.assertEqual(found, [])
        self.assertGreater(count, 15)

    def test_a_circle_of_three_fails_naming_it(self):
        found, count = check_page_imports.circles(FIXTURE)
        self.assertEqual(count, 3)
        self.assertEqual(found, [["a.js", "b.js", "c.js", "a.js"]])

    def test_the_same_files_without_the_way_back_pass(self):
        folder = tempfile.mkdtemp(prefix="page-imports-")
        self.addCleanup(shutil.rmtree, folder)
        for name in ("a.js", "b.js"):
            shutil.copy(os.path.join(FIXTURE, name), folder)
        with open(os.path.join(folder, "c.js"), "w", encoding="utf-8") as f:
            f.write('export const c = () => 2;\n')
        self.assertEqual(check_page_imports.circles(folder), ([], 3))


if __name__ == "__main__":
    unittest.main()
