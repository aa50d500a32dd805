#!/usr/bin/env bash
# The dashboard's "Pause on battery" and "Proxy" settings, on the X display this script is given,
# against a real kordan-devnet reached through a real HTTP proxy (tinyproxy):
#
#   power_proxy_gui_test.sh <lumora-kordan> <kordan-devnet> <kordan-cli> <x_test_host> <shot folder>
#
# The power supply is a folder laid out as the kernel's (KORDAN_POWER_SUPPLY_DIR) that the script
# switches between mains and battery. Whether the miner runs is read from the dashboard's chart
# samples (KORDAN_CHART_FILE), what it mined from the devnet: the blocks it credits to the wallet.
# The proxy's own log says which connections went through it.
set -uo pipefail

app=$1
devnet=$2
cli=$3
x_test_host=$4
shots=$5
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)

source "$(dirname "$0")/x_driver.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset LOCALAPPDATA XDG_DATA_HOME KORDAN_WALLET_PASSWORD KORDAN_NEW_WALLET_PASSWORD
unset https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
mkdir -p "$HOME"
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet create alice >/dev/null || fail "alice"
alice=$(address_in "$HOME/.kordanchain/wallet_alice.json")

# The power supply: an AC adapter and a battery, on mains to begin with.
power="$work/power_supply"
mkdir -p "$power/AC" "$power/BAT0"
echo Mains >"$power/AC/type"
echo Battery >"$power/BAT0/type"
on_mains() { echo 1 >"$power/AC/online"; echo Charging >"$power/BAT0/status"; }
on_battery() { echo 0 >"$power/AC/online"; echo Discharging >"$power/BAT0/status"; }
on_mains

# The proxy, on a port of its own choosing from those free now.
proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/tinyproxy.conf" <<CONFIG
Port $proxy_port
Listen 127.0.0.1
Timeout 30
LogLevel Connect
LogFile "$work/proxy.log"
MaxClients 20
CONFIG
/usr/bin/tinyproxy -d -c "$work/tinyproxy.conf" >"$work/proxy.out" 2>&1 &
within 20 eval 'grep -q "listening on" "$work/proxy.log" 2>/dev/null || (exec 3<>/dev/tcp/127.0.0.1/$proxy_port) 2>/dev/null' ||
  { echo "FAIL: tinyproxy did not start"; cat "$work/proxy.out"; exit 1; }

start_devnet "$devnet" --difficulty 8000 --block-interval 2
port=${url##*:}
export KORDAN_EXTRA_CA_FILE="$ca" KORDAN_NODES="$url" KORDAN_MINING_PRIORITY=normal
tunnels() { grep -c "CONNECT 127.0.0.1:$port" "$work/proxy.log" 2>/dev/null; }
blocks() {
  curl -sS --cacert "$ca" --noproxy '*' "$url/balance/$alice" |
    sed -n 's/.*"blocks_mined":\([0-9]*\).*/\1/p'
}

# Whether the miner runs is read from the program's own state: the chart's samples (one a second
# here), whose first field says whether the miner ran during that second.
chart="$work/chart.txt"
newest_samples() { tail -n "$1" "$chart" 2>/dev/null | awk '{ printf "%s", $1 }'; }
KORDAN_POWER_SUPPLY_DIR="$power" KORDAN_CHART_SECONDS=1 KORDAN_CHART_FILE="$chart" "$app" \
  >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2
click 405 335
type_into 555 375 "alice's password"
chooser_top=$(pixel 700 10)
click 450 398
within 120 eval '[[ "$(pixel 700 10)" != "$chooser_top" ]]' || fail "the dashboard did not open"
sleep 2

# --- the proxy: typed into its box, taken on Enter, kept for the next start -------------------
before_proxy=$(tunnels)
click "${proxy_button[@]}"
xdotool type --delay 40 -- "http://127.0.0.1:$proxy_port"
hold Return
sleep 0.5
shot 01_proxy_set
click 600 30 # away from the popup, which closes
click "${start_mining[@]}"
# Minutes, not seconds, under the sanitizers: the ROM and the first blocks come slowly there.
within 240 eval '(( $(blocks) >= 2 ))' || fail "no blocks mined through the proxy: $(blocks)"
through=$(($(tunnels) - before_proxy))
((through >= 1)) && pass "$through connections to the node went through the proxy" ||
  fail "no connection went through the proxy: $(cat "$work/proxy.log")"
grep -qxF "Proxy=http://127.0.0.1:$proxy_port" "$XDG_CONFIG_HOME/lumora-kordan/settings.ini" &&
  pass "the proxy is kept in the settings" ||
  fail "the proxy is not kept: $(cat "$XDG_CONFIG_HOME/lumora-kordan/settings.ini")"

# --- on battery: mining pauses within 10 s and says why; on mains it goes on within 10 s -------
on_battery
switched=$SECONDS
# Paused: a second in which the miner did not run, and then no block credited for 3 s.
within 10 eval '[[ "$(newest_samples 1)" == 0 ]]' &&
  pass "mining paused $((SECONDS - switched)) s after the switch to battery" ||
  fail "mining did not pause within 10 s on battery: samples $(newest_samples 12)"
seen=$(blocks)
sleep 3
[[ "$(blocks)" == "$seen" ]] && pass "no blocks credited while paused" ||
  fail "blocks credited while paused: $seen, then $(blocks)"
shot 02_paused_on_battery
on_mains
switched=$SECONDS
within 10 eval '[[ "$(newest_samples 1)" == 1 ]]' &&
  pass "mining again $((SECONDS - switched)) s after mains came back" ||
  fail "no mining within 10 s of mains power: samples $(newest_samples 12)"
paused_at=$(blocks)
within 240 eval '(( $(blocks) > paused_at ))' && pass "blocks credited again after the pause" ||
  fail "no blocks after the pause: $(blocks)"
shot 03_back_on_mains

# --- "Pause on battery" off: the battery no longer holds mining -----------------------------
click "${pause_on_battery[@]}"
on_battery
sleep 6
[[ "$(newest_samples 5)" == 11111 ]] && pass "with the setting off, mining goes on on battery" ||
  fail "with the setting off, mining stopped on battery: samples $(newest_samples 12)"
grep -qxF "PauseOnBattery=0" "$XDG_CONFIG_HOME/lumora-kordan/settings.ini" &&
  pass "the setting is kept" || fail "PauseOnBattery=0 not kept"
shot 04_setting_off_on_battery

"$x_test_host" close "$window"
wait_end "$app_pid" 30
[[ "$status" == 0 ]] || fail "the dashboard ended with $status: $(tail -5 "$work/app.log")"

echo "$passes passed, $failures failed"
((failures == 0))
