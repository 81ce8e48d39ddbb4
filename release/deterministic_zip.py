#!/usr/bin/env python3
"""Writes a zip archive that depends only on the files' contents and names.

usage: deterministic_zip.py OUTPUT EPOCH FOLDER NAME=PATH...

Every entry lands under FOLDER/ in the order of its name, dated EPOCH (seconds
since 1970, UTC; the commit's time), with fixed permissions, so two builds of
one commit give the same archive byte for byte.
"""
import sys
import time
import zipfile


def entry(name, epoch):
    # Zip times are local times without a zone and start in 1980: UTC is the fixed choice.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = (0o100644 if not name.endswith(".exe") else 0o100755) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(arguments):
    if len(arguments) < 4:
        sys.exit(__doc__)
    output, epoch, folder = arguments[0], int(arguments[1]), arguments[2]
    files = dict(pair.split("=", 1) for pair in arguments[3:])
    with zipfile.ZipFile(output, "w") as archive:
        for name in sorted(files):
            with open(files[name], "rb") as source:
                archive.writestr(entry(f"{folder}/{name}", epoch), source.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1:])
