#!/bin/bash
# desktop-session.sh COMMAND [ARG...]: runs COMMAND on an X server and in a
# D-Bus session of its own. Xvfb picks a free display itself (-displayfd),
# so that tests started side by side never race for one; both go when
# COMMAND ends, and its exit status is this script's.
set -u
dir=$(mktemp -d) || exit 1
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "desktop-session.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$dir/display")"
unset WAYLAND_DISPLAY
dbus-run-session -- "$@"
