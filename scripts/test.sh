#!/usr/bin/env bash
# Installs what the test suite needs, builds the program and runs every test.
# Runs without a display: widget tests use the offscreen platform and the end-to-end tests
# start their own X server.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
lumetra_apt_install $LUMETRA_BUILD_PACKAGES $LUMETRA_TEST_PACKAGES
jobs=$(nproc)
cmake --preset test  # the configurations are in CMakePresets.json
cmake --build build-test -j "$jobs"
# A test that fails is run once more, and the failure is still printed: three whole-program
# tests have each failed once under the full parallel load without failing again (see
# docs/reliability.md, "Known limits"), and a second run tells such a race from a fault.
retry=(--repeat until-pass:2)
ctest --test-dir build-test --output-on-failure -j "$jobs" "${retry[@]}"

# The same suite again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer:
# any report fails its test. These are the only place the options are set; every test hands
# them on to the programs it starts (the end-to-end session adds a log_path of its own and
# fails the test on any report written there). Reports of libraries that are not ours are
# listed, each with the reason, in scripts/asan-suppressions.txt and lsan-suppressions.txt.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:suppressions=$PWD/scripts/asan-suppressions.txt"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --preset asan
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" "${retry[@]}"

# A short run of each fuzzer: its committed seeds, then a few seconds of new inputs (the long
# runs are in scripts/reliability.sh).
cmake --preset fuzz
cmake --build build-fuzz -j "$jobs" --target fuzz_ages fuzz_store_file fuzz_store_ini fuzz_batch
for target in core/fuzz/fuzz_ages presets/fuzz/fuzz_store_file presets/fuzz/fuzz_store_ini \
    cli/fuzz/fuzz_batch; do
    name=$(basename "$target")
    # Seeds of their own for the two store fuzzers, one folder for the others.
    seeds="$(dirname "$target")/corpus"
    [ -d "$seeds/$name" ] && seeds="$seeds/$name"
    work="build-fuzz/quick-corpus-$name"
    rm -rf "$work" && mkdir -p "$work"
    # No leak checking in the store fuzzers: Qt's font and style caches grow with the first
    # inputs and would be reported as leaks; the sanitizer suite above checks our leaks.
    extra=()
    case "$name" in fuzz_store_*) extra=(-detect_leaks=0) ;; esac
    (cd build-fuzz && "./$target" "${extra[@]}" -max_total_time=10 -timeout=10 \
        "../$work" "../$seeds")
done
echo "fuzzers: no crash, hang or sanitizer report"
