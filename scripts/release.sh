#!/usr/bin/env bash
# Makes a release: scripts/release.sh VERSION "what changed" [YYYY-MM-DD]
# VERSION is the version the windows show (project() in CMakeLists.txt) or, for a later release
# of it, that version, "+" and the release's number after it (1.0.18+4). Moves the release in
# CMakeLists.txt and packaging/CMakeLists.txt (date), adds it on top of the AppStream releases,
# NEWS and debian/changelog (as VERSION-1), each with the summary; then commit and tag.
set -euo pipefail
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 VERSION \"summary\" [YYYY-MM-DD]" >&2; exit 2; }
version=$1
summary=$2
day=${3:-$(date -u +%F)}
root=${LUMETRA_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

designed=$(sed -n 's/^project(lumetra VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
current=$(sed -n 's/^set(LUMETRA_VERSION "\(.*\)")$/\1/p' CMakeLists.txt)
current_day=$(sed -n 's/^set(LUMETRA_RELEASE_DATE "\(.*\)")$/\1/p' packaging/CMakeLists.txt)
[ -n "$designed" ] && [ -n "$current" ] && [ -n "$current_day" ] ||
    { echo "CMakeLists.txt or packaging/CMakeLists.txt does not name the release" >&2; exit 1; }
[[ "$version" =~ ^${designed//./\\.}(\+[1-9][0-9]*)?$ ]] ||
    { echo "$version is neither $designed nor $designed+<n>" >&2; exit 1; }
dpkg --compare-versions "$version" gt "$current" ||
    { echo "$version does not follow the current release $current" >&2; exit 1; }
date -u -d "$day" +%F >/dev/null 2>&1 && [[ "$day" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
    { echo "$day is not a date YYYY-MM-DD" >&2; exit 1; }
[[ "$day" > "$current_day" || "$day" == "$current_day" ]] ||
    { echo "$day is before the current release's $current_day" >&2; exit 1; }
[ -n "$summary" ] && [[ "$summary" != *$'\n'* ]] || { echo "the summary is one line" >&2; exit 1; }
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)

python3 - "$version" "$summary" "$day" "$current" "$current_day" "$maintainer" <<'PY'
import email.utils, datetime, html, sys, textwrap
version, summary, day, current, current_day, maintainer = sys.argv[1:]

def edit(path, change):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    new = change(text)
    if new == text:
        sys.exit(f"{path}: nothing to change")
    with open(path, "w", encoding="utf-8") as f:
        f.write(new)

edit("CMakeLists.txt", lambda t: t.replace(f'set(LUMETRA_VERSION "{current}")',
                                           f'set(LUMETRA_VERSION "{version}")', 1))
edit("packaging/CMakeLists.txt", lambda t: t.replace(f'set(LUMETRA_RELEASE_DATE "{current_day}")',
                                                     f'set(LUMETRA_RELEASE_DATE "{day}")', 1))

latest = '    <release version="@LUMETRA_VERSION@" date="@LUMETRA_RELEASE_DATE@">\n'
def metainfo(text):
    if latest not in text:
        sys.exit("packaging/app.metainfo.xml.in: no latest release")
    para = "\n".join(textwrap.wrap(html.escape(summary, quote=False), 88,
                                   initial_indent=" " * 10, subsequent_indent=" " * 10))
    block = (latest + "      <description>\n        <p>\n" + para +
             "\n        </p>\n      </description>\n    </release>\n")
    return text.replace(latest, block + f'    <release version="{current}" date="{current_day}">\n', 1)
edit("packaging/app.metainfo.xml.in", metainfo)

def news(text):
    at = text.index("\nLumetra ") + 1
    item = "\n".join(textwrap.wrap(summary, 96, initial_indent="- ", subsequent_indent="  "))
    return text[:at] + f"Lumetra {version} ({day})\n{item}\n\n" + text[at:]
edit("NEWS", news)

stamp = email.utils.format_datetime(datetime.datetime.fromisoformat(day + "T00:00:00+00:00"))
item = "\n".join(textwrap.wrap(summary, 78, initial_indent="  * ", subsequent_indent="    "))
entry = (f"lumetra ({version}-1) unstable; urgency=medium\n\n{item}\n\n"
         f" -- {maintainer}  {stamp}\n\n")
edit("debian/changelog", lambda t: entry + t)
PY
echo "Release $version of $day written; check: cmake --preset test && ctest --test-dir build-test -R packaging_"
