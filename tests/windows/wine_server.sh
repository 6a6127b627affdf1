#!/usr/bin/env bash
# The Wine of the Windows tests, once for the whole run:
#   wine_server.sh start WINE WINESERVER   boots the prefix ($WINEPREFIX) if it
#                                          is new and starts a wineserver that
#                                          stays until stopped
#   wine_server.sh pid                     prints the process id of the
#                                          prefix's wineserver, or fails when
#                                          none runs
#   wine_server.sh stop WINE WINESERVER    stops it
set -euo pipefail
action=$1
: "${WINEPREFIX:?WINEPREFIX names the prefix}"

# The server of a prefix works in a directory of its own, named after the
# prefix's device and inode, under the directory the prefix's file
# "wineserver" names in /tmp: the process of a wineserver with that working
# directory is the prefix's server.
server_pid() {
  local tmp dir process
  tmp=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 1
  dir=/tmp/$tmp/server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
  for process in /proc/[0-9]*; do
    if [ "$(readlink "$process/cwd" 2>/dev/null)" = "$dir" ]; then
      case $(cat "$process/comm" 2>/dev/null) in
        wineserver*) echo "${process#/proc/}"; return 0 ;;
      esac
    fi
  done
  return 1
}

case "$action" in
  start)
    wine=$2 wineserver=$3
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      "$wine" wineboot --init </dev/null >/dev/null 2>&1
    fi
    # A server left by an earlier run that did not stop it goes first.
    "$wineserver" --kill </dev/null >/dev/null 2>&1 || true
    "$wineserver" --wait </dev/null >/dev/null 2>&1 || true
    # Its output goes nowhere: it outlives this script, and a test runner
    # waits for the end of the output of what it starts.
    "$wineserver" --persistent </dev/null >/dev/null 2>&1
    # The first program of a session starts Wine's services, which stay as
    # long as the persistent server and keep the standard streams they were
    # given: start them here, on none, so that they hold no test's output
    # open.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    server_pid >/dev/null || {
      echo "wine_server.sh: no wineserver runs for $WINEPREFIX after its start" >&2
      exit 1
    }
    ;;
  pid)
    server_pid || {
      echo "wine_server.sh: no wineserver runs for $WINEPREFIX" >&2
      exit 1
    }
    ;;
  stop)
    "$3" --kill </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "usage: wine_server.sh start|stop WINE WINESERVER, or wine_server.sh pid" >&2; exit 2 ;;
esac
