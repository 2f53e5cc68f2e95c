#!/usr/bin/env python3
"""Compiles res/strings.txt into a C++ array sorted by number.

Each line is NUMBER, a tab, and the text with C escapes (\\n, \\t, \\", \\\\).
Lines starting with '#' and empty lines are ignored. A number may appear once.
"""
import re
import sys


def main(source, output):
    entries = {}
    with open(source, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch(r"(\d+)\t(.*)", line)
            if not m:
                sys.exit(f"{source}:{lineno}: expected NUMBER<TAB>text")
            number = int(m.group(1))
            if number in entries:
                sys.exit(f"{source}:{lineno}: number {number} appears twice")
            text = m.group(2)
            if re.search(r'(?<!\\)(\\\\)*"', text):
                sys.exit(f'{source}:{lineno}: write a quote as \\"')
            entries[number] = text
    body = "".join(f'    {{{n}, "{t}"}},\n' for n, t in sorted(entries.items()))
    text = (
        "// Generated from res/strings.txt; do not edit.\n"
        "#include <cstddef>\n\n"
        "struct StringTableEntry {\n    int id;\n    const char* text;\n};\n\n"
        "extern const StringTableEntry kStringTable[];\n"
        "extern const std::size_t kStringTableSize;\n\n"
        f"const StringTableEntry kStringTable[] = {{\n{body}}};\n"
        "const std::size_t kStringTableSize = sizeof(kStringTable) / sizeof(kStringTable[0]);\n"
    )
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
