#!/usr/bin/env bash
# How smooth the dashboard stays while it mines: its frame rate idle and then mining with the
# default thread count, side by side in one run, against a real kordan-devnet. The dashboard
# prints its frame rate once a second with KORDAN_SHOW_FPS=1. Screenshots of both states go to
# the shot folder.
#
#   frame_rate_gui.sh <lumora-kordan> <kordan-devnet> <kordan-cli> <shot folder> [seconds]
#
# The figures depend on the machine and what else runs on it; the goal is a mining frame rate
# of at least 80% of the idle one. The run fails only when it cannot measure.
set -uo pipefail

app=$1
devnet=$2
cli=$3
shots=$4
seconds=${5:-20}
mkdir -p "$shots"
work=$(mktemp -d)

# The clean-up and the hands that use the dashboard window.
source "$(dirname "$0")/x_driver.sh"

start_devnet "$devnet" --difficulty 3000 --block-interval 10

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" KORDAN_EXTRA_CA_FILE="$ca" \
  KORDAN_NODES="$url" KORDAN_SHOW_FPS=1
# The miners at the priority a user gets (the test runs otherwise keep them at the normal one).
unset KORDAN_MINING_PRIORITY
unset LOCALAPPDATA XDG_DATA_HOME
mkdir -p "$HOME"
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet create alice --dir "$HOME/.kordanchain" \
  >/dev/null || { echo "FAIL: kordan-cli could not create a wallet"; exit 1; }

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2

# Unlock alice: the only wallet in the list, then its password box and the unlock button.
click 405 335
click 556 375
xdotool type --delay 40 "alice's password"
click 451 398
sleep 5

# The mean of the frame rates printed during the next $seconds seconds.
mean_frame_rate() {
  local from
  from=$(wc -l <"$work/app.log")
  sleep "$seconds"
  tail -n +"$((from + 1))" "$work/app.log" | sed -n 's/^frame rate: //p' |
    awk '{ s += $1; n += 1 } END { if (n) printf "%.1f", s / n }'
}

idle=$(mean_frame_rate)
import -window "$window" "$shots/frame_rate_idle.png"
click "${start_mining[@]}"  # Start Mining, with the thread count the dashboard starts with
sleep 10       # the first job and its 32 MiB ROM
mining=$(mean_frame_rate)
import -window "$window" "$shots/frame_rate_mining.png"
click "${start_mining[@]}"  # Stop Mining
# Evidence that it mined: the devnet credited the wallet.
alice=$(address_in "$HOME/.kordanchain/wallet_alice.json")
balance=$(curl -sS --cacert "$ca" "$url/balance/$alice" | sed -n 's/.*"balance":\([0-9.e+-]*\).*/\1/p')

[[ -n "$idle" && -n "$mining" ]] || { echo "FAIL: the dashboard printed no frame rate"; exit 1; }
threads=$(nproc)
((threads > 4)) && threads=4
ratio=$(awk -v m="$mining" -v i="$idle" 'BEGIN { printf "%.0f", 100 * m / i }')
echo "frame rate idle:   $idle frames/s"
echo "frame rate mining: $mining frames/s on $threads threads ($ratio% of idle; goal 80%)"
echo "balance mined meanwhile: ${balance:-unknown} KRDN"
