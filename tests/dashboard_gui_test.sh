#!/usr/bin/env bash
# Uses the dashboard as a person would, on the X display this script is given, against a real
# kordan-devnet:
#
#   dashboard_gui_test.sh <lumora-kordan> <kordan-devnet> <kordan-cli> <x_test_host> <shot folder>
#
# Clicks go to fixed places in the 1280 by 800 window (Dear ImGui lays it out the same way every
# time with its default font); keys and buttons are held ~120 ms because the GUI library reads
# input once per frame. Every wait is for something to show, checked on the settings file or
# the devnet, with a generous limit for a loaded 2-core machine.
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

# --- a devnet, and a second wallet "bob" made with the command-line tool ---------------------
start_devnet "$devnet" --difficulty 3000 --block-interval 10

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" KORDAN_EXTRA_CA_FILE="$ca" KORDAN_NODES="$url"
unset LOCALAPPDATA XDG_DATA_HOME
mkdir -p "$HOME"
KORDAN_WALLET_PASSWORD="bob's password" "$cli" wallet create bob --dir "$HOME/.kordanchain" >/dev/null ||
  fail "kordan-cli could not create bob's wallet"
bob=$(address_in "$HOME/.kordanchain/wallet_bob.json")

# The program runs from a folder of its own, so that the screensaver copy lands beside it.
mkdir -p "$work/bin"
cp "$app" "$work/bin/lumora-kordan"

balance_of() {  # the devnet's balance of address $1
  curl -sS --cacert "$ca" "$url/balance/$1" | sed -n 's/.*"balance":\([0-9.e+-]*\).*/\1/p'
}

# --- the dashboard ---------------------------------------------------------------------------
"$work/bin/lumora-kordan" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2

# This test types as fast as a person with a quick hand: Ctrl+A pressed and released at once,
# and text typed faster than the frames come. The dashboard queues key events, so none may be
# lost between frames.
type_into() {  # replaces the text of the box at $1,$2 with $3
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 5 "$3"
  sleep 0.5
}
# Red error text (1.0, 0.4, 0.4) somewhere in the band of rows y0..y1 of the create window.
error_line_shown() {
  import -window "$window" "$work/look.png" 2>/dev/null
  convert "$work/look.png" -crop "440x14+410+$1" -depth 8 txt:- 2>/dev/null | grep '(255,102,102)' >/dev/null  # grep -q would cut the pipe
}

shot 01_wallet_chooser

# Create a wallet: "+ Create new wallet", then the checks on the way.
click 458 362  # below the list, which holds bob
shot 02_create_form
click 442 423  # Create with nothing filled in
error_line_shown 441 && pass "an empty name is refused" || fail "no message for an empty name"
shot 03_name_missing
type_into 560 354 alice
type_into 560 377 short
type_into 560 400 short
click 442 423
error_line_shown 441 && pass "a short password is refused" || fail "no message for a short password"
shot 04_password_short
type_into 560 377 "alice's password"
type_into 560 400 "alice's passw0rd"
click 442 423
error_line_shown 441 && pass "differing passwords are refused" || fail "no message for differing passwords"
shot 05_passwords_differ
type_into 560 400 "alice's password"
hold Return # Enter submits the form as Create does
wallet_file="$HOME/.kordanchain/wallet_alice.json"
within 30 test -f "$wallet_file" && pass "Enter created the wallet file" || fail "no wallet file"
alice=$(address_in "$wallet_file")
# The boxes held other text before: the password is the one typed last, whole, or the wallet
# would not open with it.
opened=$(KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet address alice --dir "$HOME/.kordanchain" 2>&1)
[[ -n "$alice" && "$opened" == *"$alice"* ]] && pass "the wallet opens with the password as typed" ||
  fail "the wallet does not open with the typed password: $opened"
sleep 2
# A new wallet's recovery phrase comes first; skipped, the dashboard reminds of it.
shot 05b_recovery_phrase
skip_recovery_phrase
test -f "$HOME/.kordanchain/.wallet_alice.json.no-backup" && pass "a skipped backup is remembered" ||
  fail "no mark of the skipped backup"
sleep 1
shot 06_dashboard

# Mine on 2 threads.
type_into "${threads_box[@]}" 2
hold Return
click "${start_mining[@]}"
has_balance() { local b; b=$(balance_of "$alice"); [[ -n "$b" ]] && awk "BEGIN{exit !($b >= 20)}"; }
within 300 has_balance && pass "mining credits the wallet (balance $(balance_of "$alice"))" ||
  fail "the balance did not grow: $(balance_of "$alice")"
sleep 6  # the next balance poll shows it
shot 07_mining

# Send 2.5 KRDN to bob by his wallet's name; first an amount that is no number.
type_into 1035 87 bob
type_into 1035 110 abc
click 942 133
shot 08_invalid_amount
type_into 1035 110 2.5
click 942 133
shot 08b_confirm_send
click 549 470  # the confirmation's Send
bob_paid() { [[ "$(balance_of "$bob")" == "2.5" ]]; }
within 120 bob_paid && pass "bob received 2.5 KRDN" || fail "bob's balance is $(balance_of "$bob")"
sleep 4  # the confirmation poll runs every 2 s
shot 09_sent_confirmed

# Receive: the address and its QR code, in a popup under the button that keeps clear of the
# spectrum window's title.
click 1087 133 # Receive KRDN, on the Send line
sleep 0.5
shot 10_receive
qr=$(pixel 866 214)
[[ "$qr" == "255,255,255" || "$qr" == "0,0,0" ]] && pass "the receive panel shows the QR code" ||
  fail "no QR code where expected (pixel $qr)"
click 1001 202  # Close

# Set the screensaver with 10 idle minutes.
click 1019 224 # Set as screensaver, under the send status
sleep 1
shot 11_screensaver
settings="$XDG_CONFIG_HOME/lumora-kordan/settings.ini"
if grep -qx "SCRNSAVE.EXE=$work/bin/LumoraKordanMiner.scr" "$settings" 2>/dev/null &&
  grep -qx "ScreenSaveTimeOut=600" "$settings" && grep -qx "ScreenSaveActive=1" "$settings"; then
  pass "the screensaver values are stored"
else
  fail "settings: $(cat "$settings" 2>&1)"
fi
cmp -s "$work/bin/LumoraKordanMiner.scr" "$app" && pass "the .scr copy is beside the program" ||
  fail "no .scr copy beside the program"

# The frame rate is off until F3 switches it on, in the waterfall's top-left corner, and it is
# never printed on standard output unless KORDAN_SHOW_FPS=1 asks for that.
frame_rate_printed() { grep -q '^frame rate: ' "$work/app.log"; }
grey_text_pixels() { # light grey pixels (the frame rate's text) where the frame rate shows
  import -window "$window" "$work/look.png" 2>/dev/null
  convert "$work/look.png" -crop "90x14+180+364" -depth 8 txt:- 2>/dev/null |
    grep -cE '\((1[3-9][0-9]|2[0-3][0-9]),(1[3-9][0-9]|2[0-3][0-9]),(1[3-9][0-9]|2[0-3][0-9])'
}
without=$(grey_text_pixels)
xdotool key F3
sleep 3
with=$(grey_text_pixels)
((with >= without + 15)) && pass "F3 shows the frame rate ($without -> $with text pixels)" ||
  fail "F3 did not show the frame rate ($without -> $with text pixels)"
frame_rate_printed && fail "F3 printed the frame rate on standard output" ||
  pass "F3 prints nothing on standard output"
shot 12_frame_rate

# Stop mining and close the window: the program ends by itself with status 0.
click "${start_mining[@]}"
"$x_test_host" close "$window"
status=running
for _ in $(seq 1 300); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"
    status=$?
    break
  fi
  sleep 0.1
done
[[ "$status" == 0 ]] && pass "the dashboard closes with status 0" || fail "closing: status $status"

echo "alice $alice, bob $bob; screenshots in $shots"
echo "$passes passed, $failures failed"
exit $((failures > 0))
