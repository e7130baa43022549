#!/usr/bin/env bash
# `cmake --install` into a prefix of its own, staged through DESTDIR as a
# packager does it, then the same into a plain prefix: both trees checked.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need desktop-file-validate desktop-file-utils
need xmllint libxml2-utils
need file file

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Staged: nothing is written outside the stage, no cache is made for the
# wrong tree, and the links lead to the programs inside the stage.
DESTDIR="$tmp/stage" "$OSKELO_CMAKE" --install "$OSKELO_BUILD_DIR" --prefix /opt/oskelo-test >"$tmp/log" 2>&1 \
  || { cat "$tmp/log"; fail "staged install failed"; }
[ "$(ls "$tmp/stage")" = opt ] || fail "the staged install wrote outside its prefix: $(ls "$tmp/stage")"
check_tree "$tmp/stage/opt/oskelo-test"

# Installed straight into a prefix, the desktop caches are brought up to
# date too; the rest of the tree is the same.
"$OSKELO_CMAKE" --install "$OSKELO_BUILD_DIR" --prefix "$tmp/prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "install failed"; }
if command -v update-mime-database >/dev/null; then
  [ -f "$tmp/prefix/$OSKELO_DATADIR/mime/mime.cache" ] || fail "the MIME cache was not made"
fi
find "$tmp/prefix/$OSKELO_DATADIR/mime" -mindepth 1 -maxdepth 1 ! -name packages -exec rm -rf {} +
rm -f "$tmp/prefix/$OSKELO_DATADIR/applications/mimeinfo.cache"
check_tree "$tmp/prefix"

# What the modules stand behind loads on first use only: the program file
# itself needs none of it at its start.
needed=$(readelf -d "$tmp/prefix/$OSKELO_INSTALL_DIR/oskelo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libQt6PrintSupport libcups libQt6Multimedia libxlsxwriter libQt6Network libQt6SerialPort; do
  if printf '%s\n' "$needed" | grep -q "^$lib\."; then
    fail "the installed oskelo loads $lib at every start"
  fi
done

# The comms module takes the program's own symbols for the state and code it
# shares: every one must be there. Bound at once beside the program, a
# missing one ends the start with a lookup error; a program that starts runs
# until the time is up.
module="$tmp/prefix/$OSKELO_INSTALL_DIR/oskelo_comms.so"
# In a sanitizer tree the sanitizers' runtimes must come first.
preload="$(ldd "$module" | awk '/libasan|libubsan/ {printf "%s ", $3}')$module"
set +e
timeout 3 env HOME="$tmp/home" QT_QPA_PLATFORM=offscreen LD_BIND_NOW=1 LD_PRELOAD="$preload" \
  "$tmp/prefix/$OSKELO_INSTALL_DIR/oskelo" >"$tmp/log" 2>&1
code=$?
set -e
[ "$code" = 124 ] || { cat "$tmp/log"; fail "oskelo with its comms module bound ended with $code"; }

# Installing again keeps notes a person typed into a portable install.
printf 'call Ann\r\n' >"$tmp/prefix/$OSKELO_INSTALL_DIR/notes.txt"
"$OSKELO_CMAKE" --install "$OSKELO_BUILD_DIR" --prefix "$tmp/prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "second install failed"; }
[ "$(cat "$tmp/prefix/$OSKELO_INSTALL_DIR/notes.txt")" = $'call Ann\r' ] || fail "installing again replaced the notes"
echo "install tree checked"
