#!/bin/bash
# Zipping the corpus, side by side with zip and 7z: wall time, CPU time, peak
# memory and archive size of each, in one run.
#
# Usage: bench/zip.sh [RUNS]             (default 1 run each; with more, the best wall time)
# Env:   CORPUS=/tmp/quorvalen-corpus    the files (built by make_corpus.sh when missing)
#        BENCH_ZIP=path                  the engine driver bench_zip (default: a release
#                                        build in build/bench, made when missing)
#        WORK=/tmp/quorvalen-bench-zip   scratch folder for the archives
#        PASSWORD=1                      also compare an AES-256 backup with 7z's (slow)
#
# Every tool reads the same warm page cache and writes to the same file
# system. Goals: level 6 in at most 0.30 x zip -6's wall time with an archive
# no larger; level 1 in at most 0.25 x zip -1's; memory well under 256 MiB;
# with a password at most 0.35 x 7z -mx=5 -mem=AES256.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-1}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-zip}
DRIVER=${BENCH_ZIP:-$ROOT/build/bench/bench/bench_zip}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$DRIVER" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
  cmake --build "$ROOT/build/bench" --target bench_zip -j2 >"$WORK.build.log" 2>&1 ||
    { echo "cannot build bench_zip, see $WORK.build.log" >&2; exit 1; }
  DRIVER=$ROOT/build/bench/bench/bench_zip
fi
for tool in zip 7z unzip; do command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
mkdir -p "$WORK"
PARENT=$(dirname "$CORPUS")
BASE=$(basename "$CORPUS")

# measure NAME ARCHIVE COMMAND...: runs the command RUNS times (the archive
# removed before each), keeps the run with the best wall time and records
# wall, user+system CPU seconds, peak resident memory (MiB) and archive size.
declare -A WALL CPU MEM SIZE
measure() {
  local name=$1 archive=$2; shift 2
  for ((i = 0; i < RUNS; i++)); do
    rm -f "$archive"
    if ! /usr/bin/time -f '%e %U %S %M' -o "$WORK/${name// /_}.time" "$@" >"$WORK/${name// /_}.log" 2>&1; then
      echo "$name failed, see $WORK/${name// /_}.log" >&2; exit 1
    fi
    read -r wall user sys rss <"$WORK/${name// /_}.time"
    if [ -z "${WALL[$name]:-}" ] || [ "$(echo "$wall < ${WALL[$name]}" | bc)" = 1 ]; then
      WALL[$name]=$wall
      CPU[$name]=$(echo "$user + $sys" | bc)
      MEM[$name]=$((rss / 1024))
      SIZE[$name]=$(stat -c %s "$archive")
    fi
  done
}

cd "$PARENT"
measure "zip -r -6"          "$WORK/zip6.zip"  zip -r -q -6 "$WORK/zip6.zip" "$BASE"
measure "quorvalen level 6"  "$WORK/qv6.zip"   "$DRIVER" zip "$WORK/qv6.zip" 6 "$CORPUS"
measure "zip -r -1"          "$WORK/zip1.zip"  zip -r -q -1 "$WORK/zip1.zip" "$BASE"
measure "7z -tzip -mx=1"     "$WORK/7z1.zip"   7z a -tzip -mx=1 -mmt=2 -bd -bso0 -bsp0 "$WORK/7z1.zip" "$BASE"
measure "quorvalen level 1"  "$WORK/qv1.zip"   "$DRIVER" zip "$WORK/qv1.zip" 1 "$CORPUS"
if [ "${PASSWORD:-0}" = 1 ]; then
  measure "7z -mx=5 AES256"    "$WORK/7zaes.zip" 7z a -tzip -mx=5 -mmt=2 -mem=AES256 -pBench-Pass1 -bd -bso0 -bsp0 "$WORK/7zaes.zip" "$BASE"
  measure "quorvalen 6 AES256" "$WORK/qvaes.zip" "$DRIVER" zip "$WORK/qvaes.zip" 6 "$CORPUS" Bench-Pass1
fi

# The engine's archives must be good ones.
unzip -tqq "$WORK/qv6.zip" >/dev/null || { echo "unzip -t fails on qv6.zip" >&2; exit 1; }
unzip -tqq "$WORK/qv1.zip" >/dev/null || { echo "unzip -t fails on qv1.zip" >&2; exit 1; }

ratio() { echo "scale=2; $1 / $2" | bc; }
printf '\n%-22s %8s %8s %8s %13s %8s\n' "zipping $(du -sh "$CORPUS" | cut -f1)" "wall s" "CPU s" "MiB" "archive bytes" "x wall"
row() { printf '%-22s %8.2f %8.2f %8d %13d %8s %s\n' "$1" "${WALL[$1]}" "${CPU[$1]}" "${MEM[$1]}" "${SIZE[$1]}" "$2" "${3:-}"; }
row "zip -r -6"          "1.00"
row "quorvalen level 6"  "$(ratio "${WALL[quorvalen level 6]}" "${WALL[zip -r -6]}")" \
    "(goal 0.30, size $([ "${SIZE[quorvalen level 6]}" -le "${SIZE[zip -r -6]}" ] && echo "<=" || echo ">") zip -6)"
row "zip -r -1"          "1.00"
row "7z -tzip -mx=1"     "$(ratio "${WALL[7z -tzip -mx=1]}" "${WALL[zip -r -1]}")"
row "quorvalen level 1"  "$(ratio "${WALL[quorvalen level 1]}" "${WALL[zip -r -1]}")" "(goal 0.25)"
if [ "${PASSWORD:-0}" = 1 ]; then
  row "7z -mx=5 AES256"    "1.00"
  row "quorvalen 6 AES256" "$(ratio "${WALL[quorvalen 6 AES256]}" "${WALL[7z -mx=5 AES256]}")" "(goal 0.35)"
fi
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
