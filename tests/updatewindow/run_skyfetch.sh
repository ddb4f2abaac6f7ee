#!/usr/bin/env bash
# Lays out a scratch copy of dist/ with Skyfetch.exe signed by a throwaway vendor, a versioned
# Product.exe, signed, tampered and unsigned installers served by a local HTTP server whose request
# log the cases read, and runs the SkyfetchProgram cases under Wine against it.
# run_skyfetch.sh <test exe> <stub exe> <Skyfetch.exe> <updater source folder> <wine-run.sh>
set -u
EXE=$1 STUB=$2 SKYFETCH=$3 UPDATER=$4 WINERUN=$5
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tools/peers.sh"
peers_begin updatewindow-skyfetch

cat > leaf.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
X
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Skyfetch Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null || exit 1
openssl req -newkey rsa:2048 -nodes -keyout vendor.key -out vendor.csr -subj "/CN=Skyfetch Test Vendor" 2>/dev/null
openssl x509 -req -in vendor.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out vendor.pem -days 2 \
  -extfile leaf.ext 2>/dev/null || exit 1
openssl x509 -in ca.pem -outform der -out ca.der || exit 1
sign() {  # in out
  osslsigncode sign -certs <(cat vendor.pem ca.pem) -key vendor.key -n "Skyfetch test" -h sha256 \
    -in "$1" -out "$2" >/dev/null 2>&1 || { echo "osslsigncode failed for $2" >&2; return 1; }
}

mkdir -p dist/Languages www/dl
sign "$SKYFETCH" dist/Skyfetch.exe || exit 1
cp "$UPDATER/Languages/ENU.dat" dist/Languages/
cp "$STUB" dist/Product.exe
sign "$STUB" signed.exe || exit 1
cp "$STUB" www/dl/Unsigned.exe
cp signed.exe www/dl/Setup.exe
cp signed.exe tampered.exe
python3 - <<'X' || exit 1
data = bytearray(open('tampered.exe', 'rb').read())
pe = int.from_bytes(data[0x3c:0x40], 'little')
sections = pe + 24 + int.from_bytes(data[pe + 20:pe + 22], 'little')
raw = int.from_bytes(data[sections + 20:sections + 24], 'little')
data[raw + 16] ^= 0xFF
open('tampered.exe', 'wb').write(data)
X

free_ports 1
next_port PORT
answer() {  # file exe-url
  printf '<?xml version="1.0" encoding="utf-8"?>\n<Update><ExeUrl>%s</ExeUrl><WhatNews><Item><Version>9.1.0.0</Version><Text>Faster</Text></Item></WhatNews></Update>\n' "$2" > "www/$1"
}
answer newer.xml "http://127.0.0.1:$PORT/dl/Setup.exe"
answer unsigned.xml "http://127.0.0.1:$PORT/dl/Unsigned.exe"
answer latest.xml ""
# The request lines go to server.log (http.server logs them on stderr).
(cd www && exec timeout 350 python3 -u -m http.server --bind 127.0.0.1 "$PORT" 2>../server.log >/dev/null) &
peer_started $!
wait_port "$PORT" || exit 1

export SKY_DIST=$(winpath dist) SKY_SERVER="http://127.0.0.1:$PORT" SKY_SERVER_LOG=$(winpath server.log)
export SKY_SIGNED=$(winpath signed.exe) SKY_TAMPERED=$(winpath tampered.exe) UPD_CA_DER=$(winpath ca.der)
touch stub.log
export SKY_STUB_LOG=$(winpath stub.log)
run_cases timeout 350 "$WINERUN" "$EXE" --gtest_filter='SkyfetchProgram.*'
exit $PEERS_RC
