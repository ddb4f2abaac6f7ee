# Sourced by build.sh: one throwaway Wine prefix, one Xvfb and one persistent wineserver per run.
# wine_session_start <scratch dir>  exports WINEPREFIX, DISPLAY, HOME, ... for everything started after it.
# wine_session_stop                 ends the wineserver and the Xvfb it started.

PL_WINE64=/usr/lib/wine/wine64
[ -x "$PL_WINE64" ] || PL_WINE64=$(command -v wine64 || command -v wine)
export PL_WINE64

_wine_env() {
  export WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LANG=en_US.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
}

# A finished prefix is kept as a template beside the scratch folders; each run copies it.
_wine_template() {
  local tpl=$1
  [ -f "$tpl/.ready" ] && return 0
  rm -rf "$tpl"
  WINEPREFIX="$tpl" "$PL_WINE64" wineboot -i >/dev/null 2>&1
  # A crash must end the process, not open a debugger dialog.
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'no-such-debugger.exe' /f >/dev/null 2>&1
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
  # Without a window manager every hide of a top-level window otherwise waits.
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX="$tpl" /usr/lib/wine/wineserver -w 2>/dev/null || WINEPREFIX="$tpl" wineserver -w
  touch "$tpl/.ready"
}

_free_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

wine_session_start() {
  local scratch=$1
  _wine_env
  mkdir -p "$scratch"
  local tpl; tpl="$(cd "$scratch/.." && pwd)/wine-template"
  ( flock 9; _wine_template "$tpl" ) 9>"$tpl.lock"
  PL_WINE_RUN_DIR=$(mktemp -d "$scratch/run.XXXXXX")
  export WINEPREFIX="$PL_WINE_RUN_DIR/prefix"
  cp -a "$tpl" "$WINEPREFIX"
  # The prefix's Documents, Desktop and recycle bin are links into HOME.
  export HOME="$PL_WINE_RUN_DIR/home" XDG_DATA_HOME="$PL_WINE_RUN_DIR/home/.local/share"
  mkdir -p "$XDG_DATA_HOME"
  if [ -z "${PL_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    local d; d=$(_free_display)
    Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    PL_XVFB_PID=$!
    export DISPLAY=":$d"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
  fi
  local ws=/usr/lib/wine/wineserver; [ -x "$ws" ] || ws=wineserver
  PL_WINESERVER=$ws
  "$ws" -p >/dev/null 2>&1
  # Start Wine's services now, detached from our output: a service started by a test
  # would inherit ctest's pipes and keep it waiting after the last test.
  "$PL_WINE64" cmd /c exit </dev/null >/dev/null 2>&1
  export PL_WINE_SESSION=1
}

wine_session_stop() {
  [ -n "${PL_WINE_SESSION:-}" ] || return 0
  "$PL_WINESERVER" -k >/dev/null 2>&1 || true
  "$PL_WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "${PL_XVFB_PID:-}" ]; then kill "$PL_XVFB_PID" 2>/dev/null; wait "$PL_XVFB_PID" 2>/dev/null; fi
  [ -n "${PL_KEEP_WINE_RUN:-}" ] || rm -rf "$PL_WINE_RUN_DIR"
  unset PL_WINE_SESSION
}
