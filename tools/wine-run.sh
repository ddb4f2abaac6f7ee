#!/usr/bin/env bash
# Runs one Windows executable under Wine inside the session that build.sh set up
# (prefix, display, persistent wineserver). ctest calls it as the cross-compiling emulator.
if [ -z "${WINEPREFIX:-}" ] || [ -z "${PL_WINE_SESSION:-}" ]; then
  echo "wine-run.sh: no Wine session; run the tests through ./build.sh test" >&2
  exit 125
fi
exec "${PL_WINE64:-/usr/lib/wine/wine64}" "$@"
