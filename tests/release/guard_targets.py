#!/usr/bin/env python3
"""Whether every address the system calls into by table is a valid call target.

usage: guard_targets.py IMAGE...

Where Control Flow Guard is enforced, the system checks the addresses it calls
through an image's tables against the image's guard function table (the load
configuration's GuardCFFunctionTable), as it checks the image's own indirect
calls: the entry point, each TLS callback (called before the entry point, at
every thread's start and end) and, in a DLL, each exported function. A call to
an address outside the table is a fast fail (0xC0000409) before the program's
first instruction. For each image and each such address prints one line:
    ok   IMAGE KIND VA
    FAIL IMAGE KIND VA not in the guard function table
and exits with 1 when any address is missing, or an image has no table.
"""
import os
import struct
import sys

IMAGE_DIRECTORY_ENTRY_EXPORT = 0
IMAGE_DIRECTORY_ENTRY_TLS = 9
IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG = 10
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_GUARD_CF_FUNCTION_TABLE_SIZE_MASK = 0xF0000000
IMAGE_GUARD_CF_FUNCTION_TABLE_SIZE_SHIFT = 28


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a 64-bit (PE32+) image")
        self.entry_rva = struct.unpack_from("<I", data, optional + 16)[0]
        self.base = struct.unpack_from("<Q", data, optional + 24)[0]
        directory_count = struct.unpack_from("<I", data, optional + 108)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * index)
                            for index in range(min(directory_count, 16))]
        self.sections = []
        for number in range(count):
            entry = optional + optional_size + 40 * number
            virtual_size, address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, entry + 8)
            characteristics = struct.unpack_from("<I", data, entry + 36)[0]
            self.sections.append((address, max(virtual_size, raw_size), raw_size, raw_pointer, characteristics))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva, size=1):
        for address, extent, raw_size, raw_pointer, _ in self.sections:
            if address <= rva and rva + size <= address + min(extent, raw_size):
                return raw_pointer + rva - address
        raise ValueError(f"RVA 0x{rva:X} is not in the file")

    def executable(self, rva):
        return any(address <= rva < address + extent and characteristics & IMAGE_SCN_MEM_EXECUTE
                   for address, extent, _, _, characteristics in self.sections)

    def read(self, fmt, rva):
        return struct.unpack_from(fmt, self.data, self.offset(rva, struct.calcsize(fmt)))

    def guard_table(self):
        """The RVAs of the guard function table, or None when the image has none."""
        rva, size = self.directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG)
        if rva == 0 or size < 0x94 or self.read("<I", rva)[0] < 0x94:
            return None
        table_va, count = self.read("<QQ", rva + 0x80)
        flags = self.read("<I", rva + 0x90)[0]
        if table_va == 0 or count == 0:
            return None
        stride = 4 + ((flags & IMAGE_GUARD_CF_FUNCTION_TABLE_SIZE_MASK) >> IMAGE_GUARD_CF_FUNCTION_TABLE_SIZE_SHIFT)
        start = table_va - self.base
        return {self.read("<I", start + stride * index)[0] for index in range(count)}

    def called_by_table(self):
        """(kind, RVA) of every address the system calls through the image's tables."""
        targets = []
        if self.entry_rva != 0:
            targets.append(("entry point", self.entry_rva))
        rva, _ = self.directory(IMAGE_DIRECTORY_ENTRY_TLS)
        if rva != 0:
            callbacks = self.read("<Q", rva + 24)[0]
            index = 0
            while callbacks != 0:
                callback = self.read("<Q", callbacks - self.base + 8 * index)[0]
                if callback == 0:
                    break
                targets.append(("TLS callback", callback - self.base))
                index += 1
        rva, _ = self.directory(IMAGE_DIRECTORY_ENTRY_EXPORT)
        if rva != 0:
            function_count = self.read("<I", rva + 20)[0]
            functions = self.read("<I", rva + 28)[0]
            for index in range(function_count):
                function = self.read("<I", functions + 4 * index)[0]
                # Forwarders and exported data are not calls into the image's code.
                if function != 0 and self.executable(function):
                    targets.append(("export", function))
        return targets


def check(path):
    with open(path, "rb") as file:
        image = Image(file.read())
    name = os.path.basename(path)
    table = image.guard_table()
    if table is None:
        print(f"FAIL {name} has no guard function table")
        return 1
    failures = 0
    for kind, rva in image.called_by_table():
        va = f"0x{image.base + rva:X}"
        if rva in table:
            print(f"ok   {name} {kind} {va}")
        else:
            print(f"FAIL {name} {kind} {va} not in the guard function table")
            failures += 1
    return failures


def main(arguments):
    if not arguments:
        sys.exit(__doc__)
    failures = sum(check(path) for path in arguments)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
