"""The shipped 32-bit Windows libraries' pin tables, read from the files themselves
(packaging/guide/shipped_pins.py): the same as the native build's, and a changed text is seen.

CTest sets the paths (packaging/CMakeLists.txt): the shipped libraries and, where it has been
built, the native build whose host lends the guide its tables.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SHIPPED = os.environ["NALTO_SHIPPED"]
NATIVE = os.environ["NALTO_NATIVE_BUILD"]
sys.path.insert(0, os.environ["NALTO_GUIDE_DIR"])

from shipped_pins import ShippedLibraryError, compare_with_host, read_pin_table  # noqa: E402

MODULES = ("Nalto Pacer", "Nalto Stepgate", "Nalto Arpline")


def shipped(module):
    return os.path.join(SHIPPED, module + ".sem")


class ShippedPinTableTest(unittest.TestCase):
    def test_shipped_tables_are_the_native_builds(self):
        modhost = os.path.join(NATIVE, "modhost")
        if not os.path.isfile(modhost):
            self.skipTest(f"no native build in {NATIVE}")
        for module in MODULES:
            with self.subTest(module):
                native = os.path.join(NATIVE, "modules", module + ".sem")
                info = subprocess.run([modhost, "info", "--json", native], check=True,
                                      capture_output=True, text=True).stdout
                compare_with_host(shipped(module), json.loads(info)["pins"])

    def test_a_changed_text_is_read_and_differs_from_the_native_build(self):
        original = read_pin_table(shipped("Nalto Pacer"))
        divide = original[4]
        self.assertEqual((divide["name"], divide["default"]), ("Pulse Divide", "4"))
        # (field, its text in the patched copy)
        cases = [("name", "Pulse Dividx"), ("default", "8"),
                 ("listText", divide["listText"][:-1] + "9")]
        for field, text in cases:
            with self.subTest(field), tempfile.TemporaryDirectory() as folder:
                patched = os.path.join(folder, "Nalto Pacer.sem")
                shutil.copyfile(shipped("Nalto Pacer"), patched)
                with open(patched, "r+b") as f:
                    f.seek(divide["offsets"][field])
                    f.write(text.encode("ascii"))
                self.assertEqual(read_pin_table(patched)[4][field], text)
                with self.assertRaises(ShippedLibraryError) as raised:
                    compare_with_host(patched, original)
                self.assertIn(patched, str(raised.exception))
                self.assertIn(f"pin 4 {field}", str(raised.exception))

    def test_a_file_that_is_no_32_bit_library_is_refused_by_name(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Nalto Pacer.sem")
            with open(path, "wb") as f:
                f.write(b"\x7fELF" + bytes(200))
            with self.assertRaises(ShippedLibraryError) as raised:
                read_pin_table(path)
            self.assertIn(path, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
