#!/bin/bash
# Builds the backup corpus the benchmarks measure on, from what a Debian
# system with the build dependencies already holds (~700 MB, ~44k files):
#   many small text and source files   /usr/share/doc, /usr/include, /usr/lib/python3*
#   already-compressed files           /usr/share/man (.gz), /usr/share/icons (.png), /usr/share/java (.jar)
#   one large text file                big/text-200M.txt: man pages and other text, 200 MiB
#   one incompressible file            big/random-100M.bin: an AES-CTR keystream, 100 MiB
# Folders a machine lacks are left out (and named); the mix stays the same kind.
#
# Usage: bench/make_corpus.sh [DEST] [small]   (default /tmp/quorvalen-corpus)
#   small: at most 150 files from each source folder and big files of 4 and
#          2 MiB, for checking the script itself in seconds.
# Env:   RANDOM_SOURCE=urandom   /dev/urandom instead of the deterministic keystream
# Needs: coreutils, findutils, gzip, openssl.
set -euo pipefail
export LC_ALL=C
DEST=${1:-/tmp/quorvalen-corpus}
SIZE=${2:-full}
case "$SIZE" in
  full)  TEXT_BYTES=$((200 * 1024 * 1024)); RANDOM_BYTES=$((100 * 1024 * 1024)); PER_FOLDER=0 ;;
  small) TEXT_BYTES=$((4 * 1024 * 1024));   RANDOM_BYTES=$((2 * 1024 * 1024));   PER_FOLDER=150 ;;
  *) echo "usage: $0 [DEST] [small]" >&2; exit 2 ;;
esac
for tool in openssl gzip find; do
  command -v "$tool" >/dev/null || { echo "make_corpus.sh: $tool is missing" >&2; exit 1; }
done

rm -rf "$DEST"
mkdir -p "$DEST/python" "$DEST/big"

# take SOURCE TARGET: copies a system folder into the corpus (all of it, or
# its first PER_FOLDER files in name order for the small corpus).
take() {
  local source=$1 target=$DEST/$2
  if [ ! -d "$source" ]; then
    echo "make_corpus.sh: $source is not on this machine; left out" >&2
    return 0
  fi
  if [ "$PER_FOLDER" -eq 0 ]; then
    cp -a "$source" "$target"
    return 0
  fi
  mkdir -p "$target"
  # head ends the list early; only the copy's own status counts.
  (set +o pipefail; cd "$source" && find . -type f -readable -print0 | sort -z |
    head -z -n "$PER_FOLDER" | xargs -0 -r cp --parents -p -t "$target")
}

# 1. Small text and source files (tens of thousands).
take /usr/share/doc doc
take /usr/include include
for python in /usr/lib/python3 /usr/lib/python3.[0-9]*; do
  [ -d "$python" ] && take "$python" "python/$(basename "$python")"
done
# 2. Files that are compressed already.
take /usr/share/man man
take /usr/share/icons icons
take /usr/share/java java

# Links: those that resolve to a regular file become that file, the rest go,
# and so does anything that is neither a file nor a folder: every tool then
# sees the same regular files and folders.
find "$DEST" -type l -print0 | while IFS= read -r -d '' link; do
  if [ -f "$link" ]; then
    cp --remove-destination -p "$(readlink -f "$link")" "$link"
  else
    rm -f "$link"
  fi
done
find "$DEST" ! -type f ! -type d -delete
find "$DEST" -type f ! -readable -delete

# 3. One large text file: man pages as text and other text sources in a fixed
# order, the start repeated until it is long enough (the text itself is far
# longer than a deflate window, so no repetition is found inside one).
TEXT=$DEST/big/text-$((TEXT_BYTES / 1024 / 1024))M.txt
: > "$TEXT"
# (No more than the file's size is read: head may end the reading early.)
if [ -d /usr/share/man ]; then
  (set +o pipefail; find /usr/share/man -path '/usr/share/man/man*' -type f -name '*.gz' -print0 |
    sort -z | xargs -0 -r zcat -f 2>/dev/null | head -c "$TEXT_BYTES") >> "$TEXT"
fi
texts=()
for folder in /usr/share/perl /usr/share/vim /usr/share/i18n/locales /usr/share/common-licenses; do
  [ -d "$folder" ] && texts+=("$folder")
done
[ "${#texts[@]}" -gt 0 ] || texts=(/usr/share/doc)
(set +o pipefail; find "${texts[@]}" -type f -print0 | sort -z | xargs -0 -r cat 2>/dev/null |
  head -c "$TEXT_BYTES") >> "$TEXT"
[ -s "$TEXT" ] || { echo "make_corpus.sh: found no text to build $TEXT from" >&2; exit 1; }
while [ "$(stat -c %s "$TEXT")" -lt "$TEXT_BYTES" ]; do
  need=$((TEXT_BYTES - $(stat -c %s "$TEXT")))
  head -c "$need" "$TEXT" > "$TEXT.part"
  cat "$TEXT.part" >> "$TEXT"
  rm -f "$TEXT.part"
done
truncate -s "$TEXT_BYTES" "$TEXT"

# 4. One incompressible file: a deterministic AES-256-CTR keystream, which has
# the statistics of /dev/urandom and is the same on every machine.
RANDOM_FILE=$DEST/big/random-$((RANDOM_BYTES / 1024 / 1024))M.bin
if [ "${RANDOM_SOURCE:-}" = urandom ]; then
  head -c "$RANDOM_BYTES" /dev/urandom > "$RANDOM_FILE"
else
  head -c "$RANDOM_BYTES" /dev/zero |
    openssl enc -aes-256-ctr -nosalt -pbkdf2 -pass pass:quorvalen-corpus > "$RANDOM_FILE"
fi
touch -d '2024-01-01 00:00:00' "$TEXT" "$RANDOM_FILE"

echo "files: $(find "$DEST" -type f | wc -l)  folders: $(find "$DEST" -type d | wc -l)  bytes: $(du -sb "$DEST" | cut -f1)"
for folder in "$DEST"/*/ "$DEST"/python/*/; do
  [ -d "$folder" ] || continue
  printf '  %-40s %7d files %12d bytes\n' "${folder#"$DEST"/}" "$(find "$folder" -type f | wc -l)" \
    "$(du -sb "$folder" | cut -f1)"
done
