#!/usr/bin/env bash
# Builds the Debian package and checks what a user gets from it: the declared dependencies,
# a menu entry whose command and icon are in the package, and a program that starts.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build_dir"
cpack --config CPackConfig.cmake -B "$work/out" >/dev/null
deb=$(ls "$work"/out/lumetra_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-wine; do
    grep -q "$dep" <<<"$depends" || { echo "Depends lacks $dep: $depends"; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/org.quelvo.Lumetra.desktop"
[ -f "$desktop" ] || { echo "no desktop entry"; exit 1; }
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || { echo "Exec=$exec_name is not in the package"; exit 1; }
for size in 16 32 48 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] ||
        { echo "no ${size}px icon $icon_name"; exit 1; }
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || { echo "no SVG icon"; exit 1; }
[ -f "$root/usr/share/metainfo/org.quelvo.Lumetra.metainfo.xml" ] || { echo "no metainfo"; exit 1; }

# The packaged program starts and keeps running until it is asked to stop.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/$exec_name" &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the packaged program did not keep running"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "package ok: $(basename "$deb")"
