#!/usr/bin/env bash
# The installed programs used as a person would: installed into a prefix of
# their own, run by an ordinary user for whom the install folder is
# read-only, under a real X server. person.py does the using and checks the
# files; this checks that nothing was written into the install folder, and
# keeps the screenshots in the build tree's artifacts folder.
#
# As root the user is "nobody" with a fresh home; otherwise it is the
# current user, with the install folder made read-only.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
for t in xvfb-run:xvfb xauth:xauth xdotool:xdotool import:imagemagick python3:python3; do need "${t%%:*}" "${t#*:}"; done

tmp=$(mktemp -d)
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix" home="$tmp/home" shots="$tmp/shots" runtime="$tmp/run"

"$OSKELO_CMAKE" --install "$OSKELO_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log"; fail "install failed"; }
mkdir -p "$home" "$shots" "$runtime"
chmod 700 "$runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  need setpriv util-linux
  id nobody >/dev/null 2>&1 || skip "needs the user nobody"
  chown -R nobody "$home" "$shots" "$runtime"
  as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
else
  chmod -R a-w "$prefix"
  trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
fi
before=$(actual_tree "$prefix")

# A clean environment, as a fresh login would have it: the programs find no
# settings, no desktop session and no leftovers of the calling shell.
status=0
"${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
  XDG_RUNTIME_DIR="$runtime" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  python3 "$here/person.py" "$prefix" "$shots" || status=$?

rm -rf "$OSKELO_ARTIFACTS/person"
mkdir -p "$OSKELO_ARTIFACTS/person"
cp "$shots"/*.png "$OSKELO_ARTIFACTS/person/" 2>/dev/null || true
echo "screenshots: $OSKELO_ARTIFACTS/person"
[ "$status" -eq 0 ] || fail "the run as a person failed ($status)"

# Everything the program wrote went to the user's folders.
diff -u <(echo "$before") <(actual_tree "$prefix") || fail "the run changed the install folder"
for f in oskelo.ini notes.txt '~temp.adr' Information/Welcome; do
  [ -e "$home/.local/share/Oskelo/$f" ] || fail "the per-user folder lacks $f"
done
echo "used as a person would"
