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
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_BUILD_TESTS=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"
