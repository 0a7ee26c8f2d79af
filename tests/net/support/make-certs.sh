#!/usr/bin/env bash
# Makes the network tests' certificates in the folder given: a test CA and a
# second, unrelated CA; server certificates for localhost and 127.0.0.1
# signed by the test CA (server), by the other CA (other-ca), for another
# name (wrong-name), already expired (expired), naming localhost in its
# subject only, without an alternative name (common-name-only), and one
# signed by itself (self-signed). Keys are P-256, signatures SHA-256.
set -euo pipefail
cd "$1"

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }

make_ca() {
  new_key "$1"
  openssl req -x509 -new -key "$1.key" -sha256 -days 2 -subj "/CN=$2" -out "$1.pem" 2>/dev/null
}

# server NAME CA SAN DAYS [CN]; without a SAN the certificate has no
# alternative names and its subject is CN.
server() {
  new_key "$1"
  openssl req -new -key "$1.key" -subj "/CN=${5:-$(echo "$3" | sed 's/^DNS://; s/,.*//')}" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$1.ext"
  if [ -n "$3" ]; then printf 'subjectAltName=%s\n' "$3" >> "$1.ext"; fi
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -sha256 -days "$4" \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Lumivox Test CA"
make_ca other "Unrelated Test CA"
server server ca "DNS:localhost,IP:127.0.0.1" 2
server other-ca other "DNS:localhost,IP:127.0.0.1" 2
server wrong-name ca "DNS:wrong.example" 2
server expired ca "DNS:localhost,IP:127.0.0.1" -1
server common-name-only ca "" 2 localhost
new_key self-signed
openssl req -x509 -new -key self-signed.key -sha256 -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -out self-signed.pem 2>/dev/null
