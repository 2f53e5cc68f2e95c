#!/usr/bin/env bash
# Runs the built program the way a timer would: no display, a private home,
# logging on. Usage: tools/demo.sh <path of the built quorvalen>
set -euo pipefail

program=${1:?usage: tools/demo.sh <path of the built quorvalen>}
program=$(readlink -f "$program")
[ -x "$program" ] || { echo "demo: $program is not an executable program" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvalen-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/Documents" "$work/run" "$work/data/letters"
printf 'Dear Ann,\nthe backup ran.\n' > "$work/data/letters/ann.txt"
head -c 200000 /dev/urandom > "$work/data/photo.bin"
seq 1 20000 > "$work/data/numbers.txt"

echo "== quorvalen /Log /Backup /Source$work/data /Dest$work/demo.zip (no display)"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" \
    "$program" /Log /Backup "/Source$work/data" "/Dest$work/demo.zip"
status=$?
set -e
echo "== exit code: $status"

log="$(dirname "$program")/QVLog.txt"
[ -f "$log" ] || log="$home/Documents/QVLog.txt"
echo "== activity log ($log)"
cat "$log"
echo
echo "== settings ($home/.config/quorvalen/registry.reg)"
cat "$home/.config/quorvalen/registry.reg" 2>/dev/null || echo "(none written)"
exit "$status"
