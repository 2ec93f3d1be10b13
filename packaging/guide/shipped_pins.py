"""The pin tables of shipped 32-bit Windows module libraries, read from the files themselves.

The 32-bit Windows libraries cannot be loaded on the Linux build machine, so the guide takes its
pin tables through the command-line host from the native build of the same sources. This reader
proves that the shipped files say the same: every module keeps its pins in one constant table of
rows (name, direction, data type, default text, list text, and the two routines that find the
pin's variable, of which a stream pin has the first, a list pin the second and a MIDI pin neither;
seven 4-byte fields in a 32-bit library), which the linker places in the library's read-only data
with the addresses the loader expects. The reader finds that table by its shape and follows its
text addresses into the file.
"""

import struct

DIRECTIONS = {0: "in", 1: "out"}
DATA_TYPES = {0: "list", 2: "MIDI", 4: "one byte", 5: "stream", 6: "four bytes"}
ROW_SIZE = 28
LONGEST_TEXT = 256

SCN_CODE = 0x20
SCN_INITIALIZED_DATA = 0x40


class ShippedLibraryError(Exception):
    pass


class Pe32Image:
    """The sections of a PE32 file, addressed as the loader lays them out at its image base."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        data = self.data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise ShippedLibraryError(f"{path}: not a Windows library (no MZ header)")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ShippedLibraryError(f"{path}: not a Windows library (no PE header)")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if machine != 0x14C or struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ShippedLibraryError(f"{path}: not a 32-bit x86 library (PE32, i386)")
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            fields = struct.unpack_from("<8sIIIIIIHHI", data, table + 40 * i)
            _, virtual_size, address, raw_size, raw_pointer = fields[:5]
            self.sections.append((address, max(virtual_size, raw_size), raw_pointer, raw_size,
                                  fields[9]))

    def file_offset(self, va):
        rva = va - self.image_base
        for address, size, raw_pointer, raw_size, _ in self.sections:
            if address <= rva < address + min(size, raw_size):
                return raw_pointer + rva - address
        return None

    def text_at(self, va):
        """The NUL-terminated printable text at a virtual address, or None."""
        offset = self.file_offset(va)
        if offset is None:
            return None
        end = self.data.find(b"\0", offset, offset + LONGEST_TEXT)
        if end <= offset:
            return None
        raw = self.data[offset:end]
        if any(b < 0x20 or b > 0x7E for b in raw):
            return None
        return raw.decode("ascii")

    def in_code(self, va):
        rva = va - self.image_base
        return any(flags & SCN_CODE and address <= rva < address + size
                   for address, size, _, _, flags in self.sections)

    def data_sections(self):
        for _, _, raw_pointer, raw_size, flags in self.sections:
            if flags & SCN_INITIALIZED_DATA and not flags & SCN_CODE:
                yield raw_pointer, raw_size


# Which of the two variable routines a row of each data type holds: (buffer, list).
VARIABLE_ROUTINES = {"stream": (True, False), "list": (False, True), "MIDI": (False, False)}


def _row_at(image, offset):
    name, direction, data_type, default, choices, buffer_routine, list_routine = struct.unpack_from(
        "<IiiIIII", image.data, offset)
    if direction not in DIRECTIONS or data_type not in DATA_TYPES:
        return None
    routines = VARIABLE_ROUTINES.get(DATA_TYPES[data_type], (False, False))
    for expected, address in zip(routines, (buffer_routine, list_routine)):
        if (address != 0) != expected or (address != 0 and not image.in_code(address)):
            return None
    row = {"direction": DIRECTIONS[direction], "dataType": DATA_TYPES[data_type], "offsets": {}}
    for key, address in (("name", name), ("default", default), ("listText", choices)):
        row[key] = None if address == 0 else image.text_at(address)
        if row[key] is None and (address != 0 or key == "name"):
            return None
        if row[key] is not None:
            row["offsets"][key] = image.file_offset(address)
    return row


def _row_runs(image):
    for start, size in image.data_sections():
        offset, end = start, start + size - ROW_SIZE
        while offset <= end:
            rows = []
            while offset + ROW_SIZE * len(rows) <= end:
                row = _row_at(image, offset + ROW_SIZE * len(rows))
                if row is None:
                    break
                rows.append(row)
            if rows:
                yield rows
                offset += ROW_SIZE * len(rows)
            else:
                offset += 4


def read_pin_table(path):
    """The pin rows of the shipped library at `path`, in pin order: name, direction, dataType,
    default and listText as the host reads them, and the file offset of each text."""
    image = Pe32Image(path)
    runs = [rows for rows in _row_runs(image) if len(rows) > 1]
    if len(runs) != 1:
        raise ShippedLibraryError(
            f"{path}: expected one pin table in its constant data, found {len(runs)}")
    return runs[0]


def compare_with_host(path, host_pins):
    """Raises when the shipped table differs from the pins the host read from the native build."""
    shipped = read_pin_table(path)
    if len(shipped) != len(host_pins):
        raise ShippedLibraryError(f"{path}: {len(shipped)} pins, the native build has "
                                  f"{len(host_pins)}")
    for index, (row, pin) in enumerate(zip(shipped, host_pins)):
        for key in ("name", "direction", "dataType", "default", "listText"):
            if row[key] != pin.get(key):
                raise ShippedLibraryError(
                    f"{path}: pin {index} {key} is {row[key]!r}, the native build's is "
                    f"{pin.get(key)!r}")
