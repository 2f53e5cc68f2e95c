#!/usr/bin/env bash
# The desktop files as built: the entry, the AppStream data and the manual
# page pass Debian's validators with no error, the job type loads into a
# MIME database, and every icon size is rendered at its size.
# Usage: desktop_files_test.sh <build folder of res/desktop>
set -euo pipefail
. "$(dirname "$0")/common.sh"
built=${1:?usage: desktop_files_test.sh <build folder of res/desktop>}
source_dir=$(cd "$(dirname "$0")/../../res/desktop" && pwd)

need_peer desktop-file-validate desktop-file-utils
need_peer appstreamcli appstream
need_peer man man-db
need_peer update-mime-database shared-mime-info
need_peer python3 python3

out=$(desktop-file-validate "$source_dir/org.quorvalen.Quorvalen.desktop" 2>&1) ||
  fail "desktop-file-validate refuses the desktop entry: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks on the desktop entry: $out"

out=$(appstreamcli validate --no-net "$built/org.quorvalen.Quorvalen.metainfo.xml" 2>&1) ||
  fail "appstreamcli refuses the AppStream data: $out"

[ -s "$built/man/quorvalen.1.gz" ] || fail "the compressed manual page was not built"
warnings=$(MANWIDTH=80 man --warnings -l "$built/man/quorvalen.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings reports: $warnings"
page=$(MANWIDTH=80 man -l "$built/man/quorvalen.1.gz" 2>/dev/null)
# Every switch --help lists appears in the page.
for switch in /Backup /Restore /Verify /Calculate /Job /Source /Source@ /Dest /Log /Logstatus \
              /OverwriteZip /NoDelTemp /Prompt /Explorer /Configure /RestoreSingle /Register \
              /Unregister --help --version QUORVALEN_VOLUMES QUORVALEN_PASSWORD XDG_CONFIG_HOME \
              XDG_DATA_HOME XDG_STATE_HOME /etc/quorvalen/registry.reg 'EXIT STATUS'; do
  grep -qF -- "$switch" <<<"$page" || fail "the manual page does not mention $switch"
done
grep -qF 'quorvalen /Backup "/Job' <<<"$page" || fail "the manual page has no timer-run backup example"
grep -q '@[A-Z_]*@' <<<"$page" && fail "the manual page holds an unreplaced @VARIABLE@"

# The job type loads into a MIME database and claims *.qv and the job's
# first line.
mkdir -p "$scratch/mime/packages"
cp "$source_dir/quorvalen.xml" "$scratch/mime/packages/"
out=$(XDG_DATA_HOME="$scratch" update-mime-database "$scratch/mime" 2>&1) || fail "update-mime-database refuses quorvalen.xml: $out"
[ -z "$out" ] || fail "update-mime-database has remarks on quorvalen.xml: $out"
grep -qx '50:application/x-quorvalen-job:\*\.qv' "$scratch/mime/globs2" ||
  fail "the MIME database does not map *.qv to application/x-quorvalen-job: $(cat "$scratch/mime/globs2")"
grep -q 'application/x-quorvalen-job:application-x-quorvalen-job' "$scratch/mime/icons" ||
  fail "the MIME database has no icon for the job type"

# Each PNG is the size its folder names.
python3 - "$built/icons/hicolor" <<'PY' || fail "an icon is missing or of the wrong size"
import pathlib, struct, sys
root = pathlib.Path(sys.argv[1])
sizes = [16, 22, 24, 32, 48, 64, 128, 256]
for size in sizes:
    for icon in ("apps/org.quorvalen.Quorvalen.png", "mimetypes/application-x-quorvalen-job.png"):
        path = root / f"{size}x{size}" / icon
        data = path.read_bytes()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            sys.exit(f"{path} is not a PNG file")
        width, height = struct.unpack(">II", data[16:24])
        if (width, height) != (size, size):
            sys.exit(f"{path} is {width}x{height}, not {size}x{size}")
PY
echo "desktop files: all checks passed"
