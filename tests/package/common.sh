# Shared by the package and desktop tests: failing with a clear message, and
# requiring the peer programs the checks run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# need_peer PROGRAM PACKAGE: fails unless PROGRAM is on PATH.
need_peer() {
  command -v "$1" >/dev/null 2>&1 ||
    fail "the peer program $1 is missing; install the Debian package $2 (tools/install-deps does)"
}

# A scratch folder removed when the script ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvalen-package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
