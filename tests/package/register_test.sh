#!/usr/bin/env bash
# /Register and /Unregister of a program run from its build folder, in a
# scratch home: the desktop's own tools (xdg-mime, gio, the MIME cache) see
# the job type handled by the program, the entry launches this very program
# even from a folder whose name needs quoting, and /Unregister takes it all
# away again.
# Usage: register_test.sh <path of the built quorvalen>
set -euo pipefail
. "$(dirname "$0")/common.sh"
program=${1:?usage: register_test.sh <path of the built quorvalen>}

need_peer xdg-mime xdg-utils
need_peer gio libglib2.0-bin
need_peer desktop-file-validate desktop-file-utils
need_peer update-mime-database shared-mime-info
need_peer update-desktop-database desktop-file-utils

# A copy of the program in a folder whose name holds a blank, quotes, a
# dollar sign, a backquote and a backslash: the Exec line must survive all
# of them.
odd="$scratch/my \"build\" \$HOME \`date\` \\ it's"
mkdir -p "$odd"
cp "$program" "$odd/quorvalen"
copy="$odd/quorvalen"

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_DATA_DIRS="$scratch/system-share"   # no system entries of ours
export XDG_CURRENT_DESKTOP=X-Generic
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_DATA_DIRS"
data=$XDG_DATA_HOME
entry="$data/applications/org.quorvalen.Quorvalen.desktop"

# An entry an earlier build wrote under the old id must not stay beside
# the new one.
mkdir -p "$data/applications"
printf '[Desktop Entry]\nType=Application\nName=Quorvalen\nExec=/old/quorvalen %%f\nMimeType=application/x-quorvalen-job;\n' \
  > "$data/applications/quorvalen.desktop"

# A "%" in the path cannot be started by every desktop: refused, with
# nothing written.
mkdir -p "$scratch/100%"
cp "$program" "$scratch/100%/quorvalen"
status=0
out=$("$scratch/100%/quorvalen" /Register 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "/Register from a folder with \"%\" gave $status, not 1: $out"
grep -q '"%"' <<<"$out" || fail "/Register from a folder with \"%\" does not say why: $out"
[ ! -e "$entry" ] || fail "/Register from a folder with \"%\" wrote an entry"

out=$("$copy" /Register 2>&1) || fail "/Register failed: $out"
[ ! -e "$data/applications/quorvalen.desktop" ] || fail "/Register left the old entry quorvalen.desktop"
for f in applications/org.quorvalen.Quorvalen.desktop mime/packages/quorvalen.xml \
         icons/hicolor/scalable/apps/org.quorvalen.Quorvalen.svg \
         icons/hicolor/scalable/mimetypes/application-x-quorvalen-job.svg \
         icons/hicolor/48x48/apps/org.quorvalen.Quorvalen.png \
         icons/hicolor/256x256/mimetypes/application-x-quorvalen-job.png; do
  [ -s "$data/$f" ] || fail "/Register did not write $f"
done
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses the registered entry: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks on the registered entry: $out"

# The caches were refreshed: the MIME database knows *.qv, the desktop
# database maps the type to the entry.
grep -qx '50:application/x-quorvalen-job:\*\.qv' "$data/mime/globs2" ||
  fail "/Register did not refresh the MIME database in $data/mime"
grep -q '^application/x-quorvalen-job=org.quorvalen.Quorvalen.desktop;' "$data/applications/mimeinfo.cache" ||
  fail "/Register did not refresh the desktop database: $(cat "$data/applications/mimeinfo.cache" 2>&1)"

handler=$(xdg-mime query default application/x-quorvalen-job)
[ "$handler" = org.quorvalen.Quorvalen.desktop ] ||
  fail "xdg-mime query default gives '$handler' after /Register, not org.quorvalen.Quorvalen.desktop"

# Launch the entry the way a file manager does, with the program replaced
# by a script that records its arguments: it must be this copy, given the
# job file as one argument.
job="$scratch/Daily job.qv"
printf '[Included Folders]\n' > "$job"
mv "$copy" "$odd/quorvalen.real"
printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "%s/launched"\n' "$scratch" > "$copy"
chmod +x "$copy"
gio launch "$entry" "$job" 2>"$scratch/gio.err" || fail "gio launch refused the entry: $(cat "$scratch/gio.err")"
for _ in $(seq 100); do [ -s "$scratch/launched" ] && break; sleep 0.1; done
[ -s "$scratch/launched" ] || fail "launching the registered entry did not start the program"
expected=$(printf '%s\n%s' "$copy" "$job")
[ "$(cat "$scratch/launched")" = "$expected" ] ||
  fail "the entry started: $(cat "$scratch/launched"); expected: $expected"
mv "$odd/quorvalen.real" "$copy"

# Registering again replaces the files in place.
out=$("$copy" /Register 2>&1) || fail "a second /Register failed: $out"

out=$("$copy" /Unregister 2>&1) || fail "/Unregister failed: $out"
for f in applications/org.quorvalen.Quorvalen.desktop mime/packages/quorvalen.xml \
         icons/hicolor/scalable/apps/org.quorvalen.Quorvalen.svg \
         icons/hicolor/48x48/apps/org.quorvalen.Quorvalen.png; do
  [ ! -e "$data/$f" ] || fail "/Unregister left $f"
done
handler=$(xdg-mime query default application/x-quorvalen-job)
[ -z "$handler" ] || fail "xdg-mime query default still gives '$handler' after /Unregister"
grep -q 'x-quorvalen-job' "$data/mime/globs2" 2>/dev/null &&
  fail "the MIME database still knows the job type after /Unregister"
grep -q 'x-quorvalen-job' "$data/applications/mimeinfo.cache" 2>/dev/null &&
  fail "the desktop database still maps the job type after /Unregister"

# Unregistering what is not registered is no error.
out=$("$copy" /Unregister 2>&1) || fail "a second /Unregister failed: $out"
echo "register: all checks passed"
