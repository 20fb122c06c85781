#!/usr/bin/env bash
# start_installed.sh PROGRAM APP-ID TREE TRACE: run on an X display, in a folder of wave files.
# Starts PROGRAM under strace and checks that it shows its window, with the icon theme's icon at
# every size, keeps running until it is ended, and opens no file under TREE (the source and
# build tree it was made in: an installed program needs nothing from there).
set -euo pipefail
program=$1 id=$2 tree=$3 trace=$4

# timeout ends the program after a while; 124 then says it ran that long without failing.
strace -f -qq -e trace=%file -o "$trace" timeout 8 "$program" &
traced=$!

window=""
for _ in $(seq 60); do
  window=$(xdotool search --name '^PlaySound$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no PlaySound window appeared"; kill "$traced"; exit 1; }
# The window's icon as the window manager sees it: the sizes the installed theme has. The title
# can be there a moment before the icon (the program runs slowly under strace), so it is waited for.
icon_sizes=""
for _ in $(seq 60); do
  icon_sizes=$(xprop -len 2000000 -id "$window" _NET_WM_ICON 2>/dev/null | sed -n 's/^.*Icon (\([0-9]*\) x \([0-9]*\)).*$/\1x\2/p' | sort -n | tr '\n' ' ')
  [ -n "$icon_sizes" ] && break
  sleep 0.1
done

status=0
wait "$traced" || status=$?
[ "$status" -eq 124 ] || { echo "the program ended with status $status before it was stopped"; exit 1; }
echo "installed program: window $window shown, icon sizes: $icon_sizes"
for size in 16 256; do
  grep -qw "${size}x$size" <<<"$icon_sizes" || { echo "no ${size} px window icon"; exit 1; }
done
grep -q "hicolor/256x256/apps/$id.png" "$trace" || { echo "the theme's icon was not read"; exit 1; }
if grep -F "\"$tree/" "$trace"; then
  echo "the installed program opened the files above from $tree"
  exit 1
fi
echo "installed program: no file of $tree opened"
