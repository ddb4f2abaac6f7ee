#!/usr/bin/env bash
# Makes a throwaway code-signing authority, signs stub installers with osslsigncode, serves an
# update answer and a signed stub on a free loopback port, and runs the signature and download
# tests under Wine against them.
# run_signed.sh <test exe> <stub exe> <wine-run.sh>
set -u
EXE=$1 STUB=$2 WINERUN=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tools/peers.sh"
peers_begin update-signed

cat > leaf.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
X
mk_ca() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1-ca.key" -out "$1-ca.pem" -days 2 -subj "/CN=Update Test $1 CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
mk_signer() {  # ca name subject
  openssl req -newkey rsa:2048 -nodes -keyout "$2.key" -out "$2.csr" -subj "/CN=$3" 2>/dev/null
  openssl x509 -req -in "$2.csr" -CA "$1-ca.pem" -CAkey "$1-ca.key" -CAcreateserial -out "$2.pem" -days 2 \
    -extfile leaf.ext 2>/dev/null
}
sign() {  # signer ca in out
  osslsigncode sign -certs <(cat "$1.pem" "$2-ca.pem") -key "$1.key" -n "Update test stub" -h sha256 \
    -in "$3" -out "$4" >/dev/null 2>&1 || { echo "osslsigncode failed for $4" >&2; return 1; }
}
mk_ca trusted && mk_ca untrusted || exit 1
mk_signer trusted vendor "Update Test Vendor" && mk_signer trusted other "Another Vendor" || exit 1
mk_signer untrusted stranger "Update Test Vendor" || exit 1
openssl x509 -in trusted-ca.pem -outform der -out trusted-ca.der || exit 1

cp "$STUB" unsigned.exe
sign vendor trusted unsigned.exe signed.exe || exit 1
sign vendor trusted unsigned.exe signed-ref.exe || exit 1
sign other trusted unsigned.exe other-signer.exe || exit 1
sign stranger untrusted unsigned.exe untrusted.exe || exit 1
# One byte of the program's code changed after signing.
cp signed.exe tampered.exe
python3 - <<'X' || exit 1
data = bytearray(open('tampered.exe', 'rb').read())
pe = int.from_bytes(data[0x3c:0x40], 'little')
sections = pe + 24 + int.from_bytes(data[pe + 20:pe + 22], 'little')
raw = int.from_bytes(data[sections + 20:sections + 24], 'little')   # first section's data
data[raw + 16] ^= 0xFF
open('tampered.exe', 'wb').write(data)
X

# The update server: an answer naming the signed stub, and the stub itself.
mkdir -p www/dl
cp signed.exe www/dl/Setup.exe
cp tampered.exe www/dl/Tampered.exe
cp unsigned.exe www/dl/Unsigned.exe
printf '<html><head><title>Hotel Wi-Fi</title></head><body><p>Please log in</p></body></html>' > www/portal.html
free_ports 1
next_port PORT
cat > www/check.xml <<X
<?xml version="1.0" encoding="utf-8"?>
<Update><ExeUrl>http://127.0.0.1:$PORT/dl/Setup.exe?token=1</ExeUrl>
<WhatNews><Item><Version>9.1.0.0</Version><Text>Faster</Text></Item></WhatNews></Update>
X
# Answers of exactly the 1 MiB an answer may have, and one byte more.
python3 - "$PORT" <<'X' || exit 1
import sys
def answer(size):
    head = ('<?xml version="1.0" encoding="utf-8"?>\n<Update><ExeUrl>http://127.0.0.1:%s/dl/Setup.exe</ExeUrl>'
            '<WhatNews><Item><Version>9.2.0.0</Version><Text>' % sys.argv[1]).encode()
    tail = b'</Text></Item></WhatNews></Update>\n'
    news = b''.join(b'Fixed thing %d.\n' % i for i in range(60000))[:size - len(head) - len(tail)]
    return head + news.ljust(size - len(head) - len(tail), b'x') + tail
open('www/answer-limit.xml', 'wb').write(answer(1 << 20))
open('www/answer-over.xml', 'wb').write(answer((1 << 20) + 1))
X
(cd www && exec timeout 300 python3 -m http.server --bind 127.0.0.1 "$PORT" >/dev/null 2>&1) &
peer_started $!
wait_port "$PORT" || exit 1

export UPD_CA_DER=$(winpath trusted-ca.der) UPD_SIGNED=$(winpath signed.exe) UPD_SIGNED_REF=$(winpath signed-ref.exe)
export UPD_OTHER_SIGNER=$(winpath other-signer.exe) UPD_UNTRUSTED=$(winpath untrusted.exe)
export UPD_UNSIGNED=$(winpath unsigned.exe) UPD_TAMPERED=$(winpath tampered.exe)
export UPD_SERVER="http://127.0.0.1:$PORT"
run_cases timeout 300 "$WINERUN" "$EXE" --gtest_filter='Signed.*:Served.*'
# A copy of the test program signed by another signer of the same authority.
mkdir -p self-signed
sign other trusted "$EXE" self-signed/update_tests.exe || exit 1
UPD_SELF_SIGNED=1 run_cases timeout 120 "$WINERUN" self-signed/update_tests.exe --gtest_filter='SignedProgram.*'
exit $PEERS_RC
