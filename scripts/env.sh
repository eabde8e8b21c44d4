# Shared by the scripts: where things are, and the Wine environment.
# Sourced, not run.
KELNOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELNOR_DEPS_CACHE=${KELNOR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelnor-deps}
BUILD_DIR=${BUILD_DIR:-$KELNOR_ROOT/build}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEDEBUG=-all
# winedbg disabled: a crashing program ends at once instead of waiting in the debugger.
# winemenubuilder disabled: Kelnor puts nothing in the Linux desktop's menus,
# and Wine started it for every prefix and desktop it booted.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
export LANG=nl_NL.UTF-8
{ export LC_ALL=nl_NL.UTF-8; } 2>/dev/null
export WINEARCH=win64

# The fonts Wine sees: copies of every font the machine's fontconfig lists
# and of Wine's own, without the attachment of marks in their positioning
# tables (see scripts/derive_fonts.py for why), in a folder of the
# dependency cache named by a key made from those font files. A fontconfig
# file that names only that folder hides every other font of the machine
# from Wine. The key is made again at every start, so a font installed,
# removed or updated since is derived before Wine sees it (a few seconds;
# unchanged fonts are taken from the previous set). Without fonttools
# (scripts/setup not run yet) there is no set: the caller runs the setup.
kelnor_use_fonts() {
  local dir derive="$KELNOR_ROOT/scripts/derive_fonts.py"
  KELNOR_FONTS=
  unset FONTCONFIG_FILE
  if ! dir=$(/usr/bin/python3 "$derive" --folder "$KELNOR_DEPS_CACHE" 2>/dev/null); then
    /usr/bin/python3 -c 'import fontTools' 2>/dev/null || return 1
    dir=$(/usr/bin/python3 "$derive" --set "$KELNOR_DEPS_CACHE") || return 1
  fi
  [ -f "$dir/.complete" ] || return 1
  KELNOR_FONTS=$dir
  export FONTCONFIG_FILE=$dir/fonts.conf
}
kelnor_use_fonts || true

# Readies a Wine prefix for those fonts. Wine lists the fonts it found
# outside the prefix in the prefix's registry, with their full paths, and
# loads them from there at every start, whatever fontconfig says; and a
# running wineserver keeps the font list its first program read. So when
# the prefix was last readied for another folder or links recipe (or
# never), it is booted where it is new, its server is stopped, the fonts
# listed from anywhere but the current folder are forgotten (Wine lists the
# current ones again at its next start), and the faces the edit controls'
# layout falls back to for Chinese and Thai are pointed at the set's fonts
# for them (scripts/font_links.py).
kelnor_prefix_fonts() {
  local prefix=$1 mark="$1/.kelnor-fonts" reg fonts tmp want
  [ -n "$KELNOR_FONTS" ] || return 0
  want="$KELNOR_FONTS links-$(sha256sum "$KELNOR_ROOT/scripts/font_links.py" | cut -c1-12)"
  [ -f "$prefix/system.reg" ] && [ "$(cat "$mark" 2>/dev/null)" = "$want" ] && return 0
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    WINEPREFIX=$prefix "$WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
  fi
  # A stopped server has written the registry files.
  WINEPREFIX=$prefix "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -f "$prefix/system.reg" ] || return 1
  # The folder as the registry files write it: Z:\\root\\... (each
  # backslash doubled).
  fonts="Z:${KELNOR_FONTS//\//\\\\}\\\\"
  for reg in "$prefix/system.reg" "$prefix/user.reg"; do
    [ -f "$reg" ] || continue
    tmp="$reg.fonts.$$"
    KELNOR_KEEP=$fonts awk '
      /^\[/ { fonts = ($0 ~ /^\[Software\\\\Microsoft\\\\Windows( NT)?\\\\CurrentVersion\\\\Fonts\]/ ||
                        $0 ~ /^\[Software\\\\Wine\\\\Fonts\\\\External Fonts\]/) }
      fonts && /^"[^"]*"="Z:\\\\/ {
        data = substr($0, index($0, "\"=\"") + 3)
        keep = ENVIRON["KELNOR_KEEP"]
        if (substr(data, 1, length(keep)) != keep) next
      }
      { print }' "$reg" >"$tmp" || { rm -f "$tmp"; return 1; }
    if cmp -s "$tmp" "$reg"; then rm -f "$tmp"; else mv "$tmp" "$reg"; fi
  done
  /usr/bin/python3 "$KELNOR_ROOT/scripts/font_links.py" "$KELNOR_FONTS" "$prefix" || return 1
  # Written anew rather than in place: a session's prefix shares its
  # files with the prefix it was copied from.
  echo "$want" >"$mark.$$" && mv "$mark.$$" "$mark"
}

kelnor_deps_ready() {
  [ -f "$KELNOR_DEPS_CACHE/current" ] && [ -f "$(cat "$KELNOR_DEPS_CACHE/current")/.complete" ] &&
    [ -f "$KELNOR_DEPS_CACHE/corpora-current" ] && kelnor_use_fonts &&
    [ -x "$WINE" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v Xvfb >/dev/null &&
    command -v soffice >/dev/null && command -v jpegtran >/dev/null && [ -d /usr/lib/python3/dist-packages/numpy ] &&
    dpkg-query -W -f='${Status}' libreoffice-draw-nogui 2>/dev/null | grep -q "ok installed" &&
    # The Thai the derived faces take (scripts/derive_fonts.py): a machine
    # set up before it was named runs the setup again.
    [ -f /usr/share/fonts/truetype/tlwg/Loma.ttf ]
}

# The compiler cache, where the machine has ccache (in ccache's own folder,
# ~/.cache/ccache), with paths taken relative to the checkout, so that a
# fresh clone in any folder reuses what an earlier build compiled. Settings
# the caller made (another cache folder or base) stand.
kelnor_use_ccache() {
  command -v ccache >/dev/null || return 1
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$KELNOR_ROOT}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
}

kelnor_build() {
  if ! kelnor_deps_ready; then "$KELNOR_ROOT/scripts/setup" && kelnor_use_fonts; fi
  local deps launcher=()
  deps=$(cat "$KELNOR_DEPS_CACHE/current")
  if kelnor_use_ccache; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
              -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}")
  fi
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$KELNOR_ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$KELNOR_ROOT/cmake/mingw-w64.cmake" -DKELNOR_DEPS="$deps" "${launcher[@]}" >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Starts Xvfb on a free display: sets KELNOR_XVFB_DISPLAY and KELNOR_XVFB_PID
# (empty when no display could be had). Other runs on the machine look for
# free displays at the same moment, so a display counts as ours only when
# its lock file names our server: a server that lost the race for a number
# ends by itself a moment later, and its socket is the winner's.
# A server that was killed leaves its lock file behind: a lock that names
# no running process is free (the new server replaces it), or a few killed
# runs would use up every number. An empty lock is a server starting now.
kelnor_display_taken() {
  local pid
  [ -e "/tmp/.X$1-lock" ] || { [ -e "/tmp/.X11-unix/X$1" ]; return; }
  pid=$( { tr -d ' \n' <"/tmp/.X$1-lock"; } 2>/dev/null)
  [ -z "$pid" ] || [ -d "/proc/$pid" ]
}

# An argument names a folder where the server keeps its frame buffer as a
# file (Xvfb_screen0, an xwd dump), which tests read as the screen: without
# the pointer drawn into it, as a picture read from the server shows none.
kelnor_start_xvfb() {
  local n i owner fb=()
  [ -n "${1:-}" ] && fb=(-fbdir "$1" -nocursor)
  KELNOR_XVFB_DISPLAY= KELNOR_XVFB_PID=
  for n in $(seq 90 240); do
    kelnor_display_taken "$n" && continue
    Xvfb ":$n" -screen 0 1600x1000x24 "${fb[@]}" -nolisten tcp >/dev/null 2>&1 &
    KELNOR_XVFB_PID=$!
    for i in $(seq 1 300); do
      kill -0 "$KELNOR_XVFB_PID" 2>/dev/null || break
      owner=$( { tr -d ' \n' <"/tmp/.X$n-lock"; } 2>/dev/null)
      # A lock naming an ended process is a killed server's, which ours is
      # about to replace: no rival.
      if [ -n "$owner" ] && [ "$owner" != "$KELNOR_XVFB_PID" ] && [ -d "/proc/$owner" ]; then break; fi
      if [ "$owner" = "$KELNOR_XVFB_PID" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
        KELNOR_XVFB_DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$KELNOR_XVFB_PID" 2>/dev/null
    wait "$KELNOR_XVFB_PID" 2>/dev/null
  done
  KELNOR_XVFB_PID=
  return 1
}

# Starts Xvfb on a free display and a persistent wineserver for the prefix.
# kelnor_stop_session undoes both; callers trap it.
kelnor_start_session() {
  kelnor_start_xvfb && export DISPLAY=$KELNOR_XVFB_DISPLAY
  mkdir -p "$WINEPREFIX"
  kelnor_prefix_fonts "$WINEPREFIX"
  "$WINESERVER" -p
  # Boots the prefix (the first time) and starts Wine's background services
  # outside any output pipe of the callers.
  "$WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

# Y: Wine's windows are left to no window manager (the tests' bare Xvfb
# display); N: the desktop's window manager handles them. The choice is kept
# in the prefix, which the test and run commands share.
kelnor_windows_unmanaged() {
  if [ "$1" = Y ]; then
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  else
    "$WINE" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  fi
}

kelnor_stop_session() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "${KELNOR_XVFB_PID:-}" ]; then
    kill "$KELNOR_XVFB_PID" 2>/dev/null || true
    wait "$KELNOR_XVFB_PID" 2>/dev/null || true
    KELNOR_XVFB_PID=
  fi
}

# Test sessions: each test program runs in a session of its own for as long
# as it runs, a display (Xvfb) and a Wine prefix with its own wineserver, so
# that it shares no windows, foreground, focus, cursor or clipboard with the
# programs running beside it. ctest hands the sessions out (resource
# "sessions", one slot each; cmake/wine-run.sh enters the one it was given).
# A session's prefix is a hard-linked copy of the booted prefix of the build
# folder, made once and kept like that prefix; the registry files are real
# copies, as the wineserver rewrites them. Call with the stock prefix's
# wineserver stopped, so that its registry is on disk.
KELNOR_SESSIONS_DIR=$BUILD_DIR/sessions
KELNOR_SESSION_PIDS=()
kelnor_start_test_sessions() {
  local count=$1 i t dir f
  KELNOR_SESSION_PIDS=()
  mkdir -p "$KELNOR_SESSIONS_DIR"
  for ((i = 0; i < count; i++)); do
    dir=$KELNOR_SESSIONS_DIR/$i
    if [ ! -f "$dir/prefix/.kelnor-session" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      cp -al "$WINEPREFIX" "$dir/prefix"
      for f in "$dir"/prefix/*.reg; do
        cp --remove-destination "$WINEPREFIX/$(basename "$f")" "$f"
      done
      touch "$dir/prefix/.kelnor-session"
    fi
    # The frame buffer's file lies in memory (/dev/shm), not on the disk
    # that the server would otherwise write every change of the screen to.
    rm -rf "$dir/screen"
    if [ -d /dev/shm ] && [ -w /dev/shm ] && mkdir -p "/dev/shm/kelnor-screens-$$"; then
      mkdir -p "/dev/shm/kelnor-screens-$$/$i" && ln -s "/dev/shm/kelnor-screens-$$/$i" "$dir/screen"
    else
      mkdir -p "$dir/screen"
    fi
    kelnor_start_xvfb "$dir/screen" || { echo "sessions: no display for session $i" >&2; return 1; }
    KELNOR_SESSION_PIDS+=("$KELNOR_XVFB_PID")
    echo "$KELNOR_XVFB_DISPLAY" >"$dir/display"
    kelnor_prefix_fonts "$dir/prefix"
    WINEPREFIX=$dir/prefix "$WINESERVER" -p
    # The session's desktop is held open by a program of its own for the
    # session's life (cmake/session_keeper.cpp): Wine closes a desktop
    # shortly after its last program ends, and a test program that started
    # in that moment could make no window at all. The keeper also starts
    # Wine's services once for the session.
    rm -f "$dir/keeper.out"
    DISPLAY=$KELNOR_XVFB_DISPLAY WINEPREFIX=$dir/prefix \
      "$WINE" "$BUILD_DIR/kelnor_session_keeper.exe" >"$dir/keeper.out" 2>/dev/null </dev/null &
  done
  KELNOR_XVFB_PID=
  for ((i = 0; i < count; i++)); do
    dir=$KELNOR_SESSIONS_DIR/$i
    for ((t = 0; t < 1200; t++)); do
      grep -q ready "$dir/keeper.out" 2>/dev/null && break
      sleep 0.1
    done
    grep -q ready "$dir/keeper.out" 2>/dev/null ||
      { echo "sessions: the desktop of session $i did not open" >&2; return 1; }
  done
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"sessions": ['
    for ((i = 0; i < count; i++)); do
      [ $i -gt 0 ] && printf ', '
      printf '{"id": "%d", "slots": 1}' "$i"
    done
    printf ']}]}\n'
  } >"$KELNOR_SESSIONS_DIR/resources.json"
}

kelnor_stop_test_sessions() {
  local dir pid
  for dir in "$KELNOR_SESSIONS_DIR"/*/; do
    [ -f "$dir/display" ] || continue
    WINEPREFIX=$dir/prefix "$WINESERVER" -k >/dev/null 2>&1 || true
  done
  for dir in "$KELNOR_SESSIONS_DIR"/*/; do
    [ -f "$dir/display" ] || continue
    WINEPREFIX=$dir/prefix "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -f "$dir/display"
  done
  for pid in "${KELNOR_SESSION_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  KELNOR_SESSION_PIDS=()
  rm -rf "/dev/shm/kelnor-screens-$$"
}
