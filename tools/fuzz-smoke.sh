#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly on its seeds.
# Usage: tools/fuzz-smoke.sh [BUILD_DIR] [SECONDS_PER_TARGET]
# Longer runs while working on a reader: run the fuzzer by hand with
# -max_total_time=600 (see tests/fuzz/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${2:-20}

# Warnings are errors in the main build; clang's extra warnings must not stop
# this one.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_BENCH=OFF -DQV_WERROR=OFF >/dev/null

targets=()
for source in tests/fuzz/*Fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  seeds="tests/data/fuzz/${target%Fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" >"$build/$target.log" 2>&1; then
    echo "fuzz: $target FAILED; see $build/$target.log"
    tail -n 40 "$build/$target.log"
    failed=1
  fi
  rm -rf "$corpus"
done
exit $failed
