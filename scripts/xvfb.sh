# Sourced by tests/harness/own-x-server, which gives each window test a server
# of its own, and by hand before a benchmark that opens a window: starts a
# private X server on a free display, exports DISPLAY, and stops the server
# when the calling script exits.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  # -noreset: without it the server resets whenever its last client leaves,
  # and a window opened at that moment fails to connect.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX 3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null' EXIT
  # The server writes its display number once it takes clients: wait for
  # that, or for its end, up to the case's limit (a minute by hand), never
  # for a number of tries, which a loaded host outlasts.
  local deadline=$((SECONDS + ${KESTRANE_CASE_TIMEOUT:-60}))
  while [ ! -s "$fdfile" ] && kill -0 "$XVFB_PID" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.05
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  # Mesa's software renderer: the same pixels on every machine.
  export LIBGL_ALWAYS_SOFTWARE=1
}
