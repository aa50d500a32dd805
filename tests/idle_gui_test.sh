#!/usr/bin/env bash
# The screensaver that starts by itself and mining only while idle, on the X display this script
# is given (CTest runs it under xvfb-run; Xvfb has the X screen-saver extension that gives the
# idle time), against a real kordan-devnet:
#
#   idle_gui_test.sh <lumora-kordan> <kordan-devnet> <kordan-cli> <shot folder>
#
# The idle threshold is KORDAN_IDLE_SECONDS (seconds instead of minutes). Input is made with
# xdotool, which the X server counts as the user's. Shares are seen on the devnet: it prints one
# line per accepted share (each share is a block in solo mining) after the share is saved, and
# this script stamps each line with the time it read it.
#
# What "stops within a second of input" asserts: the devnet accepts no share stamped later than
# 1.5 s after the input: the second the miner has to stop, and half a second for a submission
# that was already on its way (a share found before the stop is still sent) to be judged, saved
# and read here. Each case also reports the last share's delay after the input.
set -uo pipefail

app=$1
devnet=$2
cli=$3
shots=$4
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)

# The tally, the clean-up and the hands that use the dashboard window.
source "$(dirname "$0")/x_driver.sh"

now() { echo "$EPOCHREALTIME"; }
later_than() { awk "BEGIN{exit !($1 > $2)}"; }  # $1 > $2, as decimals
# (Polls more often than the driver's: the delays this test reports are in tenths of seconds.)
# Waits up to $1 seconds for the command in the rest of the arguments to succeed.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}
# Prints each line of standard input after the time it was read.
stamp() { while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset LOCALAPPDATA XDG_DATA_HOME KORDAN_IDLE_SECONDS
mkdir -p "$HOME" "$XDG_CONFIG_HOME/lumora-kordan"
settings="$XDG_CONFIG_HOME/lumora-kordan/settings.ini"

# --- the idle watch starts /s after the idle time; input ends it -----------------------------
printf '[Control Panel\\Desktop]\nSCRNSAVE.EXE=%s\nScreenSaveActive=1\nScreenSaveTimeOut=600\n' \
  "$app" >"$settings"
screensaver_of() {  # the pid of the screensaver child of watch $1, when one runs
  pgrep -x -P "$1" lumora-kordan 2>/dev/null | head -n 1
}
xdotool mousemove 400 400
input=$(now)
KORDAN_IDLE_SECONDS=3 "$app" --idle-watch > >(stamp >"$work/watch.log") 2>&1 &
watch_pid=$!
within 20 grep -q "watching X display" "$work/watch.log" || fail "the watch did not start: $(cat "$work/watch.log")"
second=$("$app" --idle-watch 2>&1)
status=$?
[[ "$status" == 0 && "$second" == *"another idle watch already runs"* ]] &&
  pass "a second watch says one runs and ends" || fail "second watch: status $status, '$second'"

started_screensaver() { saver=$(screensaver_of "$watch_pid"); [[ -n "$saver" ]]; }
if within 40 started_screensaver; then
  shown=$(now)
  awk "BEGIN{exit !($shown - $input >= 3)}" && pass "the watch started /s after the idle time ($(awk "BEGIN{printf \"%.1f\", $shown - $input}") s)" ||
    fail "the watch started /s too early ($(awk "BEGIN{print $shown - $input}") s after input)"
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$saver" 2>/dev/null | head -n 1)
  [[ -n "$window" ]] && pass "the screensaver shows a window" || fail "the screensaver shows no window"
  sleep 2  # the first pointer position it is told is its reference
  import -window root "$shots/01_screensaver_from_watch.png"
  xdotool mousemove 430 430
  wait_end "$saver" 15
  [[ "$status" == ended ]] && pass "a mouse move ends the screensaver" ||
    fail "the screensaver did not end on a mouse move: $status"
  kill -0 "$watch_pid" 2>/dev/null && pass "the watch goes on after the screensaver" ||
    fail "the watch ended with the screensaver"
else
  fail "the watch started no screensaver: $(cat "$work/watch.log")"
fi

# The next idle period starts it again; switching the screensaver off in the settings (as the
# installer's Remove does) ends the watch once no screensaver of its own shows.
if within 40 started_screensaver; then
  pass "the next idle period starts the screensaver again"
  sed -i 's/^ScreenSaveActive=1$/ScreenSaveActive=0/' "$settings"
  sleep 2.5
  kill -0 "$watch_pid" 2>/dev/null && pass "the watch waits while its screensaver shows" ||
    fail "the watch ended under its screensaver"
  timeout 60 xdotool search --sync --onlyvisible --pid "$saver" >/dev/null 2>&1
  sleep 1
  xdotool key a
  wait_end "$saver" 15
  wait_end "$watch_pid" 10
  [[ "$status" == 0 ]] && grep -q "switched off in the settings" "$work/watch.log" &&
    pass "the watch follows the settings file and ends when the screensaver is off" ||
    fail "the watch did not end when switched off: status $status; $(cat "$work/watch.log")"
else
  fail "no second screensaver"
  kill "$watch_pid" 2>/dev/null
fi

# The watch ends with its X session: an X server of its own, then taken away.
Xvfb -displayfd 1 -screen 0 320x200x24 -nolisten tcp >"$work/own_display" 2>/dev/null &
xvfb_pid=$!
within 20 test -s "$work/own_display"
own_display=":$(head -n 1 "$work/own_display")"
printf '[Control Panel\\Desktop]\nScreenSaveActive=1\nScreenSaveTimeOut=600\n' >"$work/own_settings.ini"
mkdir -p "$work/own_config/lumora-kordan"
cp "$work/own_settings.ini" "$work/own_config/lumora-kordan/settings.ini"
DISPLAY=$own_display XDG_CONFIG_HOME="$work/own_config" "$app" --idle-watch >"$work/own_watch.log" 2>&1 &
own_watch=$!
within 20 grep -q "watching" "$work/own_watch.log"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
wait_end "$own_watch" 10
[[ "$status" == 0 ]] && grep -q "X session has ended" "$work/own_watch.log" &&
  pass "the watch ends with its X session (status 0)" ||
  fail "the watch and the lost X session: status $status; $(cat "$work/own_watch.log")"

# --- a devnet, and wallets made with the command-line tool ------------------------------------
"$devnet" --state "$work/devnet" --listen 127.0.0.1:0 --difficulty 300 --block-interval 0 \
  > >(stamp >"$work/devnet.log") 2>"$work/devnet.err" &
for _ in $(seq 1 300); do
  grep -q ' ca: ' "$work/devnet.log" && break
  sleep 0.1
done
url=$(sed -n 's/^[0-9.]* url: //p' "$work/devnet.log")
ca=$(sed -n 's/^[0-9.]* ca: //p' "$work/devnet.log")
[[ -n "$url" && -n "$ca" ]] || { echo "FAIL: kordan-devnet did not start"; cat "$work/devnet.err"; exit 1; }
export KORDAN_EXTRA_CA_FILE="$ca" KORDAN_NODES="$url"
KORDAN_WALLET_PASSWORD="bob's password" "$cli" wallet create bob --dir "$HOME/.kordanchain" >/dev/null ||
  fail "kordan-cli could not create bob's wallet"
bob=$(address_in "$HOME/.kordanchain/wallet_bob.json")

shares_of() {  # the times the devnet accepted a share of address $1, one a line
  grep " mined by $1" "$work/devnet.log" | cut -d' ' -f1
}
count_after() {  # shares of $1 stamped after time $2
  local n=0 t
  for t in $(shares_of "$1"); do later_than "$t" "$2" && n=$((n + 1)); done
  echo "$n"
}
last_share() { shares_of "$1" | tail -n 1; }
# The user is back at $2 and keeps working (a key every second for 6 s): the devnet must take no
# share of $1 stamped from 1.5 s after $2 until the end of that work; $3 names the case.
stops_after_input() {
  local i late last end
  for i in 1 2 3 4 5 6; do
    sleep 1
    xdotool key shift
  done
  sleep 0.5
  end=$(now)
  late=$(($(count_after "$1" "$(awk "BEGIN{printf \"%.6f\", $2 + 1.5}")") - $(count_after "$1" "$end")))
  last=$(last_share "$1")
  if [[ "$late" == 0 ]]; then
    pass "$3: no share from 1.5 s after the input while the user works (last share $(awk "BEGIN{printf \"%+.2f\", $last - $2}") s from the input)"
  else
    fail "$3: $late shares later than 1.5 s after the input while the user worked; shares at" \
      $(for t in $(shares_of "$1"); do awk "BEGIN{printf \"%+.2f\", $t - $2}"; echo; done | tail -n 12)
  fi
}

# --- the dashboard mines only while idle ------------------------------------------------------
# The choice is stored as the dashboard stores it; 1 minute, which the test override turns into
# 4 seconds.
printf '[Software\\Lumora KORDAN\\Dashboard]\nMineWhenIdle=1\nMineWhenIdleMinutes=1\n' >"$settings"
KORDAN_IDLE_SECONDS=4 "$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2
# A new wallet "alice", made in the dashboard (below the list, which holds bob).
click 458 362
type_into 560 354 alice
type_into 560 377 "alice's password"
type_into 560 400 "alice's password"
click 442 423
within 30 test -f "$HOME/.kordanchain/wallet_alice.json" || fail "no wallet file for alice"
# The new wallet's recovery phrase comes first: skipped here (the recovery test checks it).
sleep 2
skip_recovery_phrase
sleep 1
alice=$(address_in "$HOME/.kordanchain/wallet_alice.json")
type_into "${threads_box[@]}" 2  # threads
hold Return
input=$(now)

has_shares() { [[ $(count_after "$alice" 0) -ge 2 ]]; }
if within 120 has_shares; then
  first=$(shares_of "$alice" | head -n 1)
  awk "BEGIN{exit !($first - $input >= 4)}" &&
    pass "idle mining starts after the idle time (first share $(awk "BEGIN{printf \"%.1f\", $first - $input}") s after the last input)" ||
    fail "a share came $(awk "BEGIN{print $first - $input}") s after the last input, before the idle time"
else
  fail "the dashboard did not mine while idle: $(count_after "$alice" 0) shares; $(cat "$work/app.log")"
fi
import -window "$window" "$shots/02_mining_idle.png"

# The full-screen screensaver is no input: the dashboard keeps mining while it shows.
xdotool mousemove 640 500
sleep 0.3
"$app" /s &
saver=$!
timeout 60 xdotool search --sync --onlyvisible --pid "$saver" >/dev/null 2>&1
sleep 1
shown=$(now)
more_shares() { [[ $(count_after "$alice" "$shown") -ge 2 ]]; }
within 60 more_shares && pass "the dashboard keeps mining while the screensaver shows" ||
  fail "no shares while the screensaver showed"
kill -0 "$saver" 2>/dev/null || fail "the screensaver ended by itself"
# The mouse move that ends the screensaver is the user's return.
input=$(now)
xdotool mousemove 700 560
wait_end "$saver" 15
stops_after_input "$alice" "$input" "the mouse move that ends the screensaver stops idle mining"
# The choice sits below Start/Stop in the wallet column: scrolled into view for the screenshots.
xdotool mousemove --window "$window" 200 250 click 5 click 5 click 5
sleep 0.5
import -window "$window" "$shots/03_waiting_for_idle.png"

# A second idle period mines again; a key press stops it.
since=$(now)
again() { [[ $(count_after "$alice" "$since") -ge 1 ]]; }
within 120 again && pass "the next idle period mines again" || fail "no mining in the second idle period"
import -window "$window" "$shots/04_mining_idle.png"
input=$(now)
xdotool key shift
stops_after_input "$alice" "$input" "a key press stops idle mining"

kill "$app_pid"
wait "$app_pid" 2>/dev/null

# --- kordan-cli mine --when-idle -------------------------------------------------------------
xdotool mousemove 300 300
input=$(now)
KORDAN_IDLE_SECONDS=3 KORDAN_WALLET_PASSWORD="bob's password" "$cli" mine --wallet bob \
  --dir "$HOME/.kordanchain" --nodes "$url" --threads 2 --when-idle 1 \
  > >(stamp >"$work/cli.log") 2>&1 &
cli_pid=$!
bob_mines() { [[ $(count_after "$bob" 0) -ge 1 ]]; }
if within 120 bob_mines; then
  first=$(shares_of "$bob" | head -n 1)
  awk "BEGIN{exit !($first - $input >= 3)}" &&
    pass "kordan-cli --when-idle mines after the idle time ($(awk "BEGIN{printf \"%.1f\", $first - $input}") s)" ||
    fail "kordan-cli mined before the idle time"
else
  fail "kordan-cli --when-idle did not mine: $(cat "$work/cli.log")"
fi
input=$(now)
xdotool key shift
stops_after_input "$bob" "$input" "a key press stops kordan-cli --when-idle"
paused=$(grep "input seen" "$work/cli.log" | tail -n 1 | cut -d' ' -f1)
[[ -n "$paused" ]] && awk "BEGIN{exit !($paused - $input <= 1.0)}" &&
  pass "kordan-cli says it paused $(awk "BEGIN{printf \"%.2f\", $paused - $input}") s after the input" ||
  fail "kordan-cli did not say it paused within a second: $(tail -n 3 "$work/cli.log")"
kill -INT "$cli_pid"
wait_end "$cli_pid" 30
[[ "$status" == 0 ]] && pass "kordan-cli ends on Ctrl-C with status 0" || fail "kordan-cli: status $status"

echo "$passes passed, $failures failed"
((failures == 0))
