#!/bin/sh
# Makes the certificates the TLS mail tests serve, with openssl, in DIR:
# a test certificate authority (ca.crt), and beside it, each with its key
# (NAME.key): good.crt (for localhost, by the test authority), expired.crt,
# future.crt (valid only from next year), other.crt (for other.example),
# selfsigned.crt, and stranger.crt (by an authority nobody trusts).
set -eu
cd "$1"
q() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }
authority() { # NAME CN
  q openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 30 -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign
  : > "$1.index"
  echo 1000 > "$1.serial"
  cat > "$1.cnf" <<CNF
[ca]
default_ca = this
[this]
database = $1.index
serial = $1.serial
new_certs_dir = .
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
CNF
}
server() { # NAME CA DNSNAME START END
  q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" \
    -addext "subjectAltName=DNS:$3"
  q openssl ca -batch -config "$2.cnf" -cert "$2.crt" -keyfile "$2.key" -in "$1.csr" -out "$1.crt" \
    -startdate "$4" -enddate "$5" -notext
}
now=$(date -u +%Y)
authority ca "Oskelo test authority"
authority strangers "Nobody's authority"
server good ca localhost "$((now - 1))0101000000Z" "$((now + 2))0101000000Z"
server expired ca localhost 20200101000000Z 20210101000000Z
server future ca localhost "$((now + 1))0101000000Z" "$((now + 3))0101000000Z"
server other ca other.example "$((now - 1))0101000000Z" "$((now + 2))0101000000Z"
server stranger strangers localhost "$((now - 1))0101000000Z" "$((now + 2))0101000000Z"
q openssl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.crt -days 30 -subj "/CN=localhost" \
  -addext subjectAltName=DNS:localhost
chmod 644 ./*.key
