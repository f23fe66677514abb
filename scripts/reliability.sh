#!/usr/bin/env bash
# The long reliability runs: each fuzzer for ten minutes (LUMETRA_FUZZ_SECONDS), then the
# model-based preset tests (one window, and two copies of the program on one store) and the
# crash-safety test in their long form. The quick forms of all of these are part of
# scripts/test.sh.
#   scripts/reliability.sh          everything
#   scripts/reliability.sh fuzz     only the fuzzers
#   scripts/reliability.sh tests    only the long tests
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
. scripts/packages.sh
# shellcheck disable=SC2086
lumetra_apt_install $LUMETRA_BUILD_PACKAGES $LUMETRA_TEST_PACKAGES
jobs=$(nproc)
seconds=${LUMETRA_FUZZ_SECONDS:-600}
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ "$what" = all ] || [ "$what" = fuzz ]; then
    cmake --preset fuzz  # the configurations are in CMakePresets.json
    cmake --build build-fuzz -j "$jobs" --target fuzz_ages fuzz_store_file fuzz_store_ini
    pids=()
    for target in core/fuzz/fuzz_ages presets/fuzz/fuzz_store_file presets/fuzz/fuzz_store_ini; do
        name=$(basename "$target")
        # Seeds of their own for the two store fuzzers, one folder for the others.
        seeds="$(dirname "$target")/corpus"
        [ -d "$seeds/$name" ] && seeds="$seeds/$name"
        work="build-fuzz/long-corpus-$name"
        mkdir -p "$work"
        # Leaks are checked once at exit: Qt's caches make per-input checks report noise.
        extra=()
        case "$name" in fuzz_store_*) extra=(-detect_leaks=0) ;; esac
        (cd build-fuzz && "./$target" "${extra[@]}" -max_total_time="$seconds" -timeout=10 \
            -print_final_stats=1 "../$work" "../$seeds" \
            >"long-$name.log" 2>&1) &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    for name in fuzz_ages fuzz_store_file fuzz_store_ini; do
        echo "$name: $(grep -E '^stat::number_of_executed_units' "build-fuzz/long-$name.log" || echo 'no stats')"
    done
    if [ "$status" -ne 0 ]; then
        echo "a fuzzer found a fault; see build-fuzz/long-*.log" >&2
        exit 1
    fi
fi

if [ "$what" = all ] || [ "$what" = tests ]; then
    cmake --preset reliability
    cmake --build build-reliability -j "$jobs"
    LUMETRA_RELIABILITY_LONG=1 QTEST_FUNCTION_TIMEOUT=3600000 ctest --test-dir build-reliability -V \
        -R '^(tst_preset_model|tst_crash_safety)$'
fi
