#!/usr/bin/env bash
# Starts the network peers on free loopback ports, runs the test program against them under Wine
# and stops the peers again.
# run_peers.sh <test exe> <SSL.dll> <wine-run.sh>
set -u
EXE=$1 SSLDLL=$2 WINERUN=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tools/peers.sh"
peers_begin net-peers
trap 'exec 3>&- 2>/dev/null; _peers_end' EXIT
free_ports 8
# A throwaway authority and a server certificate for localhost; a second, untrusted one.
cat > leaf.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
X
mk_ca() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1-ca.key" -out "$1-ca.pem" -days 2 -subj "/CN=Net Test $1 CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$1-srv.key" -out "$1-srv.csr" -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$1-srv.csr" -CA "$1-ca.pem" -CAkey "$1-ca.key" -CAcreateserial -out "$1-srv.pem" -days 2 \
    -extfile leaf.ext 2>/dev/null
}
mk_ca trusted || exit 1
mk_ca untrusted || exit 1
openssl x509 -in trusted-ca.pem -outform der -out trusted-ca.der || exit 1

mkdir -p www && printf 'hello over tls\n' > www/hello.txt
next_port TLS_PORT
(cd www && exec openssl s_server -accept "127.0.0.1:$TLS_PORT" -cert ../trusted-srv.pem -key ../trusted-srv.key \
   -tls1_2 -WWW -quiet >/dev/null 2>&1) &
peer_started $!
next_port BAD_TLS_PORT
(cd www && exec openssl s_server -accept "127.0.0.1:$BAD_TLS_PORT" -cert ../untrusted-srv.pem -key ../untrusted-srv.key \
   -tls1_2 -WWW -quiet >/dev/null 2>&1) &
peer_started $!
# Echo server: what is written to its input goes to the first client as one record.
next_port ONE_PORT
mkfifo one.fifo
openssl s_server -accept "127.0.0.1:$ONE_PORT" -cert trusted-srv.pem -key trusted-srv.key -tls1_2 -quiet \
  < one.fifo >/dev/null 2>&1 &
peer_started $!
exec 3>one.fifo

next_port SPLIT_PORT
python3 "$HERE/tls_split_server.py" "$SPLIT_PORT" trusted-srv.pem trusted-srv.key >/dev/null 2>&1 &
peer_started $!

next_port SOCKS_PORT
microsocks -i 127.0.0.1 -p "$SOCKS_PORT" >/dev/null 2>&1 &
peer_started $!
next_port SOCKS_AUTH_PORT
microsocks -i 127.0.0.1 -p "$SOCKS_AUTH_PORT" -u netuser -P netpass >/dev/null 2>&1 &
peer_started $!
next_port HTTP_PROXY_PORT
ncat -l 127.0.0.1 "$HTTP_PROXY_PORT" --proxy-type http --proxy-auth netuser:netpass -k >/dev/null 2>&1 &
peer_started $!

wait_port $TLS_PORT $BAD_TLS_PORT $ONE_PORT $SPLIT_PORT $SOCKS_PORT $SOCKS_AUTH_PORT $HTTP_PROXY_PORT || exit 1
# Only now: the probe connection above must not take the answer.
printf 'HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello' >&3

export NET_TLS_PORT=$TLS_PORT NET_BAD_TLS_PORT=$BAD_TLS_PORT NET_ONE_RECORD_PORT=$ONE_PORT NET_SPLIT_PORT=$SPLIT_PORT
export NET_SOCKS_PORT=$SOCKS_PORT NET_SOCKS_AUTH_PORT=$SOCKS_AUTH_PORT NET_HTTP_PROXY_PORT=$HTTP_PROXY_PORT
export NET_CA_DER=$(winpath trusted-ca.der) NET_SSL_DLL=$(winpath "$SSLDLL")
# With SSL.dll beside the program.
mkdir -p with-ssl no-ssl
cp "$EXE" with-ssl/ && cp "$SSLDLL" with-ssl/SSL.dll
cp "$EXE" no-ssl/
exe=$(basename "$EXE")
run_cases timeout 300 "$WINERUN" "with-ssl/$exe" --gtest_filter='Peers*'
# Without it: only https fails.
run_cases timeout 120 "$WINERUN" "no-ssl/$exe" --gtest_filter='NoSSL*'
exit $PEERS_RC
