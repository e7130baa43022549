#!/usr/bin/env bash
# The Debian package: built by CPack, its contents and dependencies checked,
# then (as root only, on a machine that does not have it yet) installed and
# removed with dpkg, leaving nothing behind.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file

tmp=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then dpkg_retry -r oskelo >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# dpkg refuses at once while apt or another dpkg holds its lock; wait for it
# a bounded while instead.
dpkg_retry() {
  local i
  for i in $(seq 1 60); do
    if dpkg "$@" >"$tmp/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$tmp/dpkg.log" || { cat "$tmp/dpkg.log" >&2; return 1; }
    sleep 2
  done
  cat "$tmp/dpkg.log" >&2
  return 1
}

(cd "$OSKELO_BUILD_DIR" && "$OSKELO_CPACK" -G DEB -B "$tmp/out") >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "cpack failed"; }
deb=$(ls "$tmp"/out/oskelo_*.deb)

# The contents: the install tree under /usr, owned by root.
OSKELO_BINDIR=usr/$OSKELO_BINDIR OSKELO_INSTALL_DIR=usr/$OSKELO_INSTALL_DIR OSKELO_DATADIR=usr/$OSKELO_DATADIR \
  OSKELO_DOCDIR=usr/$OSKELO_DOCDIR expected_tree >"$tmp/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '
  $1 ~ /^-/ { mode = 0; for (i = 2; i <= 10; i++) if (substr($1, i, 1) != "-") mode += 2 ^ (10 - i);
              printf "f %o %s\n", mode, substr($6, 3) }
  $1 ~ /^l/ { print "l " substr($6, 3) }' | LC_ALL=C sort >"$tmp/contents"
diff -u "$tmp/expected" "$tmp/contents" || fail "the package's files differ from the install tree (- expected, + packaged)"
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "package files are owned by $owners"

# Dependencies as dpkg-shlibdeps found them from the programs' libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libcups2 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6; do
  [[ ", $depends" == *", $lib ("* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = oskelo ] || fail "package name"

if [ "$(id -u)" -ne 0 ]; then
  echo "package contents checked; installing it needs root"
  skip "dpkg -i and dpkg -r need root"
fi
if dpkg-query -W -f='${Status}' oskelo 2>/dev/null | grep -q 'install ok installed'; then
  skip "oskelo is installed on this machine already; not touching it"
fi

installed_here=1
dpkg_retry -i "$deb" || fail "dpkg -i failed"
dpkg-query -W -f='${Status}' oskelo | grep -q 'install ok installed' || fail "dpkg does not list the package as installed"
for p in $OSKELO_PROGRAMS; do
  [ -x "/usr/bin/$p" ] || fail "/usr/bin/$p is missing"
  [ "$(readlink -f "/usr/bin/$p")" = "/usr/$OSKELO_INSTALL_DIR/$p" ] || fail "/usr/bin/$p does not lead to its program"
  # Every library the program needs is there once the dependencies are.
  ! ldd "/usr/bin/$p" | grep -q 'not found' || fail "$p lacks libraries: $(ldd "/usr/bin/$p" | grep 'not found')"
done
# The package manager's triggers taught the desktop the type and its program.
if [ -f /usr/share/applications/mimeinfo.cache ] && command -v update-desktop-database >/dev/null; then
  grep -q 'application/x-oskelo-profile=.*viewer.desktop' /usr/share/applications/mimeinfo.cache \
    || fail "the desktop database does not know that viewer opens profiles"
fi
grep -q 'application/x-oskelo-profile' /usr/share/mime/types 2>/dev/null || fail "the MIME database does not know the profile type"

dpkg_retry -r oskelo || fail "dpkg -r failed"
installed_here=0
if dpkg-query -W -f='${Status}' oskelo 2>/dev/null | grep -q 'installed'; then
  fail "dpkg still lists the package: $(dpkg-query -W -f='${Status}' oskelo)"
fi
for p in $OSKELO_PROGRAMS; do [ ! -e "/usr/bin/$p" ] && [ ! -L "/usr/bin/$p" ] || fail "/usr/bin/$p is left"; done
[ ! -e "/usr/$OSKELO_INSTALL_DIR" ] || fail "/usr/$OSKELO_INSTALL_DIR is left: $(ls -A "/usr/$OSKELO_INSTALL_DIR")"
[ ! -e /usr/share/mime/packages/oskelo-profile.xml ] || fail "the MIME package is left"
! grep -q 'application/x-oskelo-profile' /usr/share/mime/types 2>/dev/null || fail "the MIME database still knows the type"
echo "package built, checked, installed and removed"
