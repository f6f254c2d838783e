#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb with Mesa llvmpipe), so
# that tests driving the pointer and keyboard with xdotool can run side by
# side: no other test's window can take their events. The screen size comes
# from MARVOLUND_TEST_SCREEN (WIDTHxHEIGHTxDEPTH, default 1920x1080x24).
# Listing a GoogleTest program's cases needs no display.
set -euo pipefail
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

screen=${MARVOLUND_TEST_SCREEN:-1920x1080x24}
dir=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "${child:-}" ] && kill "$child" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
child=
trap cleanup EXIT
# Ended (a hang guard's timeout), the test program and its server end too.
trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 143' TERM INT

# -displayfd: the server picks a free display number itself and writes it once
# it accepts clients, so parallel servers never race for one. -noreset: it
# does not start over when its last client leaves.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
number=
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "own_display: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
unset XAUTHORITY
export DISPLAY=":$number"
# In the background, so that a TERM is handled at once (wait returns to take
# it), with this shell's input kept.
"$@" <&0 &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
