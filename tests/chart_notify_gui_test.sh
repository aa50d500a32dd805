#!/usr/bin/env bash
# The mining panel's hash-rate chart and the dashboard's desktop notifications, on the X display
# this script is given, against a real kordan-devnet and a real notification service (dunst) on a
# private session bus:
#
#   dbus-run-session -- chart_notify_gui_test.sh <lumora-kordan> <kordan-devnet> <kordan-cli> \
#       <x_test_host> <shot folder>
#
# The chart's interval is shortened to 2 s (KORDAN_CHART_SECONDS) and its samples are read back
# from KORDAN_CHART_FILE; the notifications are read back from what dunst ran its script with.
# Clicks go to fixed places of the 1280 by 800 window, as in send_gui_test.sh.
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

[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || { echo "FAIL: no private session bus"; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset LOCALAPPDATA XDG_DATA_HOME KORDAN_WALLET_PASSWORD KORDAN_NEW_WALLET_PASSWORD
mkdir -p "$HOME"
wallets="$HOME/.kordanchain"
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet create alice >/dev/null || fail "alice"
KORDAN_WALLET_PASSWORD="bob's password" "$cli" wallet create bob >/dev/null || fail "bob"
alice=$(address_in "$wallets/wallet_alice.json")
bob=$(address_in "$wallets/wallet_bob.json")

# The notification service: every notification it shows runs the script, which writes it down.
received="$work/notifications.txt"
cat >"$work/record.sh" <<SCRIPT
#!/bin/sh
printf '%s|%s|%s\n' "\$1" "\$2" "\$3" >>"$received"
SCRIPT
chmod +x "$work/record.sh"
cat >"$work/dunstrc" <<CONFIG
[global]
    markup = full
[record]
    summary = "*"
    script = $work/record.sh
CONFIG
touch "$received"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
# Asked of the bus itself: a call to the service would have the bus start another dunst (with
# its default configuration) from its service file, which may win the name.
service_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
within 20 service_up || { echo "FAIL: dunst did not start"; cat "$work/dunst.log"; exit 1; }

# Solo blocks every few seconds at the dashboard's rate; empty blocks confirm a transfer soon.
start_devnet "$devnet" --difficulty 8000 --block-interval 2 --fund "$bob:100"
# The normal priority, as in the other tests: idle-priority workers get no time on a busy machine.
export KORDAN_EXTRA_CA_FILE="$ca" KORDAN_NODES="$url" KORDAN_MINING_PRIORITY=normal

chart="$work/chart.txt"
KORDAN_CHART_SECONDS=2 KORDAN_CHART_FILE="$chart" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2

# Open alice's wallet and start mining.
click 405 335
type_into 555 392 "alice's password"
chooser_top=$(pixel 700 10)
click 450 415
within 120 eval '[[ "$(pixel 700 10)" != "$chooser_top" ]]' || fail "the dashboard did not open"
sleep 3 # the first history poll: what is there before is not news
click "${start_mining[@]}"
mining_started=$SECONDS

# The chart from the program's own state: mined samples with a rate, and marks for what was found.
mined_samples() { awk '$1 == 1 && $2 > 0' "$chart" 2>/dev/null | wc -l; }
within 60 eval '(( $(mined_samples) >= 8 ))' || fail "fewer than 8 mined samples: $(cat "$chart")"
rates=$(awk '$1 == 1 { print $2 }' "$chart" | sort -n | tr '\n' ' ')
echo "chart rates (H/s): $rates"
# One run at a steady rate: no sample of the run far from the others (a rate computed over the
# wrong span would be).
read -r low high < <(awk '$1 == 1 && $2 > 0 { v[n++] = $2 } END { asort(v); print v[2], v[n - 1] }' "$chart")
(( high <= 3 * low )) || fail "mined samples between $low and $high H/s: $(cat "$chart")"
chart_blocks() { awk '{ s += $5 } END { print s + 0 }' "$chart"; }
within 60 eval '(( $(chart_blocks) >= 1 ))'
shares=$(awk '{ s += $3 + $5 } END { print s + 0 }' "$chart")
blocks=$(chart_blocks)
mined_by_alice=$(curl -sS --cacert "$ca" "$url/balance/$alice" | sed -n 's/.*"blocks_mined":\([0-9]*\).*/\1/p')
echo "chart marks: $shares accepted (blocks $blocks); the devnet credits alice with $mined_by_alice blocks"
(( blocks >= 1 )) || fail "no block marked on the chart: $(cat "$chart")"
(( blocks <= mined_by_alice )) || fail "the chart marks $blocks blocks, the devnet credits $mined_by_alice"

# What the chart looks like: small at the foot of the send column, and at full size in the window
# a click on it opens. Counted: pixels of the line's own colour in each.
line_pixels() {
  convert "$shots/$1.png" -crop "$2" +repage -fill black +opaque "rgb(115,190,255)" \
    -fill white -opaque "rgb(115,190,255)" -format '%[fx:int(mean*w*h)]' info:
}
shot 01_chart
small_pixels=$(line_pixels 01_chart 350x62+912+232)
click 1090 270 # the small chart
sleep 1
shot 01_chart_large
large_pixels=$(line_pixels 01_chart_large 820x360+230+220)
echo "chart line pixels: $small_pixels small, $large_pixels in the larger window"
((small_pixels >= 10)) || fail "the small chart shows no line ($small_pixels pixels of its colour)"
((large_pixels >= 4 * small_pixels)) ||
  fail "the larger chart shows no more of the line ($large_pixels pixels, $small_pixels small)"
click 1090 270 # closes it again

# A transfer to alice, confirmed: the desktop is told, with the sender's short address.
KORDAN_WALLET_PASSWORD="bob's password" "$cli" send --wallet bob --node "$url" --to "$alice" \
  --amount 1.5 --yes >"$work/send.log" 2>&1 || fail "bob's transfer: $(cat "$work/send.log")"
expected="Received 1.5 KRDN from ${bob:0:14}..."
within 30 grep -qxF "Lumora KORDAN|Lumora KORDAN|$expected" "$received" || fail "no \"$expected\" notification: $(cat "$received")"
# Blocks found: one notice at once, the rest summed once a minute at most.
grep -qE '\|Found (a block|[0-9]+ blocks)$' "$received" || fail "no blocks notification: $(cat "$received")"
block_notices=$(grep -cE '\|Found (a block|[0-9]+ blocks)$' "$received")
allowed=$((1 + (SECONDS - mining_started) / 60))
((block_notices <= allowed)) ||
  fail "$block_notices block notifications in $((SECONDS - mining_started)) s: $(cat "$received")"
told=$(sed -n 's/.*|Found a block$/1/p; s/.*|Found \([0-9]*\) blocks$/\1/p' "$received" |
  awk '{ s += $1 } END { print s + 0 }')
credited=$(curl -sS --cacert "$ca" "$url/balance/$alice" | sed -n 's/.*"blocks_mined":\([0-9]*\).*/\1/p')
((told >= 1 && told <= credited)) || fail "notified of $told blocks; the devnet credits $credited"
echo "notifications received:"
cat "$received"
shot 02_after_transfer

"$x_test_host" close "$window"
wait_end "$app_pid" 30
[[ "$status" == 0 ]] || fail "the dashboard ended with $status: $(tail -5 "$work/app.log")"

echo "$passes passed, $failures failed"
((failures == 0))
