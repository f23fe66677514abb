#!/usr/bin/env bash
# The Debian packaging (debian/) says what the project settings say: the maker's addresses,
# the maintainer and the release; and every release is in the AppStream metadata, NEWS and
# debian/changelog alike, newest first, with the same day in each.
# check_debian.sh <source> <homepage> <vcs-browser> <vcs-git> <download> <maintainer> <release>
#                 <release-day>
set -euo pipefail
src=$1 homepage=$2 browser=$3 git_url=$4 download=$5 maintainer=$6 release=$7 day=$8
fail() { echo "$*"; exit 1; }
field() { sed -n "s/^$1: //p" "$src/debian/control" | head -1; }

[ "$(field Homepage)" = "$homepage" ] || fail "debian/control: Homepage $(field Homepage), not $homepage"
[ "$(field Vcs-Browser)" = "$browser" ] || fail "debian/control: Vcs-Browser $(field Vcs-Browser), not $browser"
[ "$(field Vcs-Git)" = "$git_url" ] || fail "debian/control: Vcs-Git $(field Vcs-Git), not $git_url"
[ "$(field Maintainer)" = "$maintainer" ] || fail "debian/control: Maintainer $(field Maintainer), not $maintainer"
meta() { sed -n "s/^$1: //p" "$src/debian/upstream/metadata"; }
[ "$(meta Repository)" = "$git_url" ] || fail "debian/upstream/metadata: Repository is not $git_url"
[ "$(meta Repository-Browse)" = "$browser" ] || fail "debian/upstream/metadata: Repository-Browse is not $browser"
[ "$(meta Contact)" = "$maintainer" ] || fail "debian/upstream/metadata: Contact is not $maintainer"
grep -qxF "Source: $homepage" "$src/debian/copyright" || fail "debian/copyright: Source is not $homepage"
grep -qxF "Upstream-Contact: $maintainer" "$src/debian/copyright" || fail "debian/copyright: Upstream-Contact is not $maintainer"
grep -q "^${download//./\\.} " "$src/debian/watch" || fail "debian/watch does not look in $download"

# Releases: "<version> <day>" per line, newest first.
changelog=$(cd "$src" && dpkg-parsechangelog --all --format rfc822 |
    sed -n 's/^Version: \(.*\)-[^-]*$/\1/p; s/^Date: //p' | paste - - -d '\t' |
    while IFS=$'\t' read -r v d; do echo "$v $(date -u -d "$d" +%F)"; done)
news=$(sed -n 's/^Lumetra \([^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$src/NEWS")
metainfo=$(sed -n 's/^ *<release version="\([^"]*\)" date="\([^"]*\)">$/\1 \2/p' \
               "$src/packaging/app.metainfo.xml.in" |
           sed "s/^@LUMETRA_VERSION@ @LUMETRA_RELEASE_DATE@$/$release $day/")
[ "$(head -1 <<<"$changelog")" = "$release $day" ] ||
    fail "debian/changelog's latest entry is $(head -1 <<<"$changelog"), the release is $release of $day"
[ "$changelog" = "$news" ] || fail "NEWS and debian/changelog name other releases:"$'\n'"$news"$'\n'"--"$'\n'"$changelog"
[ "$changelog" = "$metainfo" ] || fail "the AppStream metadata and debian/changelog name other releases:"$'\n'"$metainfo"$'\n'"--"$'\n'"$changelog"
[ "$(sort -u <<<"$changelog" | wc -l)" = "$(wc -l <<<"$changelog")" ] || fail "a release is named twice"
sorted=$(awk '{print $1}' <<<"$changelog" | sort -r -V)
[ "$(awk '{print $1}' <<<"$changelog")" = "$sorted" ] || fail "the releases are not newest first"
[ "$(awk '{print $2}' <<<"$changelog")" = "$(awk '{print $2}' <<<"$changelog" | sort -r)" ] ||
    fail "the releases' days are not newest first"
echo "debian/ agrees with the project: $release of $day, $(wc -l <<<"$changelog") releases"
