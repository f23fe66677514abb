#!/usr/bin/env bash
# Installs what the benchmarks need, builds them (Release, in build-bench) and runs them all:
# start-up, memory and idle figures of the whole program, with stores of 0 to 10,000 presets
# and after a SIGTERM with the store's file cold, next to a bare Qt window in an X server of its
# own and a session bus of the run's, the libraries mapped at start and the syncs of a start,
# the time until the preset list is filled, the list dropped down with 10 and 10,000 presets
# and a slider drag next to a QSlider, driven from outside;
# a second start raising the running window; the history window and its CSV
# export with 10 to 10,000 entries; drag steps and button paints next to
# stock widgets; saving, loading and deleting a preset with 10,000 presets next to the same
# with 10, and with a name of 10,000 characters next to a short one; ComputeAges; the batch
# command line next to pandas and to a mawk pass over the same table. Ends with a
# table of the ratios against their goals. Takes several minutes; nothing here touches the
# user's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
lumetra_apt_install $LUMETRA_BUILD_PACKAGES $LUMETRA_BENCH_PACKAGES

# Debian's interpreter, which has the packaged X library, even when another comes first.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

build=build-bench
cmake --preset bench  # configures $build, as CMakePresets.json says
cmake --build "$build" -j "$(nproc)" --target lumetra bare_window make_store bench_widgets \
    bench_presets bench_core bench_results

results="$build/bench-results"
mkdir -p "$results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "== whole process (interleaved runs, medians)"
"$python" bench/measure_process.py --program "$build/ui/lumetra" --bare "$build/bench/bare_window" \
    --make-store "$build/bench/make_store" --modules "$build/lib/lumetra/modules" \
    --presets 0,100,1000,10000 --cold 1000 --runs 31 --idle 10 --json "$results/process.json"

# The offscreen platform says at every hover and every shown window what it cannot do (grab
# the mouse or the keyboard, raise a window); nothing else.
quiet() { "$@" 2> >(grep -v 'This plugin does not support' >&2); }

# Repetitions in random order, so that the two sides of each comparison share the machine's
# moods; the report takes medians.
interleaved=(--benchmark_enable_random_interleaving=true --benchmark_format=console)
echo "== widgets"
QT_QPA_PLATFORM=offscreen quiet "$build/bench/bench_widgets" "${interleaved[@]}" \
    --benchmark_repetitions=25 --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/widgets.json" --benchmark_out_format=json
echo "== presets"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_presets" "${interleaved[@]}" \
    --benchmark_repetitions=9 --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/presets.json" --benchmark_out_format=json
echo "== result window: explanation, report, history and its export"
QT_QPA_PLATFORM=offscreen quiet "$build/bench/bench_results" "${interleaved[@]}" \
    --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/results.json" --benchmark_out_format=json
echo "== core"
"$build/core/bench_core" "${interleaved[@]}" --benchmark_repetitions=15 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/core.json" --benchmark_out_format=json
if command -v valgrind >/dev/null; then
    echo "== instruction counts (callgrind)"
    QT_QPA_PLATFORM=offscreen "$python" bench/count_instructions.py "$build/bench/bench_widgets" \
        --json "$results/instructions.json"
    QT_QPA_PLATFORM=offscreen "$python" bench/count_instructions.py "$build/bench/bench_presets" \
        --json "$results/preset-instructions.json"
fi

echo "== second start until the running window is on top (median of 9)"
# The reliability check that asserts the goal, run on this build; it prints its rounds.
"$python" tests/reliability/test_reliability.py --binary "$build/ui/lumetra" \
    --artifacts "$results/raise-artifacts" -k test_second_start_raises_within_the_goal \
    2>&1 | tee "$results/raise.log" | grep 'second start to window on top' || true

echo "== batch command line next to pandas and a mawk pass"
"$python" bench/batch_compare.py --program "$build/ui/lumetra" --json "$results/batch.json"

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, Qt $(qtpaths6 --qt-version 2>/dev/null || echo 6), Linux $(uname -r)"
"$python" bench/report.py "$results"
