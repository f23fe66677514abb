#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ as a maintainer does, from a copy of
# the source tree, and checks what a packager and a user get from them: lintian finds nothing on
# the .changes (source, program and debug package), not even a pedantic, informational or
# experimental tag (each override in debian/ says why), a debug package for every ELF file, no
# RUNPATH, the declared dependencies, a menu entry whose command and icon are in the package, the
# manual, the session bus's service file, the program's modules where it looks for them, and a
# program that starts, tells its version, computes a table, keeps to one copy with and without a
# session bus and is started by the bus when the menu asks it to come up.
# The package's own tests are left out here (nocheck): the suite runs them itself.
set -euo pipefail
source_dir=$1
app_id=$2
# The folder of the program's modules, relative to its own: the library folder Debian's cmake
# build gives, with its multiarch part.
modules_from_program="../lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/lumetra/modules"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source as a clean clone has it, with what is not committed yet: no build trees.
version=$(cd "$source_dir" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
tree="$work/lumetra-$upstream"
mkdir "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$source_dir" --null -T - -cf - | tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
fi
tar -C "$work" --exclude="lumetra-$upstream/debian" -cf - "lumetra-$upstream" |
    xz -T0 -1 > "$work/lumetra_$upstream.orig.tar.xz"
start=$SECONDS
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc \
    >"$work/build.log" 2>&1) || { tail -n 60 "$work/build.log"; echo "dpkg-buildpackage failed"; exit 1; }
echo "dpkg-buildpackage took $((SECONDS - start)) s"
arch=$(dpkg --print-architecture)
changes="$work/lumetra_${version}_$arch.changes"
deb="$work/lumetra_${version}_$arch.deb"
dbgsym="$work/lumetra-dbgsym_${version}_$arch.deb"
for f in "$changes" "$deb" "$dbgsym" "$work/lumetra_$version.dsc" "$work/lumetra_$version.debian.tar.xz"; do
    [ -f "$f" ] || { echo "dpkg-buildpackage made no $(basename "$f")"; ls "$work"; exit 1; }
done

if command -v lintian >/dev/null; then
    # Lintian refuses to judge as root unless told; it reads the packages, nothing else.
    lintian --allow-root --pedantic --info --display-experimental \
        --fail-on error,warning,info,pedantic,experimental "$changes" ||
        { echo "lintian found something to report"; exit 1; }
    # An override that silences nothing is shown only among the classification tags.
    unused=$(lintian --allow-root -L '+>=classification' "$changes" | grep -E 'unused-override|mismatched-override' || true)
    [ -z "$unused" ] || { echo "$unused"; echo "an override silences nothing"; exit 1; }
else
    echo "lintian is not installed"; exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
# Every ELF file: no RUNPATH, and its debugging information in the debug package by build id.
elves=$(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF" && echo "$1"' sh {} \;)
[ "$(wc -l <<<"$elves")" -eq 4 ] || { echo "not the four ELF files:" $elves; exit 1; }
for elf in $elves; do
    ! readelf -d "$elf" | grep -E 'RUNPATH|RPATH' || { echo "$elf has a search path"; exit 1; }
    id=$(readelf -n "$elf" | sed -n 's/^ *Build ID: //p')
    [ -f "$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
        { echo "no debugging information for $elf ($id)"; exit 1; }
done
for debian_only in usr/share/doc/lumetra/changelog.Debian.gz usr/share/doc/lumetra/copyright \
                   usr/share/doc/lumetra/NEWS.gz; do
    [ -f "$root/$debian_only" ] || { echo "the package lacks $debian_only"; exit 1; }
done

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

# The modules the program loads (the windows, the history and printing, the guard for starts
# without a session bus), all in one folder: where the program looks, their libraries present,
# those of the history and printing declared, and no other module anywhere in the package.
for name in windows history-and-print local-guard; do
    module="$root/usr/bin/$modules_from_program/$name.so"
    [ -f "$module" ] || { echo "no module $name at usr/bin/$modules_from_program"; exit 1; }
    if ldd "$module" | grep -q 'not found'; then
        echo "the libraries of $name are missing:"; ldd "$module"; exit 1
    fi
done
elsewhere=$(find "$root" -name '*.so' -not -path "$(realpath -m "$root/usr/bin/$modules_from_program")/*")
[ -z "$elsewhere" ] || { echo "modules outside the program's folder:" $elsewhere; exit 1; }
declared="$depends $recommends"
for dep in libqt6charts6 libqt6printsupport6; do
    grep -q "$dep" <<<"$declared" || { echo "the module's $dep is not declared: $declared"; exit 1; }
done

# Started through the session bus (DBusActivatable): the service is named by the application id
# and starts the packaged program by its full path.
grep -qx "DBusActivatable=true" "$desktop" || { echo "the desktop entry is not DBusActivatable"; exit 1; }
service="$root/usr/share/dbus-1/services/$app_id.service"
[ -f "$service" ] || { echo "no D-Bus service file $app_id.service"; exit 1; }
[ "$(sed -n 's/^Name=//p' "$service")" = "$app_id" ] || { echo "the service is not named $app_id"; exit 1; }
service_exec=$(sed -n 's/^Exec=//p' "$service")
[ "$service_exec" = "/usr/bin/$exec_name" ] || { echo "the service starts '$service_exec'"; exit 1; }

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
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
package_version=$(dpkg-deb -f "$deb" Version)
[ "$said" = "Lumetra ${package_version%-*}" ] ||
    { echo "--version says '$said', the package is $package_version"; exit 1; }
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

# The packaged program starts its window and keeps running until it is asked to stop; without a
# session bus it finds its local guard module, and a second start ends at once, quietly.
export QT_QPA_PLATFORM=offscreen
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$program" &
pid=$!
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/$app_id.socket" ] && break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null || { echo "the packaged program did not keep running"; exit 1; }
[ -S "$XDG_RUNTIME_DIR/$app_id.socket" ] || { echo "the packaged program has no local guard"; exit 1; }
said=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" timeout 20 "$program" 2>&1) ||
    { echo "a second start without a bus failed: $said"; exit 1; }
[ -z "$said" ] || { echo "a second start without a bus said: $said"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true

# A session bus that knows the packaged service (its program path made that of the unpacked
# package, the one change): asking the name to come up starts the program, which then answers.
mkdir -p "$work/services"
sed "s|^Exec=.*|Exec=$program|" "$service" > "$work/services/$app_id.service"
cat > "$work/bus.conf" <<EOF2
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
EOF2
exec {bus_out}< <(exec dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 \
                      --print-pid=1)
read -r -u "$bus_out" address
read -r -u "$bus_out" bus_pid
trap 'kill "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
export DBUS_SESSION_BUS_ADDRESS=$address
activated=$(/usr/bin/python3 - "$app_id" <<'EOF2'
import sys
from gi.repository import Gio, GLib
name = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync(name, "/" + name.replace(".", "/"), "org.freedesktop.Application", "Activate",
              GLib.Variant("(a{sv})", ({"activation-token": GLib.Variant("s", "check")},)),
              None, Gio.DBusCallFlags.NONE, 30000, None)
pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                    None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
print(pid)
EOF2
) || { echo "the bus could not start the packaged program"; exit 1; }
[ "$(readlink "/proc/$activated/exe")" = "$(readlink -f "$program")" ] ||
    { echo "the name is held by $(readlink "/proc/$activated/exe"), not the packaged program"; exit 1; }
said=$(timeout 20 "$program" 2>&1) || { echo "a second start on the bus failed: $said"; exit 1; }
[ -z "$said" ] || { echo "a second start on the bus said: $said"; exit 1; }
kill "$activated"
echo "package ok: $(basename "$deb")"
