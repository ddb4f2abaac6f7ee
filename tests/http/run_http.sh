#!/usr/bin/env bash
# Starts nginx and the byte-exact Python fakes on free loopback ports, runs the HTTP test program
# against them under Wine and stops the peers again.
# run_http.sh <test exe> <SSL.dll> <wine-run.sh>
set -u
EXE=$1 SSLDLL=$2 WINERUN=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tools/peers.sh"
peers_begin http-peers
free_ports 16
next_port NGINX_PORT; next_port TLS_PORT; next_port FAKE_PORT; next_port SOCKS_PORT; next_port PROXY_PORT
EXTRA_PORTS="${FREE_PORTS[*]:5}"
mkdir -p www logs tmp
python3 - <<'X'
import os
with open("www/text.txt", "wb") as f:
    f.write(b"".join(b"line %06d of a text that compresses well\n" % i for i in range(20000)))
with open("www/data.bin", "wb") as f:
    f.write(bytes((i * 7 + (i >> 8)) & 0xFF for i in range(300000)))
with open("www/large.bin", "wb") as f:
    f.write(bytes(range(256)) * (32 * 4096))
X
printf '<?xml version="1.0" encoding="UTF-8"?><Update><ExeUrl>x</ExeUrl></Update>' > www/update.xml
touch -d '2020-01-02 03:04:05 UTC' www/text.txt www/data.bin www/update.xml

# A throwaway authority and a server certificate for localhost.
cat > leaf.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
X
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=HTTP Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null || exit 1
openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj "/CN=localhost" 2>/dev/null || exit 1
openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 -extfile leaf.ext \
  2>/dev/null || exit 1
openssl x509 -in ca.pem -outform der -out ca.der || exit 1

cat > nginx.conf <<X
master_process off;
daemon off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log warn;
events { worker_connections 64; }
http {
  default_type application/octet-stream;
  types { text/plain txt; application/xml xml; }
  client_body_temp_path $WORK/tmp/body;
  proxy_temp_path $WORK/tmp/proxy;
  fastcgi_temp_path $WORK/tmp/fastcgi;
  uwsgi_temp_path $WORK/tmp/uwsgi;
  scgi_temp_path $WORK/tmp/scgi;
  log_format conns '\$connection \$connection_requests \$status \$request_uri';
  access_log $WORK/logs/access.log conns;
  keepalive_timeout 65 60;
  large_client_header_buffers 4 64k;
  gzip on;
  gzip_types text/plain application/xml;
  gzip_min_length 1;
  if_modified_since before;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
    location = /redirect { return 302 /text.txt; }
    location = /setcookie { add_header Set-Cookie "sid=abc123; path=/"; return 200 "cookie set"; }
    location = /echocookie { return 200 "cookie=\$http_cookie"; }
    location = /missing-page { return 404; }
    location /echo/ { return 200 "\$request_uri"; }
  }
  server {
    listen 127.0.0.1:$TLS_PORT ssl;
    ssl_certificate $WORK/srv.pem;
    ssl_certificate_key $WORK/srv.key;
    ssl_protocols TLSv1.2;
    root $WORK/www;
  }
}
X
nginx -p "$WORK" -c "$WORK/nginx.conf" >/dev/null 2>&1 &
peer_started $!
python3 "$HERE/fake_http.py" "$FAKE_PORT" $EXTRA_PORTS >/dev/null 2>&1 &
peer_started $!
microsocks -i 127.0.0.1 -p "$SOCKS_PORT" -u httpuser -P httppass >/dev/null 2>&1 &
peer_started $!
ncat -l 127.0.0.1 "$PROXY_PORT" --proxy-type http --proxy-auth httpuser:httppass -k >/dev/null 2>&1 &
peer_started $!
wait_port $NGINX_PORT $TLS_PORT $FAKE_PORT $SOCKS_PORT $PROXY_PORT $EXTRA_PORTS || exit 1

export HTTP_TLS_PORT=$TLS_PORT HTTP_CA_DER=$(winpath ca.der)
export HTTP_NGINX_PORT=$NGINX_PORT HTTP_FAKE_PORT=$FAKE_PORT HTTP_FAKE_EXTRA_PORTS=${EXTRA_PORTS// /,} HTTP_SOCKS_PORT=$SOCKS_PORT HTTP_PROXY_PORT=$PROXY_PORT
export HTTP_NGINX_LOG=$(winpath logs/access.log) HTTP_NGINX_WWW=$(winpath www)
# SSL.dll beside the program.
mkdir -p prog && cp "$EXE" prog/ && cp "$SSLDLL" prog/SSL.dll || exit 1
run_cases timeout 400 "$WINERUN" "prog/$(basename "$EXE")" --gtest_filter='Peer*'
exit $PEERS_RC
