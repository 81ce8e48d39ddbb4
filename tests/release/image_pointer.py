#!/usr/bin/env python3
"""What an address of a 64-bit Windows image names, read from the file.

usage: image_pointer.py PROGRAM.exe VA...

For each virtual address VA (as the load configuration writes it, for the
preferred image base) prints one line:
    VA SECTION_NUMBER:OFFSET NAME FLAGS VALUE TARGET TARGET_FLAGS TARGET_PLACE
where FLAGS is r, w and x as the section allows, VALUE the 8 bytes stored at
VA in the file (little-endian, hex), TARGET and TARGET_FLAGS the name and
flags of the section VALUE points into, TARGET_PLACE where in it, as
SECTION_NUMBER:OFFSET, the form of a PDB's public symbols ("-" when none). An address outside every section
prints "VA none".
"""
import struct
import sys


def sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    base = struct.unpack_from("<Q", image, pe + 24 + 24)[0]
    table = pe + 24 + optional_size
    found = []
    for number in range(1, count + 1):
        entry = table + (number - 1) * 40
        name = image[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, address, raw_size, raw_pointer = struct.unpack_from("<IIII", image, entry + 8)
        characteristics = struct.unpack_from("<I", image, entry + 36)[0]
        flags = ("r" if characteristics & 0x40000000 else "-") + ("w" if characteristics & 0x80000000 else "-") + \
            ("x" if characteristics & 0x20000000 else "-")
        found.append((number, name, address, max(virtual_size, raw_size), raw_size, raw_pointer, flags))
    return base, found


def locate(base, table, va):
    for number, name, address, size, raw_size, raw_pointer, flags in table:
        offset = va - base - address
        if 0 <= offset < size:
            return number, name, offset, raw_pointer + offset if offset + 8 <= raw_size else None, flags
    return None


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__)
    with open(arguments[0], "rb") as program:
        image = program.read()
    base, table = sections(image)
    for text in arguments[1:]:
        va = int(text, 0)
        place = locate(base, table, va)
        if place is None:
            print(f"{text} none")
            continue
        number, name, offset, file_offset, flags = place
        value = struct.unpack_from("<Q", image, file_offset)[0] if file_offset is not None else 0
        target = locate(base, table, value)
        target_text = f"{target[1]} {target[4]} {target[0]:04d}:{target[2]:04d}" if target else "- - -"
        print(f"{text} {number:04d}:{offset:04d} {name} {flags} 0x{value:X} {target_text}")


if __name__ == "__main__":
    main(sys.argv[1:])
