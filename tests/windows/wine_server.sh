#!/usr/bin/env bash
# The Wine of the Windows tests, once for the whole run:
#   wine_server.sh start WINE WINESERVER   boots the prefix ($WINEPREFIX) if it
#                                          is new and starts a wineserver that
#                                          stays until stopped
#   wine_server.sh stop WINE WINESERVER    stops it
set -euo pipefail
action=$1 wine=$2 wineserver=$3
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
case "$action" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      "$wine" wineboot --init >/dev/null 2>&1
    fi
    # A server left by an earlier run that did not stop it goes first.
    "$wineserver" --kill >/dev/null 2>&1 || true
    "$wineserver" --wait >/dev/null 2>&1 || true
    # Its output goes nowhere: it outlives this script, and a test runner
    # waits for the end of the output of what it starts.
    "$wineserver" --persistent </dev/null >/dev/null 2>&1
    # The first program of a session starts Wine's services, which stay as
    # long as the server and keep the standard streams they were given:
    # start them here, on none, so that they hold no test's output open.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" --kill || true
    ;;
  *) echo "usage: wine_server.sh start|stop WINE WINESERVER" >&2; exit 2 ;;
esac
