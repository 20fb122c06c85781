#!/usr/bin/env bash
# install_test.sh CMAKE BUILD-DIR APP-ID: installs the build twice into a staging folder (DESTDIR)
# and twice straight into a prefix whose cache tools fail, and checks that each install has
# exactly the program's files, every icon a PNG of its size.
set -euo pipefail
cmake=$1 build=$2 id=$3
sizes=(16 24 32 48 64 128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_files() {
  printf '%s\n' bin/waveloop "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    share/doc/waveloop/changelog.gz share/doc/waveloop/copyright \
    "share/icons/hicolor/scalable/apps/$id.svg"
  for size in "${sizes[@]}"; do echo "share/icons/hicolor/${size}x$size/apps/$id.png"; done
}

# png_size FILE: prints "WIDTH HEIGHT" from the IHDR chunk, or fails if FILE is no PNG.
# Eight bytes of header are all this needs; decoding the picture would test the renderer instead.
png_size() {
  local -a b
  read -ra b <<<"$(od -An -tu1 -N24 -v "$1" | tr -s ' \n' '  ')"
  [ "${b[*]:0:8}" = "137 80 78 71 13 10 26 10" ] && [ "${b[*]:12:4}" = "73 72 68 82" ] || return 1
  echo "$(( (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19] ))" \
       "$(( (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23] ))"
}

# check_prefix PREFIX EXTRA...: PREFIX holds exactly the program's files plus EXTRA.
check_prefix() {
  local prefix=$1; shift
  diff -u <( { expected_files; (($#)) && printf '%s\n' "$@"; } | sort) \
          <(cd "$prefix" && find . -type f -printf '%P\n' | sort)
  [ -x "$prefix/bin/waveloop" ]
  for size in "${sizes[@]}"; do
    local got
    got=$(png_size "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png") \
      || { echo "the ${size} px icon is no PNG"; return 1; }
    [ "$got" = "$size $size" ] || { echo "the ${size} px icon is $got"; return 1; }
  done
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
  [ "$(gzip -dc "$prefix/share/doc/waveloop/changelog.gz" | head -c 9)" = "waveloop " ]
}

for _ in 1 2; do
  DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >/dev/null
done
check_prefix "$work/stage/usr"

# A direct install refreshes the icon theme's cache (where one exists) and the MIME cache; tools
# that fail there leave the install complete and successful.
mkdir -p "$work/tools" "$work/prefix/share/icons/hicolor"
for tool in gtk-update-icon-cache update-desktop-database; do
  printf '#!/bin/sh\ntouch "%s/%s.ran"\nexit 1\n' "$work" "$tool" >"$work/tools/$tool"
  chmod +x "$work/tools/$tool"
done
touch "$work/prefix/share/icons/hicolor/icon-theme.cache"
for _ in 1 2; do
  PATH=$work/tools:$PATH "$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
done
[ -e "$work/gtk-update-icon-cache.ran" ] && [ -e "$work/update-desktop-database.ran" ] \
  || { echo "the cache tools were not run"; exit 1; }
check_prefix "$work/prefix" share/icons/hicolor/icon-theme.cache
echo "installs complete"
