# Debian packages the program needs to build and run (on X11 and on Wayland), those the test
# suite adds (weston: the end-to-end test in a Wayland session; openbox: the focus test under a
# window manager) and those the benchmarks add.
# Sourced by scripts/run.sh, scripts/test.sh and scripts/bench.sh.
LUMETRA_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libqt6svg6 libgl-dev fonts-wine qt6-translations-l10n qt6-wayland libsqlite3-dev"
LUMETRA_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool x11-utils imagemagick python3 python3-pyatspi at-spi2-core dbus dbus-x11 orca openbox appstream desktop-file-utils dpkg-dev debhelper file fakeroot lintian poppler-utils weston strace python3-xlib python3-gi tzdata"
# What scripts/bench.sh adds: Google Benchmark, an X server and a session bus for the
# whole-process figures, the X library for watching windows being mapped, strace for the syncs
# at start, what the reliability check of the raise drives the program with, callgrind for
# instruction counts, and pandas and mawk (timed by GNU time) as the yardsticks of the batch
# command line.
LUMETRA_BENCH_PACKAGES="libbenchmark-dev xvfb xauth dbus python3 python3-xlib strace xdotool python3-pyatspi at-spi2-core valgrind python3-pandas mawk time"

lumetra_apt_install() {
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}
