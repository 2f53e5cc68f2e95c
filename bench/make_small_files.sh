#!/bin/bash
# Builds the many-small-files tree the restore benchmark measures on: 26,000
# files of 0.1 to 8 KB in about 650 folders, three levels deep, as a user's
# documents, mail or source folders are. The contents are text-like (words,
# numbers and code-like lines, about 2:1 under deflate) and the same on every
# run: sizes and words come from a fixed seed.
#
# Usage: bench/make_small_files.sh [DEST]   (default /tmp/quorvalen-small-files)
# Needs: python3.
set -euo pipefail
export LC_ALL=C
DEST=${1:-/tmp/quorvalen-small-files}
FILES=${FILES:-26000}
rm -rf "$DEST"
mkdir -p "$DEST"

python3 - "$DEST" "$FILES" <<'EOF'
import os, random, sys

dest, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
words = ("the of and to in is for on that with as this by from at be are it an or was "
         "backup restore folder file archive report mail letter invoice project source "
         "include return value struct class public private static const void int char "
         "meeting budget quarter summary draft final review notes january february march "
         "april may june july august september october november december monday friday").split()

def text(size):
    lines = []
    length = 0
    while length < size:
        kind = rng.random()
        if kind < 0.6:
            line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
        elif kind < 0.85:
            line = "    %s %s_%d = %d;" % (rng.choice(words), rng.choice(words), rng.randint(0, 999),
                                          rng.randint(0, 1 << 30))
        else:
            line = "%04d-%02d-%02d %s %.2f" % (rng.randint(1995, 2024), rng.randint(1, 12),
                                               rng.randint(1, 28), rng.choice(words), rng.random() * 1e4)
        lines.append(line)
        length += len(line) + 1
    return ("\n".join(lines) + "\n")[:size]

# Folders: 8 top-level areas, 9 below each, 9 below those (648 leaves).
folders = []
for a in range(8):
    for b in range(9):
        for c in range(9):
            folders.append(os.path.join(dest, "area%d" % a, "sub%d" % b, "leaf%d" % c))
for folder in folders:
    os.makedirs(folder, exist_ok=True)
for i in range(count):
    folder = folders[i % len(folders)]
    # Sizes spread over 0.1-8 KB, more small files than large, as real folders have.
    size = int(100 + (8192 - 100) * rng.random() ** 2)
    with open(os.path.join(folder, "file%05d.%s" % (i, rng.choice(["txt", "c", "h", "eml", "md"]))), "w") as f:
        f.write(text(size))
# A fixed modification time, so every tool restores the same times.
for root, dirs, files in os.walk(dest):
    for name in files:
        os.utime(os.path.join(root, name), (1700000000, 1700000000))
EOF
echo "files: $(find "$DEST" -type f | wc -l)  dirs: $(find "$DEST" -type d | wc -l)  bytes: $(du -sb "$DEST" | cut -f1)"
