#!/usr/bin/env bash
# What `cmake --install` puts into any prefix: the program, its modules, desktop entry, bus
# service, icons, metadata and manual, and nothing only a Debian package has (its changelog,
# copyright file, lintian overrides); no ELF file with a library search path of its own
# (RUNPATH or RPATH), as nothing of ours needs one.
set -euo pipefail
cmake=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build_dir" --prefix "$work/usr" >/dev/null

elves=$(find "$work" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF" && echo "$1"' sh {} \;)
[ "$(wc -l <<<"$elves")" -eq 4 ] || { echo "not the program and its three modules:" $elves; exit 1; }
for elf in $elves; do
    if readelf -d "$elf" | grep -E 'RUNPATH|RPATH'; then
        echo "${elf#"$work"/} has a library search path"; exit 1
    fi
done
debian_only=$(cd "$work" && find . -path '*/lintian/*' -o -name 'changelog.Debian*' -o -name copyright)
[ -z "$debian_only" ] || { echo "installed what only the Debian package has:" $debian_only; exit 1; }
for f in usr/bin/lumetra usr/share/man/man1/lumetra.1.gz usr/share/metainfo usr/share/applications; do
    [ -e "$work/$f" ] || { echo "nothing installed at $f"; exit 1; }
done
echo "installed: $(wc -l <<<"$elves") ELF files without a search path, nothing of Debian's"
