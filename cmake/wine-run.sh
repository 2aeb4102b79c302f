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
# One caller at a time, under a lock that no Wine process may inherit (9>&-),
# or it would stay held for the server's lifetime:
# - on first use, makes the prefix and waits until every Wine process of that
#   has ended (programs started while the new prefix is still being written
#   can crash);
# - starts the server (exit status 0; 2: one is running) and, through a first
#   program, Wine's own services, so that they inherit no caller's output.
(
  flock 9
  if [ ! -f "$prefix.ready" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    touch "$prefix.ready"
  fi
  if wineserver -p300 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"

# Wine 8 itself now and then dies of SIGSEGV (status 139) while it ends a
# process that has a second thread waiting in a server call (GoogleTest's
# Windows thread-local watcher): after the program has finished, in Wine's
# code, about once in 150 runs on a busy machine. That, and only that, runs
# the program again, at most twice, saying so. A fault in the program's own
# code is a Windows exception, which Wine reports with another status.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
  [ "$status" -eq 139 ] && [ "$attempt" -lt 3 ] || break
  echo "wine-run.sh: Wine crashed (SIGSEGV) ending $1; running it again" >&2
  attempt=$((attempt + 1))
done
cat "$out"
cat "$err" >&2
exit "$status"
