#!/usr/bin/env bash
# The Debian package: built by CPack from the release build, accepted by
# lintian with no error, and working when unpacked into a scratch root: the
# installed program answers --version and --help and backs up a folder into
# an archive unzip accepts; the installed desktop files pass their
# validators and map the job type to the program; /Register from the
# installed program leaves the package's entries to serve.
# Usage: package_test.sh <source folder> <release build folder>
set -euo pipefail
. "$(dirname "$0")/common.sh"
source_dir=${1:?usage: package_test.sh <source folder> <release build folder>}
release=${2:?usage: package_test.sh <source folder> <release build folder>}

need_peer cmake cmake
need_peer ninja ninja-build
need_peer dpkg-deb dpkg
need_peer dpkg-shlibdeps dpkg-dev
need_peer lintian lintian
need_peer unzip unzip
need_peer desktop-file-validate desktop-file-utils
need_peer appstreamcli appstream
need_peer man man-db
need_peer update-mime-database shared-mime-info
need_peer xdg-mime xdg-utils

# make test builds the release folder first, so this normally only packs.
if [ ! -f "$release/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null ||
    fail "cannot configure the release build in $release"
fi
log="$scratch/package.log"
cmake --build "$release" -j 2 --target package >"$log" 2>&1 ||
  fail "building the package failed: $(tail -30 "$log")"
version=$(sed -n '1s/^quorvalen (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog")
deb="$release/quorvalen_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "the package $deb was not written: $(ls "$release"/*.deb 2>&1)"

# Control data.
info=$(dpkg-deb --info "$deb")
for field in "Package: quorvalen" "Version: $version" "Section: utils" "Priority: optional" \
             "Maintainer: " "Description: back up folders and files into standard Zip archives"; do
  grep -qF "$field" <<<"$info" || fail "the control file lacks \"$field\": $info"
done
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libc6 (>=' <<<"$depends" || fail "Depends was not computed from the program's libraries: '$depends'"
grep -q 'libburn' <<<"$depends" || fail "Depends lacks the disc library the program links: '$depends'"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/quorvalen/registry.reg ] ||
  fail "/etc/quorvalen/registry.reg is not a conffile"

# lintian: no errors (warnings and notes are printed for the reader).
# Exit status 2 means it could not check at all.
status=0
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1) || status=$?
echo "$lintian_out"
[ "$status" -ne 2 ] || fail "lintian could not check the package: $lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
  fail "lintian reports errors: $(grep '^E: ' <<<"$lintian_out")"
fi

# Unpack into a scratch root.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/quorvalen etc/quorvalen/registry.reg usr/share/man/man1/quorvalen.1.gz \
         usr/share/applications/org.quorvalen.Quorvalen.desktop \
         usr/share/mime/packages/quorvalen.xml \
         usr/share/metainfo/org.quorvalen.Quorvalen.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.quorvalen.Quorvalen.svg \
         usr/share/icons/hicolor/scalable/mimetypes/application-x-quorvalen-job.svg \
         usr/share/doc/quorvalen/copyright usr/share/doc/quorvalen/changelog.Debian.gz; do
  [ -f "$root/$f" ] || fail "the package does not install /$f"
done
for size in 16 22 24 32 48 64 128 256; do
  for f in apps/org.quorvalen.Quorvalen.png mimetypes/application-x-quorvalen-job.png; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/$f" ] ||
      fail "the package does not install the ${size}x${size} icon $f"
  done
done
program="$root/usr/bin/quorvalen"

out=$(desktop-file-validate "$root/usr/share/applications/org.quorvalen.Quorvalen.desktop" 2>&1) ||
  fail "desktop-file-validate refuses the installed entry: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks on the installed entry: $out"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvalen.Quorvalen.metainfo.xml" 2>&1) ||
  fail "appstreamcli refuses the installed AppStream data: $out"
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/quorvalen.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings reports on the installed page: $warnings"

# The installed program, in a private home with no display.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$scratch/run"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

out=$("$program" --version) || fail "the installed program's --version failed"
[[ "$out" == "Quorvalen Version ${version%-*}"* ]] || fail "--version prints '$out', not version ${version%-*}"
out=$("$program" --help) || fail "the installed program's --help failed"
for switch in /Backup /Restore /Job /Source /Dest /Register /Unregister "Exit codes"; do
  grep -qF -- "$switch" <<<"$out" || fail "--help does not mention $switch"
done

sample="$scratch/sample"
mkdir -p "$sample/Letters" "$sample/Pictures"
printf 'Dear Ann,\nthe packaged program works.\n' > "$sample/Letters/ann.txt"
seq 1 20000 > "$sample/Pictures/numbers.txt"
mkdir -p "$scratch/backups"
out=$("$program" /Backup "/Source$sample" "/Dest$scratch/backups/sample.zip" 2>&1) ||
  fail "the installed program's /Backup failed: $out"
archive=$(sed -n 's/^Archive: //p' <<<"$out")
[ -f "$archive" ] || fail "/Backup names no archive that exists: $out"
unzip -tq "$archive" >/dev/null || fail "unzip -t rejects the archive: $(unzip -t "$archive" 2>&1)"
listing=$(unzip -Z1 "$archive")
for member in Letters/ann.txt Pictures/numbers.txt; do
  grep -q "$member\$" <<<"$listing" || fail "the archive lacks $member: $listing"
done
[ "$(unzip -p "$archive" "$(grep 'numbers.txt$' <<<"$listing")" | md5sum)" = "$(md5sum < "$sample/Pictures/numbers.txt")" ] ||
  fail "numbers.txt does not come back from the archive unchanged"

# The system-wide entries, as the package's triggers leave them, map the job
# type to the program for a user with nothing of their own.
update-mime-database "$root/usr/share/mime" >/dev/null 2>&1 ||
  fail "update-mime-database refuses the installed quorvalen.xml"
export XDG_DATA_DIRS="$root/usr/share"
handler=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default application/x-quorvalen-job)
[ "$handler" = org.quorvalen.Quorvalen.desktop ] ||
  fail "with the package's files, xdg-mime query default gives '$handler'"

# /Register from the installed program writes nothing of its own, and
# removes a user entry that would hide the package's.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Quorvalen\nExec=/old/build/quorvalen %%f\nMimeType=application/x-quorvalen-job;\n' \
  > "$XDG_DATA_HOME/applications/org.quorvalen.Quorvalen.desktop"
out=$("$program" /Register 2>&1) || fail "/Register from the installed program failed: $out"
[ ! -e "$XDG_DATA_HOME/applications/org.quorvalen.Quorvalen.desktop" ] ||
  fail "/Register from the installed program left the user entry that hides the package's"
[ ! -e "$XDG_DATA_HOME/mime/packages/quorvalen.xml" ] ||
  fail "/Register from the installed program wrote a user copy of the job type"
handler=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default application/x-quorvalen-job)
[ "$handler" = org.quorvalen.Quorvalen.desktop ] ||
  fail "after /Register from the installed program, xdg-mime query default gives '$handler'"
echo "package: all checks passed ($deb)"
