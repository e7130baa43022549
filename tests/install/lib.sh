# Shared by the install tests. Needs the environment that tests/install
# gives them (OSKELO_PROGRAMS, OSKELO_SHIPPED, the install folders).

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 0; }
need() { command -v "$1" >/dev/null || fail "needs $1 ($2)"; }

# Every file and link that an install puts under its prefix, one a line,
# sorted: "f MODE PATH" for a file, "l PATH" for a link. Directories are left
# out; what they hold says enough.
expected_tree() {
  {
    for p in $OSKELO_PROGRAMS; do
      echo "l $OSKELO_BINDIR/$p"
      echo "f 755 $OSKELO_INSTALL_DIR/$p"
    done
    for f in $OSKELO_SHIPPED; do echo "f 644 $OSKELO_INSTALL_DIR/$f"; done
    # The sound module, loaded beside the programs on the first sound.
    echo "f 644 $OSKELO_INSTALL_DIR/oskelo_sound.so"
    # The .xlsx writer, loaded beside the programs on the first .xlsx export.
    echo "f 644 $OSKELO_INSTALL_DIR/oskelo_xlsx.so"
    # The printers, loaded beside the programs on the first print.
    echo "f 644 $OSKELO_INSTALL_DIR/oskelo_print.so"
    # The mail, finger and dialer windows, loaded on the first of them.
    echo "f 644 $OSKELO_INSTALL_DIR/oskelo_comms.so"
    # The keyring of the mail password, loaded on the first send with sign-in.
    echo "f 644 $OSKELO_INSTALL_DIR/oskelo_keyring.so"
    echo "f 644 $OSKELO_DATADIR/applications/oskelo.desktop"
    echo "f 644 $OSKELO_DATADIR/applications/viewer.desktop"
    echo "f 644 $OSKELO_DATADIR/mime/packages/oskelo-profile.xml"
    echo "f 644 $OSKELO_DATADIR/icons/hicolor/scalable/apps/oskelo.svg"
    for s in $OSKELO_ICON_SIZES; do echo "f 644 $OSKELO_DATADIR/icons/hicolor/${s}x${s}/apps/oskelo.png"; done
    echo "f 644 $OSKELO_DOCDIR/LICENSES.txt"
  } | LC_ALL=C sort
}

# The same listing of a real tree under ROOT.
actual_tree() {
  (cd "$1" && find . \( -type f -printf 'f %m %P\n' \) -o \( -type l -printf 'l %P\n' \)) | LC_ALL=C sort
}

# Checks the tree under ROOT as installed for PREFIX: the listing, the links,
# the programs, the shipped files' bytes, the desktop files and the icons.
check_tree() {
  local root=$1
  diff -u <(expected_tree) <(actual_tree "$root") || fail "the installed files differ from the expected ones (- expected, + installed)"
  for p in $OSKELO_PROGRAMS; do
    local link="$root/$OSKELO_BINDIR/$p"
    # Relative, so the tree works wherever it was put.
    [[ "$(readlink "$link")" != /* ]] || fail "$link is an absolute link"
    [ "$(readlink -f "$link")" = "$(readlink -f "$root/$OSKELO_INSTALL_DIR/$p")" ] || fail "$link does not lead to its program"
    file -L "$link" | grep -q 'ELF .* executable' || fail "$link is not a program: $(file -L "$link")"
  done
  local data="$OSKELO_SOURCE_DIR/data"
  for f in $OSKELO_SHIPPED; do
    cmp -s "$data/$f" "$root/$OSKELO_INSTALL_DIR/$f" || fail "$f differs from the shipped one"
  done
  desktop-file-validate "$root/$OSKELO_DATADIR/applications/oskelo.desktop" "$root/$OSKELO_DATADIR/applications/viewer.desktop" \
    || fail "desktop entries are not valid"
  xmllint --noout "$root/$OSKELO_DATADIR/mime/packages/oskelo-profile.xml" || fail "the MIME package is not well-formed"
  # There is no schema to check it against; the database's own compiler
  # reports what it cannot use, and must come out with the glob and the
  # magic that pick out profile files.
  if command -v update-mime-database >/dev/null; then
    local data warnings
    data=$(mktemp -d)
    mkdir -p "$data/mime/packages"
    cp "$root/$OSKELO_DATADIR/mime/packages/oskelo-profile.xml" "$data/mime/packages/"
    warnings=$(XDG_DATA_HOME="$data" update-mime-database "$data/mime" 2>&1 >/dev/null) \
      || fail "update-mime-database rejected the package: $warnings"
    [ -z "$warnings" ] || fail "update-mime-database warns: $warnings"
    grep -qx 'application/x-oskelo-profile' "$data/mime/types" || fail "the compiled database lacks the profile type"
    grep -qx '50:application/x-oskelo-profile:\*.pro' "$data/mime/globs2" || fail "the compiled database lacks the glob"
    grep -qa '^\[30:application/x-oskelo-profile\]' "$data/mime/magic" || fail "the compiled database lacks the magic"
    rm -rf "$data"
  fi
  xmllint --noout "$root/$OSKELO_DATADIR/icons/hicolor/scalable/apps/oskelo.svg" || fail "the icon drawing is not well-formed"
  for s in $OSKELO_ICON_SIZES; do
    local png="$root/$OSKELO_DATADIR/icons/hicolor/${s}x${s}/apps/oskelo.png"
    file "$png" | grep -q "PNG image data, $s x $s," || fail "$png is not a $s by $s picture: $(file "$png")"
  done
  # The entries name the icon that the theme now holds.
  grep -qx 'Icon=oskelo' "$root/$OSKELO_DATADIR/applications/oskelo.desktop" || fail "oskelo.desktop names another icon"
}
