#!/usr/bin/env bash
# Downloads a 200 MB file from nginx on loopback, plain and gzip, with our client (under Wine) and
# with curl in one run, and prints the ratios and our peak memory. bench.sh <build dir (x64)>
set -u
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build/dev-http-x64}
EXE=$BUILD/tests/http/http_bench.exe
[ -f "$EXE" ] || { echo "build http_bench first" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/http-bench.XXXXXX")
NGINX_PID=
cleanup() { [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp"
# Text-like data so that gzip has work to do.
python3 -c 'import sys
line = b"".join(b"%08d some text of an installer that compresses reasonably well\n" % i for i in range(1000))
with open(sys.argv[1], "wb") as f:
    for _ in range(200 * 1048576 // len(line)): f.write(line)' "$WORK/www/big.txt"
cat > "$WORK/nginx.conf" <<X
master_process off; daemon off; pid $WORK/nginx.pid; error_log $WORK/logs/error.log;
events {}
http { access_log off; client_body_temp_path $WORK/tmp/b; proxy_temp_path $WORK/tmp/p; fastcgi_temp_path $WORK/tmp/f;
  uwsgi_temp_path $WORK/tmp/u; scgi_temp_path $WORK/tmp/s; types { text/plain txt; }
  gzip on; gzip_types text/plain; gzip_comp_level 1; keepalive_timeout 65 60;
  server { listen 127.0.0.1:$PORT; root $WORK/www; } }
X
nginx -p "$WORK" -c "$WORK/nginx.conf" >/dev/null 2>&1 &
NGINX_PID=$!
for _ in $(seq 50); do (exec 9<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done
. "$ROOT/tools/wine-session.sh"
wine_session_start "$WORK/wine" >/dev/null 2>&1
URL=http://127.0.0.1:$PORT/big.txt
OUT="Z:$(echo "$WORK/out.bin" | tr / '\\')"
# Best of three runs each, ours and curl taking turns; our client with its default buffers.
for mode in plain gzip; do
  copt=(); [ $mode = gzip ] && copt=(--compressed)
  best_ours=; best_curl=; line=
  for _ in 1 2 3; do
    ours=$("$PL_WINE64" "$EXE" "$URL" "$OUT" "$mode" | tr -d '\r')
    t=$(echo "$ours" | awk '{print $2}')
    if [ -z "$best_ours" ] || awk "BEGIN{exit !($t < $best_ours)}"; then best_ours=$t; line=$ours; fi
    t=$(curl -s "${copt[@]}" -o "$WORK/curl.bin" -w '%{time_total}' "$URL")
    if [ -z "$best_curl" ] || awk "BEGIN{exit !($t < $best_curl)}"; then best_curl=$t; fi
  done
  cmp -s "$WORK/out.bin" "$WORK/www/big.txt" || echo "$mode: our file differs from the served one"
  echo "$mode: ours $line; curl $best_curl s; ratio ours/curl $(python3 -c "print(round($best_ours/$best_curl, 2))")"
done
wine_session_stop >/dev/null 2>&1
