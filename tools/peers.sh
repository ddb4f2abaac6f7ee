# Sourced by the test scripts that start real peers (servers, proxies) beside a test program.
#   peers_begin NAME      a scratch folder $WORK (the current folder from then on), removed at the
#                         end with every process added by peer_started
#   peer_started PID      stops PID when the script ends
#   free_ports COUNT      COUNT free loopback ports in FREE_PORTS; next_port VAR hands them out in order
#   wait_port PORT...     waits until each port takes connections (false after 15 s)
#   winpath FILE          the file's Wine path (Z:\...)
#   run_cases CMD...      runs a test program; PEERS_RC keeps the worst outcome: 1 failed, 125 skipped
# Exit code 125 means "skipped" to ctest (SKIP_RETURN_CODE), as for the test programs themselves.

PL_SKIPPED=125
PEERS_RC=0
PIDS=()

_peers_end() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

peers_begin() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 1
  trap _peers_end EXIT
  trap 'exit 130' INT TERM
  cd "$WORK" || exit 1
}

peer_started() { PIDS+=("$1"); }

free_ports() {
  # All bound at once, so no port is handed out twice.
  FREE_PORTS=($(python3 -c 'import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"))
  NEXT_PORT=0
}

next_port() { printf -v "$1" '%s' "${FREE_PORTS[$NEXT_PORT]}"; NEXT_PORT=$((NEXT_PORT + 1)); }

wait_port() {
  local port
  for port in "$@"; do
    local up=
    for _ in $(seq 150); do
      if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then up=1; break; fi
      sleep 0.1
    done
    [ -n "$up" ] || { echo "peer on port $port did not start" >&2; return 1; }
  done
}

winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }

run_cases() {
  "$@"
  local rc=$?
  if [ $rc -eq $PL_SKIPPED ]; then
    [ $PEERS_RC -eq 0 ] && PEERS_RC=$PL_SKIPPED
  elif [ $rc -ne 0 ]; then
    PEERS_RC=1
  fi
  return 0
}
