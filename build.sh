#!/usr/bin/env bash
# ./build.sh run [file.pdf]   install what is missing, build, lay out dist/ and start Paperlark under Wine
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
    configure_build x64
    lay_out_dist
    . "$ROOT/tools/wine-session.sh"
    PL_KEEP_DISPLAY=1 PL_KEEP_WINE_RUN=1 wine_session_start "$BUILD/wine"
    trap wine_session_stop EXIT
    prog=$(ls "$ROOT"/dist/Paperlark.exe 2>/dev/null || true)
    if [ -z "$prog" ]; then
      echo "dist/ is laid out (engine, plug-ins, libraries, settings, languages), but Paperlark's windows are not built yet: there is no program to start." >&2
      exit 1
    fi
    args=()
    if [ $# -gt 0 ]; then args=("Z:$(realpath "$1" | tr / '\\')"); fi
    "$PL_WINE64" "$prog" "${args[@]}"
    ;;
  *)
    sed -n '2,3p' "$0" | sed 's/^# //'
    exit 2
    ;;
esac
