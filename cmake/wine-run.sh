#!/bin/sh
# Runs a Windows program under Wine for ctest (CMAKE_CROSSCOMPILING_EMULATOR):
#   wine-run.sh <wine prefix> <dll folder> <program> [args...]
# The prefix lives in the build tree and is made on first use (about 7 s).
# Wine's server is started once, persistent and with every output on
# /dev/null: a server that Wine starts by itself per program costs seconds
# each time and holds ctest's output pipe open. `wineserver -k` (with the
# same WINEPREFIX) ends it; test.sh does that at the end of a run.
set -eu
prefix=$1
dll_dir=$2
shift 2

export WINEPREFIX="$prefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko install prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The host DLLs that programs import, found like on a Windows PATH (Z: is /).
WINEPATH="Z:$(printf '%s' "$dll_dir" | tr / '\\')"
export WINEPATH

mkdir -p "$(dirname "$prefix")"
# One caller at a time starts the server (exit status 0; 2: one is running)
# and, through a first program, Wine's own services (and the prefix, on first
# use), so that they inherit no caller's output. Neither may inherit the lock
# (9>&-), or it would stay held for the server's lifetime.
(
  flock 9
  if wineserver -p300 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"

exec wine "$@"
