#!/usr/bin/env bash
# Builds the Debian package and checks what a packager and a user get from it: lintian finds
# nothing, not even a pedantic, informational or experimental tag (the one override in
# packaging/lintian-overrides says why), the declared dependencies, a menu entry whose command
# and icon are in the package, the manual, and a program that starts, tells its version and
# computes a table.
set -euo pipefail
build_dir=$1
app_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build_dir"
cpack --config CPackConfig.cmake -B "$work/out" >/dev/null
deb=$(ls "$work"/out/lumetra_*.deb)

if command -v lintian >/dev/null; then
    # Lintian refuses to judge as root unless told; it reads the package, nothing else.
    lintian --allow-root --pedantic --info --display-experimental \
        --fail-on error,warning,info,pedantic,experimental "$deb" ||
        { echo "lintian found something to report"; exit 1; }
else
    echo "lintian is not installed"; exit 1
fi

# Depends: what the program cannot start without, each package once; Recommends: what it runs
# without (its own texts instead of Qt's, another font, no Wayland without XWayland).
names() { tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//' | sed '/^$/d'; }
depends=$(dpkg-deb -f "$deb" Depends | names)
recommends=$(dpkg-deb -f "$deb" Recommends | names)
twice=$(sort <<<"$depends" | uniq -d)
[ -z "$twice" ] || { echo "Depends names these more than once:" $twice; exit 1; }
for dep in libqt6widgets6 libqt6gui6 libqt6svg6 libsqlite3-0; do
    grep -qx "$dep" <<<"$depends" || { echo "Depends lacks $dep:" $depends; exit 1; }
done
for dep in fonts-wine qt6-translations-l10n qt6-wayland; do
    grep -qx "$dep" <<<"$recommends" || { echo "Recommends lacks $dep:" $recommends; exit 1; }
    ! grep -qx "$dep" <<<"$depends" || { echo "$dep is in Depends, the program runs without it"; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/$app_id.desktop"
[ -f "$desktop" ] || { echo "no desktop entry"; exit 1; }
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || { echo "Exec=$exec_name is not in the package"; exit 1; }
for size in 16 32 48 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] ||
        { echo "no ${size}px icon $icon_name"; exit 1; }
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || { echo "no SVG icon"; exit 1; }
[ -f "$root/usr/share/metainfo/$app_id.metainfo.xml" ] || { echo "no metainfo"; exit 1; }
[ -f "$root/usr/share/man/man1/$exec_name.1.gz" ] || { echo "no manual page"; exit 1; }
[ -f "$root/usr/share/doc/lumetra/copyright" ] || { echo "no copyright file"; exit 1; }

# The menu, the software centre and the manual call the program by the same name and summary.
name=$(sed -n 's/^Name=//p' "$desktop")
summary=$(sed -n 's/^Comment=//p' "$desktop")
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
grep -q "<name>$name</name>" "$metainfo" || { echo "metainfo name differs from $name"; exit 1; }
grep -q "<summary>$summary</summary>" "$metainfo" || { echo "metainfo summary differs"; exit 1; }
zcat "$root/usr/share/man/man1/$exec_name.1.gz" | grep -qxF "$exec_name \\- $summary" ||
    { echo "the manual's NAME line differs from '$summary'"; exit 1; }
zcat "$root/usr/share/man/man1/$exec_name.1.gz" | grep -q "\"$name " ||
    { echo "the manual's title does not name $name"; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
program="$root/usr/bin/$exec_name"

# The command line needs no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
package_version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "Lumetra ${package_version%-*}" ] ||
    { echo "--version says '$version', the package is $package_version"; exit 1; }
statements_none=000000000000000000000000000
statements_good=000000000000000000000000111
result=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --batch - <<EOF2
sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements
m,20,65,110,80,10,3,1,$statements_none
m,45,65,110,80,60,30,0,$statements_good
f,20,65,110,80,10,3,1,$statements_none
EOF2
)
expected="sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements,biological_age,due_biological_age,difference,band,verdict
m,20,65,110,80,10,3,1,$statements_none,51.4100,31.1800,20.2300,5,Ускоренное старение.
m,45,65,110,80,60,30,0,$statements_good,37.7000,46.9050,-9.2050,1,Замедленное старение.
f,20,65,110,80,10,3,1,$statements_none,29.0700,28.9200,0.1500,3,Соответствие биологического возраста календарному."
[ "$result" = "$expected" ] || { echo "the packaged batch gave:"; echo "$result"; exit 1; }

# The packaged program starts its window and keeps running until it is asked to stop.
QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the packaged program did not keep running"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "package ok: $(basename "$deb")"
