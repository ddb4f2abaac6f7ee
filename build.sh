#!/usr/bin/env bash
# ./build.sh run [file.pdf]   install what is missing, build the programs, lay out dist/ and start Paperlark under Wine
#                             (headless: on its own Xvfb, with a screenshot; Ctrl+C ends it)
# ./build.sh test             install what is missing, build 64- and 32-bit, run every test under Wine
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD=$ROOT/build
JOBS=$(nproc 2>/dev/null || echo 2)

PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 xvfb xauth cmake ninja-build
  libz-mingw-w64-dev googletest
  # peers the tests check our output and protocols against
  qpdf poppler-utils libxml2-utils imagemagick nginx-light osslsigncode microsocks tinyproxy ncat
  unrtf docx2txt openssl python3 ghostscript groff fonts-dejavu-core fonts-droid-fallback fonts-urw-base35
  poppler-data libreoffice-writer-nogui mupdf-tools fonts-dejavu-extra fonts-liberation2 fonts-nanum
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  # Package scripts may start services the tests start themselves.
  $sudo pkill -x nginx 2>/dev/null || true
  $sudo pkill -x tinyproxy 2>/dev/null || true
}

# configure_build <arch> [build dir] [target...]
configure_build() {
  local arch=$1 dir=${2:-$BUILD/$1}
  shift; [ $# -gt 0 ] && shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" >/dev/null
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}

lay_out_dist() {
  rm -rf "$ROOT/dist"
  # Stripped: a DLL without its debug information loads with about half the page faults.
  cmake --install "$BUILD/x64" --prefix "$ROOT/dist" --strip >/dev/null
}

# The installed targets that exist in a configured build folder.
dist_targets() {
  local t
  for t in Paperlark Skyfetch qsFolio qsFolio_plugins QS_HeapLog ssl default_skin; do
    ninja -C "$1" -t query "$t" >/dev/null 2>&1 && echo "$t"
  done
}

cmd=${1:-}
case "$cmd" in
  test)
    install_missing
    configure_build x64
    configure_build i686
    lay_out_dist
    # shellcheck source=tools/wine-session.sh
    . "$ROOT/tools/wine-session.sh"
    wine_session_start "$BUILD/wine"
    trap wine_session_stop EXIT
    set +e
    (cd "$BUILD/x64" && ctest --output-on-failure -j "$JOBS" --timeout 900)
    rc=$?
    set -e
    wine_session_stop
    trap - EXIT
    exit $rc
    ;;
  check)
    # ./build.sh check NAME TARGET...: build only these test targets (both archs) in
    # build/dev-NAME-* and run them; a quick loop for one area.
    [ $# -ge 3 ] || { echo "usage: ./build.sh check NAME TEST_TARGET..." >&2; exit 2; }
    name=$2; shift 2
    configure_build x64 "$BUILD/dev-$name-x64" "$@"
    configure_build i686 "$BUILD/dev-$name-i686" "$@"
    . "$ROOT/tools/wine-session.sh"
    wine_session_start "$BUILD/dev-$name-wine"
    trap wine_session_stop EXIT
    regex="^($(IFS='|'; echo "$*"))\$"
    set +e
    (cd "$BUILD/dev-$name-x64" && ctest --output-on-failure --timeout 900 -R "$regex")
    rc=$?
    set -e
    wine_session_stop
    trap - EXIT
    exit $rc
    ;;
  run)
    shift
    install_missing
    # Only what dist/ holds: the programs, the engine and its plug-ins, the libraries, the skin.
    cmake -S "$ROOT" -B "$BUILD/x64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
    # shellcheck disable=SC2046
    configure_build x64 "$BUILD/x64" $(dist_targets "$BUILD/x64")
    lay_out_dist
    headless=""; [ -n "${DISPLAY:-}" ] || headless=1
    . "$ROOT/tools/wine-session.sh"
    PL_KEEP_DISPLAY=1 PL_KEEP_WINE_RUN=1 wine_session_start "$BUILD/wine"
    trap wine_session_stop EXIT
    prog=$(ls "$ROOT"/dist/Paperlark.exe 2>/dev/null || true)
    if [ -z "$prog" ]; then
      echo "dist/ is laid out, but Paperlark.exe was not built." >&2
      exit 1
    fi
    args=()
    if [ $# -gt 0 ]; then args=("Z:$(realpath "$1" | tr / '\\')"); fi
    if [ -z "$headless" ]; then
      "$PL_WINE64" "$prog" "${args[@]}"
    else
      # No display of our own: the program runs on the session's Xvfb; a screenshot shows it.
      "$PL_WINE64" "$prog" "${args[@]}" &
      pid=$!
      trap 'kill $pid 2>/dev/null; wine_session_stop' EXIT
      trap 'exit 130' INT TERM
      shot="$BUILD/run-screenshot.png"
      rm -f "$shot"
      for _ in $(seq 120); do
        kill -0 $pid 2>/dev/null || break
        # A window of the program bigger than Wine's 1x1 helper windows.
        if xwininfo -root -tree 2>/dev/null | grep '"paperlark.exe"' | grep -qv ' 1x1+'; then sleep 2; break; fi
        sleep 0.5
      done
      if import -window root "$shot" 2>/dev/null; then
        echo "Paperlark runs headless on display $DISPLAY; screenshot: $shot"
      fi
      echo "Ctrl+C ends it."
      wait $pid || true
    fi
    ;;
  *)
    sed -n '2,4p' "$0" | sed 's/^# //'
    exit 2
    ;;
esac
