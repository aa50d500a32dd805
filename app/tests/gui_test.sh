#!/usr/bin/env bash
# Uses lumora-kordan as a person would, on the X display this script is given (CTest runs it
# under `xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"`; -noreset keeps the pointer where the
# test puts it while no client is connected). No window manager runs, so windows are closed the
# way one would close them (WM_DELETE_WINDOW) by x_test_host.
#
#   gui_test.sh <lumora-kordan> <x_test_host> <self_test_gate_probe> <crash_probe> <shot folder>
#
# Every wait is for something to happen, with a generous limit for a loaded machine; the few
# plain sleeps only give a process the chance to do what it must not do (end too early).
set -uo pipefail

app=$1
x_test_host=$2
gate_probe=$3
crash_probe=$4
shots=$5
mkdir -p "$shots"
work=$(mktemp -d)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_equal() {  # what, expected, actual
  if [[ "$2" == "$3" ]]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi
}

cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n "$pids" ]] && kill $pids 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The id of a visible window of process $1, waiting up to $2 seconds; empty when none came.
window_of() {
  timeout "$2" xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1
}

# The id of a top-level window titled exactly $1, waiting up to $2 seconds. xdotool cannot
# read the UTF-8 titles of SDL's message boxes, xwininfo can.
window_titled() {
  local title=$1 deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    id=$(xwininfo -root -children 2>/dev/null | grep -F "\"$title\":" | awk '{print $1}' | head -n 1)
    if [[ -n "$id" ]]; then
      echo "$id"
      return
    fi
    sleep 0.2
  done
}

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
  wait "$pid"
  status=$?
}

# Gives process $1 $2 seconds to end on its own; true when it is still running after them.
keeps_running() {
  sleep "$2"
  kill -0 "$1" 2>/dev/null
}

# Answers message box $1 of process $2 with the Return key, as a person would after reading it,
# and waits up to $3 seconds for the process to end (status as wait_end sets it). The box is
# listed as soon as it is created; a key pressed before it is on the screen and listening is
# lost, so like a person the test presses again while the box stays.
answer_box() {
  local box=$1 pid=$2 deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    if xwininfo -id "$box" 2>/dev/null | grep -q "Map State: IsViewable"; then
      timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
      xdotool key Return
    fi
    wait_end "$pid" 3
    [[ "$status" != running ]] && return
  done
}

# The number of different colours in an image: a cleared window has one or two, the waterfall
# thousands.
colours() { convert "$1" -format %k info:; }

# Waits up to $3 seconds until a screenshot of window $1 (or "root") has at least $2 colours;
# the last screenshot is left in $4.
wait_drawn() {
  local window=$1 least=$2 deadline=$((SECONDS + $3)) shot=$4
  while ((SECONDS < deadline)); do
    import -window "$window" "$shot" 2>/dev/null
    if [[ -f "$shot" ]] && (($(colours "$shot") >= least)); then return 0; fi
    sleep 0.5
  done
  return 1
}

hosts=0
start_host() {  # starts x_test_host with a window of $1 x $2; sets host_pid, host_in, host_id
  hosts=$((hosts + 1))
  local commands=$work/host$hosts.in answers=$work/host$hosts.out deadline=$((SECONDS + 30))
  mkfifo "$commands"
  "$x_test_host" host "$1" "$2" <"$commands" >"$answers" &
  host_pid=$!
  exec {host_in}>"$commands"
  host_id=""
  while [[ -z "$host_id" ]] && ((SECONDS < deadline)); do
    sleep 0.1
    host_id=$(head -n 1 "$answers")
  done
}

# Programs started while a host lives must not inherit host_in (add {host_in}>&- to them):
# x_test_host ends only when every copy of it is closed.
stop_host() {  # end of input: x_test_host closes its connection, which takes its window away
  exec {host_in}>&-
  wait "$host_pid" 2>/dev/null
}

# --- /c: the settings box ---------------------------------------------------------------------
settings_text=$'Lumora KORDAN GUI Miner screensaver.\n\nShows an idle 3D waterfall (no mining while unattended -- run the GUI miner normally and leave it running if you want live mining stats, this screensaver is ambient-only).'

"$app" /c &
pid=$!
box=$(window_titled "Lumora KORDAN Screensaver Settings" 60)
if [[ -n "$box" ]]; then
  pass "/c shows the settings box"
  import -window root "$shots/settings_box.png"
  keeps_running "$pid" 1 && pass "/c waits for the answer" || fail "/c ended before the box was answered"
  answer_box "$box" "$pid" 60
  expect_equal "/c exit status after the answer" 0 "$status"
else
  fail "/c showed no box titled 'Lumora KORDAN Screensaver Settings'"
fi

for switch in /C /c:4567; do
  env -u DISPLAY "$app" "$switch" 2>"$work/settings.err" >/dev/null
  expect_equal "$switch without a display: exit status" 0 "$?"
  expect_equal "$switch without a display: the text on standard error" \
    "Lumora KORDAN Screensaver Settings: $settings_text" "$(cat "$work/settings.err")"
done

# --- /p without a live host window: nothing is shown, exit 0 -----------------------------------
for command_line in "/p" "/p 0" "/p:abc" "/p 1234" "/p 536870912" "/p 4294967297"; do
  # shellcheck disable=SC2086 # the words of the command line are its arguments
  "$app" $command_line 2>"$work/preview.err" &
  pid=$!
  wait_end "$pid" 60
  expect_equal "'$command_line' ends at once with exit status 0" 0 "$status"
  expect_equal "'$command_line' says nothing" "" "$(cat "$work/preview.err")"
done

# --- /s: the waterfall over the whole screen, ended by a key ------------------------------------
xdotool mousemove 400 400
"$app" /s &
pid=$!
window=$(window_of "$pid" 60)
if [[ -n "$window" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  expect_equal "/s window covers the screen" "0,0 1280x1024" "$X,$Y ${WIDTH}x$HEIGHT"
  if wait_drawn root 1000 60 "$shots/screensaver.png"; then
    pass "/s draws the waterfall ($(colours "$shots/screensaver.png") colours)"
  else
    fail "/s drew no waterfall ($(colours "$shots/screensaver.png") colours)"
  fi
  xdotool key a
  wait_end "$pid" 30
  expect_equal "/s ends on a key press with exit status 0" 0 "$status"
else
  fail "/s showed no window"
fi

# --- /s: a mouse movement of 8 pixels keeps it, 9 pixels end it ----------------------------------
# Each run starts with the pointer still at (400, 400): the window appears under it, and that
# first reported position is the reference.
# $1: the command line; then pairs of "x y" moves that must keep it running; $last: the action
# that must end it, as xdotool arguments.
screensaver_run() {
  local command_line=$1 ending=$2
  shift 2
  xdotool mousemove 400 400
  "$app" "$command_line" &
  pid=$!
  window=$(window_of "$pid" 60)
  if [[ -z "$window" ]] || ! wait_drawn root 1000 60 "$work/frame.png"; then
    fail "$command_line showed no waterfall"
    kill "$pid" 2>/dev/null
    return
  fi
  local step
  for step in "$@"; do
    # shellcheck disable=SC2086 # the words of a step are xdotool's arguments
    xdotool $step
    keeps_running "$pid" 1.5 && pass "$command_line stays after '$step'" \
                             || fail "$command_line ended after '$step'"
  done
  # shellcheck disable=SC2086
  xdotool $ending
  wait_end "$pid" 30
  expect_equal "$command_line ends after '$ending' with exit status 0" 0 "$status"
}

screensaver_run /S "mousemove 409 400" "mousemove 408 408" "mousemove 392 392" "click 4 click 5"
screensaver_run /save "mousedown 3" "mousemove 400 408"
xdotool mouseup 3
screensaver_run /s:123 "mousemove 400 409" "mousemove 400 392"

# --- /p <id>: the preview inside a host window, until the host goes ----------------------------
start_host 320 240
if [[ -n "$host_id" ]]; then
  "$app" /p "$host_id" {host_in}>&- &
  pid=$!
  if wait_drawn "$host_id" 500 60 "$shots/preview_host.png"; then
    pass "/p $host_id draws the waterfall into the host ($(colours "$shots/preview_host.png") colours)"
    import -window root "$shots/preview_screen.png"
  else
    fail "/p $host_id drew nothing into the host"
  fi
  keeps_running "$pid" 0.5 && pass "/p keeps drawing while the host lives" || fail "/p ended while the host lived"
  echo destroy >&"$host_in"
  wait_end "$pid" 30
  expect_equal "/p ends with exit status 0 once the host window is destroyed" 0 "$status"
  stop_host
else
  fail "x_test_host made no host window"
fi

# The host program going away entirely takes its window with it.
start_host 200 150
if [[ -n "$host_id" ]]; then
  "$app" "/P:$host_id" {host_in}>&- &
  pid=$!
  if wait_drawn "$host_id" 300 60 "$work/preview2.png"; then
    stop_host
    wait_end "$pid" 30
    expect_equal "/P:<id> ends with exit status 0 when the host program ends" 0 "$status"
  else
    fail "/P:$host_id drew nothing into the host"
    kill "$pid" 2>/dev/null
    stop_host
  fi
fi

# --- the dashboard window (no argument) ----------------------------------------------------------
"$app" &
pid=$!
window=$(window_of "$pid" 60)
if [[ -n "$window" ]]; then
  title=$(xprop -id "$window" _NET_WM_NAME | sed -e 's/^[^"]*"//' -e 's/"$//')
  # The title ends with the build the program names for --version.
  build=$("$app" --version | sed 's/^lumora-kordan //')
  expect_equal "dashboard title" "Lumora KORDAN -- KordanX Miner GUI -- version $build" "$title"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  expect_equal "dashboard size" "1280x800" "${WIDTH}x$HEIGHT"
  if xprop -id "$window" WM_NORMAL_HINTS | grep -q "program specified minimum size: 1000 by 650"; then
    pass "dashboard minimum size 1000 by 650"
  else
    fail "dashboard minimum size: $(xprop -id "$window" WM_NORMAL_HINTS)"
  fi
  import -window root "$shots/dashboard.png"
  keeps_running "$pid" 1 && pass "dashboard stays open" || fail "dashboard closed on its own"
  "$x_test_host" close "$window"
  wait_end "$pid" 30
  expect_equal "dashboard closes normally with exit status 0" 0 "$status"
else
  fail "the dashboard showed no window"
fi

for command_line in "/" "/x" "-s"; do
  "$app" "$command_line" &
  pid=$!
  window=$(window_of "$pid" 60)
  if [[ -n "$window" ]] && [[ "$(xprop -id "$window" _NET_WM_NAME)" == *"KordanX Miner GUI"* ]]; then
    pass "'$command_line' opens the dashboard"
    "$x_test_host" close "$window"
  else
    fail "'$command_line' did not open the dashboard"
  fi
  wait_end "$pid" 30
done

# --- no OpenGL 3.3 core context ------------------------------------------------------------------
xdotool mousemove 400 400
MESA_GL_VERSION_OVERRIDE=3.1 "$app" /s 2>"$work/nogl.err" &
pid=$!
wait_end "$pid" 60
expect_equal "/s without a 3.3 core context: exit status" 1 "$status"
expect_equal "/s without a 3.3 core context says nothing" "" "$(cat "$work/nogl.err")"

start_host 320 240
if [[ -n "$host_id" ]]; then
  MESA_GL_VERSION_OVERRIDE=3.1 "$app" /p "$host_id" 2>"$work/nogl.err" {host_in}>&- &
  pid=$!
  wait_end "$pid" 60
  expect_equal "/p without a 3.3 core context: exit status" 1 "$status"
  expect_equal "/p without a 3.3 core context says nothing" "" "$(cat "$work/nogl.err")"
  stop_host
fi

MESA_GL_VERSION_OVERRIDE=3.1 "$app" &
pid=$!
box=$(window_titled "Lumora KORDAN" 60)
if [[ -n "$box" ]]; then
  pass "the dashboard without a 3.3 core context shows a message box"
  import -window root "$shots/dashboard_no_gl.png"
  answer_box "$box" "$pid" 60
  expect_equal "the dashboard without a 3.3 core context: exit status" 1 "$status"
else
  fail "the dashboard without a 3.3 core context showed no box"
  kill "$pid" 2>/dev/null
fi

# --- a failed self-test stops every mode ---------------------------------------------------------
"$gate_probe" /s &
pid=$!
box=$(window_titled "Lumora KORDAN" 60)
if [[ -n "$box" ]]; then
  pass "a failed self-test shows a message box before /s"
  import -window root "$shots/self_test_failed.png"
  expect_equal "no screensaver window behind the box" "" "$(xdotool search --onlyvisible --pid "$pid")"
  answer_box "$box" "$pid" 60
  expect_equal "a failed self-test: exit status" 1 "$status"
else
  fail "a failed self-test showed no box"
  kill "$pid" 2>/dev/null
fi
for command_line in "/p 1234" "/c" ""; do
  # shellcheck disable=SC2086
  env -u DISPLAY "$gate_probe" $command_line 2>"$work/gate.err" >/dev/null
  expect_equal "a failed self-test before '$command_line': exit status" 1 "$?"
  expect_equal "a failed self-test before '$command_line': the text" \
    "Lumora KORDAN: KordanX self-test FAILED -- refusing to run with a broken build." \
    "$(cat "$work/gate.err")"
done

# --- a crash shows its report in a box, then the process dies of its signal ---------------------
"$crash_probe" bad-pointer 2>"$work/crash.err" &
pid=$!
box=$(window_titled "Lumora KORDAN -- Crash" 60)
if [[ -n "$box" ]]; then
  pass "a crash shows the crash box"
  import -window root "$shots/crash_box.png"
  keeps_running "$pid" 1 && pass "the crashed process waits for the answer" \
                         || fail "the crashed process ended before the box was answered"
  answer_box "$box" "$pid" 60
  expect_equal "the crashed process dies of SIGSEGV" 139 "$status"
else
  fail "a crash showed no box"
  wait_end "$pid" 30
fi
expect_equal "the crash report on standard error" \
  $'Lumora KORDAN GUI miner crashed (unhandled exception).\n\nException code: 0x0000000B\nAddress: 0000000000000010\n\nSend this to the developer if reporting this.' \
  "$(cat "$work/crash.err")"

echo "screenshots in $shots"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
