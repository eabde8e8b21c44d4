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
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=nl_NL.UTF-8
{ export LC_ALL=nl_NL.UTF-8; } 2>/dev/null
export WINEARCH=win64

kelnor_deps_ready() {
  [ -f "$KELNOR_DEPS_CACHE/current" ] && [ -f "$(cat "$KELNOR_DEPS_CACHE/current")/.complete" ] &&
    [ -x "$WINE" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v Xvfb >/dev/null
}

# The compiler cache, where the machine has ccache: kept beside the
# dependencies, with paths taken relative to the checkout, so that a fresh
# clone in any folder reuses what an earlier build compiled. Settings the
# caller made (another cache folder or base) stand.
kelnor_use_ccache() {
  command -v ccache >/dev/null || return 1
  export CCACHE_DIR=${CCACHE_DIR:-$KELNOR_DEPS_CACHE/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$KELNOR_ROOT}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
}

kelnor_build() {
  if ! kelnor_deps_ready; then "$KELNOR_ROOT/scripts/setup"; fi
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

# Starts Xvfb on a free display and a persistent wineserver for the prefix.
# kelnor_stop_session undoes both; callers trap it.
kelnor_start_session() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    KELNOR_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$KELNOR_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      break
    fi
  done
  mkdir -p "$WINEPREFIX"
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
