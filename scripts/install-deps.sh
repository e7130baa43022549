#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Oskelo
# needs, and only those not yet installed. Uses sudo when not root.
set -euo pipefail

packages=(
  # build; lld links the trees of the test command faster (the build falls
  # back to the default linker without it)
  cmake ninja-build g++ pkg-config lld
  # fuzzing: clang with libFuzzer and its sanitizer runtimes
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-multimedia-dev qt6-serialport-dev libgl-dev
  libsodium-dev libxlsxwriter-dev libbenchmark-dev
  # printing: CUPS's own client library, which tells whether a queue took a job
  libcups2-dev
  # run: the offscreen and X11 platform plugins, icons, sound
  qt6-qpa-plugins libqt6svg6 adwaita-icon-theme hicolor-icon-theme
  # tests: a real X server for screenshots, desktop-file and MIME checks
  xvfb xauth desktop-file-utils libxml2-utils shared-mime-info
  # tests: xdotool acts as the user of the real viewer under Xvfb; gio asks
  # GLib which type a profile file has, as GTK desktops do
  xdotool libglib2.0-bin
  # tests: a desktop of their own (Xvfb, dbus-run-session) with the
  # accessibility bus, where a test listens as a screen reader does
  dbus-daemon at-spi2-core
  # tests: socat links two pseudo-terminals for the dialer's scripted modem
  # and serves in.fingerd on the finger port; python3 runs the scripts the
  # tests drive (the modem, the mail server, the person at the installed
  # programs, the spreadsheet readers)
  socat python3
  # tests: the Debian package (cpack, dpkg-shlibdeps, `file` to find the
  # programs), and the run of the installed programs as a person would:
  # screenshots, and the font its click positions assume (its driver is
  # python3, above)
  dpkg-dev file imagemagick fonts-dejavu-core
  # tests: printing through CUPS to a cups-pdf queue, read back by pdftotext;
  # spreadsheet files read back by xlrd and openpyxl
  cups printer-driver-cups-pdf poppler-utils python3-xlrd python3-openpyxl
  # tests: the real mail and finger servers, run in a private network
  # namespace of their own (unshare from util-linux, ip from iproute2)
  python3-aiosmtpd fingerd finger iproute2
  # the mail account: QtKeychain for the password in the desktop's keyring;
  # the tests' Exim (GnuTLS, the plaintext authenticator), the certificates
  # they make with openssl, and GNOME Keyring on a private D-Bus
  qtkeychain-qt6-dev exim4-daemon-light openssl gnome-keyring
  # tests: the CardDAV server the sync meets; benchmarks: vdirsyncer, the
  # other CardDAV client the sync is measured beside, and GNU time, which
  # measures a whole process's peak memory
  radicale vdirsyncer time
  # tests: second sources for the country table, the root zone's
  # country-code domains and libphonenumber's calling codes
  libnet-domain-tld-perl python3-phonenumbers
  # tests: readers of the exported vCards, as other address books read them
  python3-vobject khard abook
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
