# Sourced by the GUI tests: their tally, their clean-up and the hands that use a window as a person
# would. Expects $work (a scratch folder), $shots (the screenshot folder) and, before the hands
# are used, $window (the X window id). Keys and buttons are held ~120 ms because the GUI library
# reads input once per frame.

failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n "$pids" ]] && kill $pids 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

shot() { import -window "$window" "$shots/$1.png"; }
click() {  # at window coordinates
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.12
  xdotool mouseup 1
  sleep 0.4
}
hold() {
  xdotool keydown "$1"
  sleep 0.12
  xdotool keyup "$1"
  sleep 0.1
}
type_into() {  # replaces the text of the box at $1,$2 with $3 (which may be empty)
  click "$1" "$2"
  hold ctrl+a
  hold BackSpace
  [[ -n "$3" ]] && xdotool type --delay 60 -- "$3"
  sleep 0.3
}
# The colour of one pixel of the window as "r,g,b".
pixel() {
  import -window "$window" "$work/look.png" 2>/dev/null
  convert "$work/look.png" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# Whether the window's rectangle $3 by $4 at $1,$2 holds light text (a pixel light in all three
# colours), as a text box that is not empty does.
has_text() {
  import -window "$window" "$work/look.png" 2>/dev/null
  convert "$work/look.png" -crop "$3x$4+$1+$2" -depth 8 txt:- 2>/dev/null |
    grep -E '\((2[0-9][0-9]),(2[0-9][0-9]),(2[0-9][0-9])' >/dev/null # grep -q would cut the pipe
}
# Waits up to $1 seconds for the command in the rest of the arguments to succeed.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.5
  done
}
# Starts kordan-devnet $1 with a state folder in $work and the rest of the arguments; sets url, ca
# and devnet_pid, or ends the test when it does not come up.
start_devnet() {
  local program=$1
  shift
  "$program" --state "$work/devnet" --listen 127.0.0.1:0 "$@" >"$work/devnet.log" 2>&1 &
  devnet_pid=$!
  for _ in $(seq 1 300); do
    grep -q '^ca: ' "$work/devnet.log" && break
    sleep 0.1
  done
  url=$(sed -n 's/^url: //p' "$work/devnet.log")
  ca=$(sed -n 's/^ca: //p' "$work/devnet.log")
  [[ -n "$url" && -n "$ca" ]] || { echo "FAIL: kordan-devnet did not start"; cat "$work/devnet.log"; exit 1; }
}
# The address in wallet file $1.
address_in() { sed -n 's/.*"address": "\(KRD[0-9a-f]*\)".*/\1/p' "$1"; }
# Where the wallet column's controls are in the default 1280x800 window, with "Mine only while idle"
# off (on, its status line moves the buttons below it down by one line). One place for them, so
# that a change of layout is mended once.
proxy_button=(346 146)
threads_box=(130 192)
start_mining=(305 194) # Start Mining, and Stop Mining in its place while a run goes on
pause_on_battery=(25 220)
reveal_key=(82 271)
show_phrase=(230 271)
change_password=(70 294)
# Leaves a new wallet's recovery-phrase page, which follows "Create", by its "Skip" button (default
# window size); the wallet keeps its "no backup" mark, which the dashboard then shows.
skip_recovery_phrase() { click 535 438; }
# Waits up to $2 seconds for process $1 to end; sets status to its exit status, or "running".
wait_end() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      status=running
      return
    fi
    sleep 0.1
  done
  wait "$pid" 2>/dev/null
  status=$?
  ((status == 127)) && status=ended  # not a child of this shell: its status is not ours to read
}
