#!/usr/bin/env bash
# scripts/release.sh on a copy of the files it edits: a next release lands in all of them and
# still agrees (check_debian.sh); a version that does not follow, or is not the designed one,
# is refused and changes nothing.
set -euo pipefail
src=$1
shift  # the rest: check_debian.sh's arguments after <source>, up to the release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/packaging" "$work/debian/upstream"
cp "$src/CMakeLists.txt" "$src/NEWS" "$work/"
cp "$src/packaging/CMakeLists.txt" "$src/packaging/app.metainfo.xml.in" "$work/packaging/"
cp "$src/debian/control" "$src/debian/changelog" "$src/debian/copyright" "$src/debian/watch" \
   "$work/debian/"
cp "$src/debian/upstream/metadata" "$work/debian/upstream/"
release() { LUMETRA_SOURCE_DIR="$work" "$src/scripts/release.sh" "$@"; }
current=$(sed -n 's/^set(LUMETRA_VERSION "\(.*\)")$/\1/p' "$work/CMakeLists.txt")
designed=${current%%+*}
number=${current#"$designed"}; number=${number#+}
next="$designed+$(( ${number:-0} + 1 ))"

before=$(cd "$work" && find . -type f -exec md5sum {} + | sort)
for bad in "$current" "$designed" "9.9.9" "$designed+0" "$designed-1"; do
    if release "$bad" "A change" 2099-01-01 >/dev/null 2>&1; then echo "release $bad was made"; exit 1; fi
done
release "$next" "A change & <one> more" 2018-01-01 >/dev/null 2>&1 &&
    { echo "a release dated before the current one was made"; exit 1; }
[ "$(cd "$work" && find . -type f -exec md5sum {} + | sort)" = "$before" ] ||
    { echo "a refused release changed files"; exit 1; }

release "$next" "A change & <one> more" 2099-01-01 >/dev/null
"$(dirname "$0")/check_debian.sh" "$work" "${@:1:5}" "$next" 2099-01-01
grep -qF '<p>' "$work/packaging/app.metainfo.xml.in" &&
    grep -qF 'A change &amp; &lt;one&gt; more' "$work/packaging/app.metainfo.xml.in" ||
    { echo "the summary is not in the metadata as XML text"; exit 1; }
[ "$(cd "$work" && dpkg-parsechangelog -S Version)" = "$next-1" ] || { echo "debian/changelog not moved"; exit 1; }
