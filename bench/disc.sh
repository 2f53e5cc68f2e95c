#!/bin/bash
# Writing a 650 MB archive to a pseudo-drive ("stdio:" file), side by side
# with xorriso adding the same archive to a fresh image file of the same file
# system: the Internal method (libburn and libisofs) and the System method
# (libisoburn) through the burning dispatcher, as a backup burns a piece.
#
# Usage: bench/disc.sh [RUNS]            (default 3; the median wall time of each)
# Env:   BENCH_DISC=path                 the driver bench_disc (default: a release
#                                        build in build/bench, made when missing)
#        WORK=/tmp/quorvalen-bench-disc  scratch folder (archive and images)
#        SIZE_MB=650                     archive size
#
# Goal: the Internal method in at most 1.10 x xorriso's wall time.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
WORK=${WORK:-/tmp/quorvalen-bench-disc}
SIZE_MB=${SIZE_MB:-650}
DRIVER=${BENCH_DISC:-$ROOT/build/bench/bench/bench_disc}

for tool in xorriso bc; do command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
mkdir -p "$WORK"
if [ ! -x "$DRIVER" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
  cmake --build "$ROOT/build/bench" --target bench_disc -j2 >"$WORK/build.log" 2>&1 ||
    { echo "cannot build bench_disc, see $WORK/build.log" >&2; exit 1; }
  DRIVER=$ROOT/build/bench/bench/bench_disc
fi

# An archive does not compress: random bytes stand for one.
ARCHIVE=$WORK/burn/Backup.zip
mkdir -p "$WORK/burn"
if [ "$(stat -c %s "$ARCHIVE" 2>/dev/null || echo 0)" != $((SIZE_MB << 20)) ]; then
  head -c $((SIZE_MB << 20)) /dev/urandom >"$ARCHIVE"
fi
cat "$ARCHIVE" >/dev/null # warm the page cache for every contender

# run NAME IMAGE COMMAND...: one run on a fresh image, its wall seconds
# appended to WALLS[NAME].
declare -A WALLS
run() {
  local name=$1 image=$2; shift 2
  rm -f "$image"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >"$WORK/$name.log" 2>&1 || { echo "$name failed, see $WORK/$name.log" >&2; exit 1; }
  end=$(date +%s.%N)
  WALLS[$name]="${WALLS[$name]:-} $(echo "$end - $start" | bc)"
}
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "load before: $(uptime | sed 's/.*load average: //')"
for ((i = 0; i < RUNS; i++)); do
  run xorriso  "$WORK/xorriso.iso"  xorriso -dev "stdio:$WORK/xorriso.iso" -add "$ARCHIVE" --
  run internal "$WORK/internal.iso" "$DRIVER" burn 4 "$ARCHIVE" "$WORK/internal.iso"
  run system   "$WORK/system.iso"   "$DRIVER" burn 1 "$ARCHIVE" "$WORK/system.iso"
done
echo "load after:  $(uptime | sed 's/.*load average: //')"

# The discs must hold the archive.
for image in internal system; do
  rm -f "$WORK/check.zip"
  xorriso -osirrox on -joliet on -indev "stdio:$WORK/$image.iso" \
    -extract /Backup.zip "$WORK/check.zip" >/dev/null 2>&1 &&
    cmp -s "$WORK/check.zip" "$ARCHIVE" || { echo "$image.iso does not hold the archive" >&2; exit 1; }
done
rm -f "$WORK/check.zip" "$WORK"/*.iso

X=$(median "${WALLS[xorriso]}")
printf '\n%-38s %9s %9s\n' "writing $SIZE_MB MB to stdio: (median of $RUNS)" "wall s" "x xorriso"
for name in xorriso internal system; do
  m=$(median "${WALLS[$name]}")
  printf '%-38s %9.2f %9.2f   runs:%s\n' "$name" "$m" "$(echo "scale=3; $m / $X" | bc)" "${WALLS[$name]}"
done
I=$(median "${WALLS[internal]}")
if [ "$(echo "$I <= 1.10 * $X" | bc)" != 1 ]; then
  echo "Internal method above 1.10 x xorriso" >&2
  exit 1
fi
