#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
lumetra_apt_install $LUMETRA_BUILD_PACKAGES
# Without -Werror: a newer compiler's new warning must not keep the program from starting.
cmake --preset run
cmake --build --preset run
exec ./build/ui/lumetra
