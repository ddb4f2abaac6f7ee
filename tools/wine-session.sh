# Sourced by build.sh: one throwaway Wine prefix, one Xvfb and one persistent wineserver per run.
# wine_session_start <scratch dir>  exports WINEPREFIX, DISPLAY, HOME, ... for everything started after it.
# wine_session_stop                 ends the wineserver and the Xvfb it started.

PL_WINE64=/usr/lib/wine/wine64
[ -x "$PL_WINE64" ] || PL_WINE64=$(command -v wine64 || command -v wine)
export PL_WINE64
PL_WINESERVER=/usr/lib/wine/wineserver
[ -x "$PL_WINESERVER" ] || PL_WINESERVER=wineserver

_wine_env() {
  # Wine links the user's shell folders into HOME and the XDG folders: unset these first so
  # that nothing read from the real home folder can decide where a prefix points.
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DESKTOP_DIR XDG_DOCUMENTS_DIR XDG_DOWNLOAD_DIR \
    XDG_MUSIC_DIR XDG_PICTURES_DIR XDG_VIDEOS_DIR XDG_TEMPLATES_DIR XDG_PUBLICSHARE_DIR
  export WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LANG=en_US.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
}

# _wine_links_outside <prefix> <root>: lists every link among the users' folders of the prefix
# (Desktop, Documents, Downloads, ...) that does not lead inside <root>.
_wine_links_outside() {
  local prefix=$1 root l target
  root=$(realpath -m "$2")
  [ -d "$prefix/drive_c/users" ] || return 0
  while IFS= read -r -d '' l; do
    target=$(realpath -m "$l")
    case "$target/" in "$root"/*) ;; *) echo "$l -> $target" ;; esac
  done < <(find "$prefix/drive_c/users" -type l -print0)
}

# A finished prefix is kept as a template beside the scratch folders; each run copies it.
# Its users' folders are plain folders inside the prefix, never links into a home folder.
_wine_template() {
  local tpl=$1
  [ -f "$tpl/.ready" ] && [ -z "$(find "$tpl/drive_c/users" -type l 2>/dev/null)" ] && return 0
  rm -rf "$tpl"
  mkdir -p "$tpl.home"
  (
  export HOME="$tpl.home" XDG_CONFIG_HOME="$tpl.home/.config" XDG_DATA_HOME="$tpl.home/.local/share"
  WINEPREFIX="$tpl" "$PL_WINE64" wineboot -i >/dev/null 2>&1
  # A crash must end the process, not open a debugger dialog.
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'no-such-debugger.exe' /f >/dev/null 2>&1
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
  # Without a window manager every hide of a top-level window otherwise waits.
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX="$tpl" "$PL_WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX="$tpl" "$PL_WINESERVER" -w
  )
  local l
  while IFS= read -r -d '' l; do rm -f "$l" && mkdir -p "$l"; done < <(find "$tpl/drive_c/users" -type l -print0)
  rm -rf "$tpl.home"
  [ -d "$tpl/drive_c/users" ] && [ -z "$(find "$tpl/drive_c/users" -type l)" ] || return 1
  touch "$tpl/.ready"
}

# Stops the calling script when a users' folder of the session's prefix leads outside its scratch folder.
_wine_check_links() {
  local bad
  bad=$(_wine_links_outside "$WINEPREFIX" "$PL_WINE_RUN_DIR")
  [ -z "$bad" ] && return 0
  echo "wine-session: the prefix $WINEPREFIX has folders that lead outside its scratch folder $PL_WINE_RUN_DIR:" >&2
  echo "$bad" >&2
  echo "wine-session: stopped; nothing was run in it" >&2
  PL_WINE_SESSION=${PL_WINE_SESSION:-1} wine_session_stop
  exit 1
}

_free_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

wine_session_start() {
  local scratch=$1
  PL_XVFB_PID=
  _wine_env
  mkdir -p "$scratch"
  local tpl; tpl="$(cd "$scratch/.." && pwd)/wine-template"
  PL_WINE_RUN_DIR=$(mktemp -d "$scratch/run.XXXXXX")
  # Every Wine program started from here on, the template's too, sees a home inside the scratch folder.
  export HOME="$PL_WINE_RUN_DIR/home" XDG_CONFIG_HOME="$PL_WINE_RUN_DIR/home/.config"
  export XDG_DATA_HOME="$PL_WINE_RUN_DIR/home/.local/share"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
  if ! ( flock 9; _wine_template "$tpl" ) 9>"$tpl.lock"; then
    echo "wine-session: could not make the Wine prefix template $tpl" >&2
    exit 1
  fi
  export WINEPREFIX="$PL_WINE_RUN_DIR/prefix"
  cp -a "$tpl" "$WINEPREFIX"
  _wine_check_links
  if [ -z "${PL_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    local d; d=$(_free_display)
    Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    PL_XVFB_PID=$!
    export DISPLAY=":$d"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
  fi
  "$PL_WINESERVER" -p >/dev/null 2>&1
  # Start Wine's services now, detached from our output: a service started by a test
  # would inherit ctest's pipes and keep it waiting after the last test.
  "$PL_WINE64" cmd /c exit </dev/null >/dev/null 2>&1
  export PL_WINE_SESSION=1
  # Wine remakes the links when it updates a prefix; they must still lead inside the scratch folder.
  _wine_check_links
}

wine_session_stop() {
  [ -n "${PL_WINE_SESSION:-}" ] || return 0
  "$PL_WINESERVER" -k >/dev/null 2>&1 || true
  "$PL_WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "${PL_XVFB_PID:-}" ]; then kill "$PL_XVFB_PID" 2>/dev/null || true; wait "$PL_XVFB_PID" 2>/dev/null || true; fi
  [ -n "${PL_KEEP_WINE_RUN:-}" ] || rm -rf "$PL_WINE_RUN_DIR"
  unset PL_WINE_SESSION PL_XVFB_PID
}
