#!/usr/bin/env bash
# Downloads a 200 MB file from nginx on loopback with our client (under Wine) and with curl, taking
# turns in one run, and prints the best time of each, the ratio ours/curl and our peak memory:
#   plain    Content-Length body, default buffer        gzip   chunked gzip body, default buffer
#   pool     the installer's way (worker pool, progress handler, plain and gzip)
#   buffer   plain with BufferSize from 8 KiB to 4 MiB (a larger buffer should never be slower)
#   memory   peak memory for a 20 MB and a 200 MB body (should not grow with the body)
# bench.sh [build dir (x64)] [rounds]
set -u
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build/dev-http-x64}
ROUNDS=${2:-5}
EXE=$BUILD/tests/http/http_bench.exe
if [ -f "$BUILD/build.ninja" ]; then
  cmake --build "$BUILD" --target http_bench >/dev/null || exit 1
fi
[ -f "$EXE" ] || { echo "no $EXE: configure $BUILD (./build.sh check NAME http_tests) first" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/http-bench.XXXXXX")
NGINX_PID=
cleanup() { [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp"
# Text-like data so that gzip has work to do; the same bytes as .bin are served uncompressed.
python3 -c 'import sys
line = b"".join(b"%08d some text of an installer that compresses reasonably well\n" % i for i in range(1000))
with open(sys.argv[1], "wb") as f:
    for _ in range(200 * 1048576 // len(line)): f.write(line)' "$WORK/www/big.txt"
ln "$WORK/www/big.txt" "$WORK/www/big.bin"
head -c 20971520 "$WORK/www/big.txt" > "$WORK/www/small.bin"
cat > "$WORK/nginx.conf" <<X
master_process off; daemon off; pid $WORK/nginx.pid; error_log $WORK/logs/error.log;
events {}
http { access_log off; client_body_temp_path $WORK/tmp/b; proxy_temp_path $WORK/tmp/p; fastcgi_temp_path $WORK/tmp/f;
  uwsgi_temp_path $WORK/tmp/u; scgi_temp_path $WORK/tmp/s; types { text/plain txt; } default_type application/octet-stream;
  gzip on; gzip_types text/plain; gzip_comp_level 1; keepalive_timeout 65 60;
  server { listen 127.0.0.1:$PORT; root $WORK/www; } }
X
nginx -p "$WORK" -c "$WORK/nginx.conf" >/dev/null 2>&1 &
NGINX_PID=$!
for _ in $(seq 50); do (exec 9<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done
. "$ROOT/tools/wine-session.sh"
wine_session_start "$WORK/wine" >/dev/null 2>&1
URL=http://127.0.0.1:$PORT
OUT="Z:$(echo "$WORK/out.bin" | tr / '\\')"

# Variants: name, file, http_bench mode and buffer size; curl's counterpart is plain or gzip.
VARIANTS=("plain|big.bin|plain|" "gzip|big.txt|gzip|" "pool plain|big.bin|pool|" "pool gzip|big.txt|pool|")
for b in 8192 65536 262144 1048576 4194304; do VARIANTS+=("buffer $((b / 1024)) KiB|big.bin|plain|$b"); done
declare -A BEST PEAK CURL
better() { [ -z "${2:-}" ] || awk "BEGIN{exit !($1 < $2)}"; }
ours() {  # file mode buffer -> "seconds peak growth", checked against the served file
  local line
  line=$("$PL_WINE64" "$EXE" "$URL/$1" "$OUT" "$2" $3 | tr -d '\r' | head -1)
  case "$line" in ok*) ;; *) echo "http_bench failed: $line" >&2; return 1 ;; esac
  cmp -s "$WORK/out.bin" "$WORK/www/$1" || { echo "$1 $2 $3: our file differs from the served one" >&2; return 1; }
  echo "$line" | awk '{g = "?"; if ($7 ~ /^\(\+/) { g = $7; gsub(/[()+]/, "", g) }; print $2, $5, g}'
}
for _ in $(seq "$ROUNDS"); do
  for v in "${VARIANTS[@]}"; do
    IFS='|' read -r name file mode buf <<<"$v"
    r=$(ours "$file" "$mode" "$buf") || continue
    read -r t p g <<<"$r"
    if better "$t" "${BEST[$name]:-}"; then BEST[$name]=$t; PEAK[$name]="$p (+$g)"; fi
  done
  for kind in plain gzip; do
    copt=(); file=big.bin; [ $kind = gzip ] && { copt=(--compressed); file=big.txt; }
    t=$(curl -s "${copt[@]}" -o "$WORK/curl.bin" -w '%{time_total}' "$URL/$file")
    if better "$t" "${CURL[$kind]:-}"; then CURL[$kind]=$t; fi
  done
done
printf '%-16s %9s %9s %7s  %s\n' "best of $ROUNDS" ours curl ratio "peak MB (+ by the download)"
for v in "${VARIANTS[@]}"; do
  IFS='|' read -r name file mode buf <<<"$v"
  kind=plain; [ "$file" = big.txt ] && kind=gzip
  o=${BEST[$name]:-}; c=${CURL[$kind]}
  [ -n "$o" ] || { printf '%-16s failed\n' "$name"; continue; }
  printf '%-16s %9.3f %9.3f %7.2f  %s\n' "$name" "$o" "$c" "$(python3 -c "print($o/$c)")" "${PEAK[$name]}"
done
small=$(ours small.bin plain "") && big=$(ours big.bin plain "") && read -r _ sp sg <<<"$small" &&
  read -r _ bp bg <<<"$big" && echo "peak memory: 20 MB body $sp MB (+$sg), 200 MB body $bp MB (+$bg)"
wine_session_stop >/dev/null 2>&1
