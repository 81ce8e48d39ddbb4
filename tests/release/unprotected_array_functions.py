#!/usr/bin/env python3
"""Lists the functions of a program's own code that keep an array on the stack
without the stack protector's check, from its PDB (llvm-pdbutil's dumps).

usage: unprotected_array_functions.py TYPES.txt SYMBOLS.txt

TYPES.txt is `llvm-pdbutil dump --types`, SYMBOLS.txt `dump --symbols` of the
same PDB. The program's own objects are the compiler's `*.cpp.obj` modules (the
runtime's are `*.o`). A function keeps an array on the stack when one of its
locals (its inlined callees' included) has an array type and is not optimized
away; the compiler marks a protected function's frame with "secure checks".
Prints "checked N" first, then one line per unprotected function; exits 1 if
there is any, 2 if no function with an array was found at all.
"""
import re
import sys


def array_types(text):
    return set(re.findall(r"^\s*(0x[0-9A-F]+) \| LF_ARRAY ", text, re.M))


def functions_with_arrays(symbols, arrays):
    """(name, protected) of each function of the program's own modules that has an array local."""
    found = []
    module_is_own = False
    current = None  # [name, has_array, protected]
    lines = symbols.splitlines()
    for index, line in enumerate(lines):
        module = re.match(r"^\s*Mod \d+ \| `(.*)`:", line)
        if module:
            module_is_own = module.group(1).endswith(".cpp.obj")
            continue
        if not module_is_own:
            continue
        procedure = re.search(r"\| S_[GL]PROC32(?:_ID)? \[size = \d+\] `(.*)`", line)
        if procedure:
            if current and current[1]:
                found.append((current[0], current[2]))
            current = [procedure.group(1), False, False]
            continue
        if current is None:
            continue
        if "| S_FRAMEPROC " in line:
            flags = next((l for l in lines[index + 1:index + 6] if l.strip().startswith("flags =")), "")
            current[2] = "secure checks" in flags
        elif "| S_LOCAL " in line and index + 1 < len(lines):
            detail = lines[index + 1]
            kind = re.search(r"type=(0x[0-9A-F]+)", detail)
            if kind and kind.group(1) in arrays and "optimized away" not in detail and "param" not in detail:
                current[1] = True
    if current and current[1]:
        found.append((current[0], current[2]))
    return found


def main(arguments):
    if len(arguments) != 2:
        sys.exit(__doc__)
    with open(arguments[0], encoding="utf-8", errors="replace") as types:
        arrays = array_types(types.read())
    with open(arguments[1], encoding="utf-8", errors="replace") as symbols:
        found = functions_with_arrays(symbols.read(), arrays)
    print(f"checked {len(found)}")
    unprotected = [name for name, protected in found if not protected]
    for name in unprotected:
        print(name)
    if not found:
        sys.exit(2)
    sys.exit(1 if unprotected else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
