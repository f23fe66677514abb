# Debian packages the program needs to build and run, and those the test suite adds.
# Sourced by scripts/run.sh and scripts/test.sh.
LUMETRA_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6 libgl-dev fonts-wine"
LUMETRA_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool x11-utils imagemagick python3 python3-pyatspi at-spi2-core dbus dbus-x11 appstream desktop-file-utils dpkg-dev file fakeroot"

lumetra_apt_install() {
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}
