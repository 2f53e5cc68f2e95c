#!/usr/bin/env bash
# Backs up a small sample tree with a real job file, the way a timer would (no
# display, a private home, logging on), verifies the archive and shows where
# the archive and its report are.
# Usage: tools/demo.sh <path of the built quorvalen>   (make demo passes the release build)
# Env:   DEMO_DIR  where the sample, job and archive go (default: a new folder
#                  under $TMPDIR, kept so the archive can be looked at)
set -euo pipefail

program=${1:?usage: tools/demo.sh <path of the built quorvalen>}
program=$(readlink -f "$program")
[ -x "$program" ] || { echo "demo: $program is not an executable program" >&2; exit 1; }

demo=${DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/quorvalen-demo.XXXXXX")}
rm -rf "$demo"
mkdir -p "$demo"/{sample,backups,home/Documents}
S="$demo/sample"

# A tree with the usual awkward members.
mkdir -p "$S/Documents/Letters/2026" "$S/Pictures/Holiday trip" "$S/Projects/.git"
printf 'Dear Ann,\nthe backup works.\n' > "$S/Documents/Letters/2026/letter to ann.txt"
printf 'Grüße aus Köln\n' > "$S/Documents/Letters/Ünïcödé – naïve résumé.txt"
: > "$S/Documents/empty file.txt"
printf '[core]\n\tbare = false\n' > "$S/Projects/.git/config"
printf 'hidden settings\n' > "$S/.hidden-settings"
seq 1 200000 > "$S/Projects/numbers.txt"
head -c 2000000 /dev/urandom > "$S/Pictures/Holiday trip/photo.raw"
printf 'scratch\n' > "$S/Projects/build.tmp"
ln -s "Documents/Letters" "$S/letters-link"

job="$demo/Demo Backup.qv"
cat > "$job" <<JOBFILE
[Included Folders]
$S

[Excluded Folders]

[Included Files]

[Excluded Files]

[Included File Types]

[Excluded File Types]
*.tmp

[Options]
Backup Zip File = $demo/backups/demo.zip
Add Date to File Name = True
Add Time to File Name = True
Add Backup Type to File Name = False
Backup Type = 0
Report Type = 2
Compression Level = Medium
Hidden and System Files = True
Verify Zip File = True
JOBFILE

# A private home: the demo leaves the user's settings and archive marks alone.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" \
        XDG_STATE_HOME="$demo/home/.state" XDG_CACHE_HOME="$demo/home/.cache" "$program" "$@"
}

echo "== quorvalen /Backup \"/Job$job\" (no display)"
run /Backup "/Job$job"

archive=$(ls -t "$demo"/backups/demo_*.zip | head -n 1)
report="${archive%.zip}.txt"

echo
echo "== quorvalen /Verify \"/Source$archive\""
run /Verify "/Source$archive" > "$demo/verify.txt" || { cat "$demo/verify.txt"; exit 1; }
grep -E "Completed|Failed|Total Files|Files With Errors" "$demo/verify.txt" || true
if command -v unzip > /dev/null; then
    echo
    echo "== unzip -t (another program reads it too)"
    unzip -t -q "$archive"
fi

echo
echo "== the report"
cat "$report"
echo
echo "Archive: $archive ($(stat -c %s "$archive") bytes)"
echo "Report:  $report"
