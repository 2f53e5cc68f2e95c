#!/bin/bash
# Calculate of a 200,000-file tree side by side with find, and clearing the
# archive marks of all of them.
#
# Usage: bench/calculate.sh [RUNS]          (default 5 runs each, the best is kept)
# Env:   WORK=/tmp/quorvalen-bench-calculate  scratch folder; the tree is kept
#                                           there between runs (WORK/tree)
#        FILES=200000                       files in the tree
#        QV_BINARY=path                     the program (default: a release build
#                                           in build/bench-calculate, made when missing)
#        BENCH_CALCULATE=path               the in-process driver (same build)
#
# Rows (warm page cache, same tree):
#   find                  find TREE -printf '%s\n'   (stats every entry)
#   quorvalen /Calculate  the unattended Calculate command, Summary report
#   ratio                 goal: at most 1.5 x find
# Then bench_calculate: clearing 200,000 marks (goal: a few seconds), the
# Calculate run in-process, and an Incremental Calculate that looks up every
# file's mark.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-5}
WORK=${WORK:-/tmp/quorvalen-bench-calculate}
FILES=${FILES:-200000}
BUILD=$ROOT/build/bench-calculate
QV=${QV_BINARY:-$BUILD/src/startup/quorvalen}
DRIVER=${BENCH_CALCULATE:-$BUILD/bench/bench_calculate}
TREE=$WORK/tree

if [ ! -x "$QV" ] || [ ! -x "$DRIVER" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=OFF \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
  cmake --build "$BUILD" --target quorvalen bench_calculate -j2 >/dev/null
  QV=$BUILD/src/startup/quorvalen
  DRIVER=$BUILD/bench/bench_calculate
fi

# The tree: FILES files of 0 to 4 KiB in 3 levels of folders (10 x 20 x n),
# a few hidden ones among them. Kept when it already has the right count.
if [ "$(cat "$WORK/tree.count" 2>/dev/null)" != "$FILES" ]; then
  rm -rf "$TREE" "$WORK/tree.count"
  mkdir -p "$TREE"
  python3 - "$TREE" "$FILES" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
folders = [os.path.join(root, "p%02d" % a, "q%02d" % b) for a in range(10) for b in range(20)]
for f in folders:
    os.makedirs(f, exist_ok=True)
blob = os.urandom(4096)
for n in range(files):
    name = ("." if n % 97 == 0 else "") + "file%06d.%s" % (n, ("txt", "doc", "jpg", "c")[n % 4])
    with open(os.path.join(folders[n % len(folders)], name), "wb") as out:
        out.write(blob[: (n * 37) % 4097])
PY
  echo "$FILES" > "$WORK/tree.count"
fi

mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.state" \
  XDG_CACHE_HOME="$WORK/home/.cache" XDG_DATA_HOME="$WORK/home/.local/share"
cat > "$WORK/job.qv" <<JOB
[Included Folders]
$TREE

[Options]
Backup Type = 0
Report Type = 1
Hidden and System Files = True
JOB

# best LABEL COMMAND...: "wall cpu" of the fastest of RUNS runs (cpu = user + system).
best() {
  local label=$1; shift
  local best_wall="" best_cpu="" TIMEFORMAT='%R %U %S' wall user sys
  for ((i = 0; i < RUNS; i++)); do
    { time "$@" >"$WORK/out" 2>"$WORK/err"; } 2>"$WORK/time" ||
      { echo "$label failed:" >&2; cat "$WORK/err" >&2; exit 1; }
    read -r wall user sys < "$WORK/time"
    if [ -z "$best_wall" ] || (( $(echo "$wall < $best_wall" | bc -l) )); then
      best_wall=$wall
      best_cpu=$(echo "$user + $sys" | bc -l)
    fi
  done
  echo "$best_wall $best_cpu"
}

find "$TREE" -printf '%s\n' >/dev/null # warm the cache
read -r t_find c_find < <(best find find "$TREE" -printf '%s\n')
entries=$(wc -l < "$WORK/out")
read -r t_calc c_calc < <(best calculate "$QV" /Calculate "/Job$WORK/job.qv")
counted=$(sed -n 's/^Total Files: *//p' "$WORK/out" | tr -d ',.')
files=$(find "$TREE" -type f | wc -l)
if [ "$counted" != "$files" ]; then
  echo "Calculate counted $counted files, the tree has $files" >&2
  exit 1
fi

printf '%-24s %10s %10s %s\n' "tool" "wall s" "cpu s" "note"
printf '%-24s %10.3f %10.3f %s\n' "find -printf %s" "$t_find" "$c_find" "$entries entries"
printf '%-24s %10.3f %10.3f %s\n' "quorvalen /Calculate" "$t_calc" "$c_calc" "$counted files"
printf '%-24s %10.2f %10.2f %s\n' "ratio" "$(echo "$t_calc / $t_find" | bc -l)" \
  "$(echo "$c_calc / $c_find" | bc -l)" "goal <= 1.5 (wall)"
echo
BENCH_TREE=$TREE "$DRIVER" --benchmark_counters_tabular=true
