#!/usr/bin/env bash
# The dashboard's send form, confirmation and wallet dialogs used as a person would, on the X
# display this script is given, against a real kordan-devnet:
#
#   send_gui_test.sh <lumora-kordan> <kordan-devnet> <kordan-cli> <x_test_host> <shot folder>
#
# Every refused amount or recipient must leave the devnet's ledger as it was, and so must the
# confirmation's Cancel and an Enter pressed while it shows; its Send sends exactly the amount
# typed. Clicks go to fixed places of the 1280 by 800 window (the layout is the same every run
# with the default font); dialogs open in the middle of the display.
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
mkdir -p "$HOME"
wallets="$HOME/.kordanchain"
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet create alice >/dev/null || fail "alice"
KORDAN_WALLET_PASSWORD="bob's password" "$cli" wallet create bob >/dev/null || fail "bob"
alice=$(address_in "$wallets/wallet_alice.json")
bob=$(address_in "$wallets/wallet_bob.json")
carol="KRD$(printf 'c%.0s' $(seq 1 40))"
"$cli" contact add carol "$carol" >/dev/null || fail "kordan-cli could not add the contact carol"

# Empty blocks every second confirm a transfer soon after it is accepted.
start_devnet "$devnet" --difficulty 3000 --block-interval 1 --fund "$alice:100"
export KORDAN_EXTRA_CA_FILE="$ca" KORDAN_NODES="$url"

account() {  # the devnet's balance and nonce of address $1
  curl -sS --cacert "$ca" "$url/balance/$1" | sed -n 's/.*"balance":\([0-9.e+-]*\).*"nonce":\([0-9]*\).*/\1 \2/p'
}
ledger() { echo "$(account "$alice") / $(account "$bob") / $(account "$carol")"; }

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2

# Places in the window.
to_box=(1035 87)
amount_box=(1035 110)
send_button=(942 133)
contacts_button=(1000 133)
confirm_send=(549 470)   # the confirmation's Send
confirm_cancel=(677 470) # and its Cancel

# Open alice's wallet: choosing it puts the keyboard in its password box.
click 405 335
xdotool type --delay 60 -- "alice's password"
sleep 0.3
chooser_top=$(pixel 700 10)
click 450 415
# Unlocking takes seconds (more in the sanitizer build): wait for the dashboard's title bar.
within 120 eval '[[ "$(pixel 700 10)" != "$chooser_top" ]]' || fail "the dashboard did not open"
sleep 6 # the first balance poll
# A modal dialog dims everything behind it: the plain background of the top window changes.
undimmed=$(pixel 700 30)
dialog_shown() { [[ "$(pixel 700 30)" != "$undimmed" ]]; }
shot 01_dashboard

before=$(ledger)
[[ "$before" == "100.0 0 / 0.0 0 / 0.0 0" ]] && pass "alice starts with 100 KRDN" || fail "ledger: $before"

# Refused amounts and recipients: no confirmation opens, and a click where its Send would be
# sends nothing.
refused=(
  "bob|1,5" "bob|0x10" "bob|1e1nan" "bob|  1.5xyz" "bob|inf" "bob|nan" "bob|" "bob|0" "bob|-1"
  "bob|0.000000001" "bob|1e11" "|1" "KRD123|1" "nobody|1" "KRD$(printf 'B%.0s' $(seq 1 40))|1"
)
for case in "${refused[@]}"; do
  to=${case%%|*}
  amount=${case#*|}
  type_into "${to_box[@]}" "$to"
  type_into "${amount_box[@]}" "$amount"
  click "${send_button[@]}"
  if dialog_shown; then
    fail "to '$to' amount '$amount' opened the confirmation"
  else
    pass "to '$to' amount '$amount' is refused"
  fi
  [[ "$to|$amount" == "bob|1,5" ]] && shot 02_refused_comma
  click "${confirm_send[@]}"
done
sleep 4
after=$(ledger)
[[ "$after" == "$before" ]] && pass "no refused case moved the ledger" || fail "ledger moved: $after"

# A good send opens the confirmation; Enter and Cancel send nothing.
type_into "${to_box[@]}" bob
type_into "${amount_box[@]}" 2.5
click "${send_button[@]}"
dialog_shown && pass "the confirmation opens" || fail "no confirmation for 2.5 to bob"
shot 03_confirm_send_to_wallet
hold Return
hold KP_Enter
sleep 4
dialog_shown && pass "Enter does not confirm" || fail "Enter closed the confirmation"
[[ "$(ledger)" == "$before" ]] && pass "Enter sent nothing" || fail "Enter sent: $(ledger)"
click "${confirm_cancel[@]}"
dialog_shown && fail "Cancel left the confirmation open" || pass "Cancel closes the confirmation"
sleep 4
[[ "$(ledger)" == "$before" ]] && pass "Cancel sent nothing" || fail "Cancel sent: $(ledger)"
shot 04_cancelled

click "${send_button[@]}"
click "${confirm_send[@]}"
bob_paid() { [[ "$(account "$bob")" == "2.5 0" ]]; }
within 60 bob_paid && pass "Send sent exactly 2.5 KRDN to bob" || fail "bob: $(account "$bob")"
within 30 eval '[[ "$(account "$alice")" == "97.49 1" ]]' && pass "alice paid 2.5 and the fee" ||
  fail "alice: $(account "$alice")"
sleep 3
shot 05_sent
# Sent: the To and Amount boxes are empty, so that a second click cannot send the same again.
if has_text $((to_box[0] - 60)) $((to_box[1] - 6)) 120 12 ||
  has_text $((amount_box[0] - 60)) $((amount_box[1] - 6)) 120 12; then
  fail "the To or Amount box still holds the sent transfer"
else
  pass "the To and Amount boxes are empty after the send"
fi

# A contact from the address book.
click "${contacts_button[@]}"
sleep 0.5
shot 06_address_book
click 337 384 # "Use" on carol's row
type_into "${amount_box[@]}" 0.125
click "${send_button[@]}"
shot 07_confirm_send_to_contact
click "${confirm_send[@]}"
within 60 eval '[[ "$(account "$carol")" == "0.125 0" ]]' && pass "the contact carol got 0.125 KRDN" ||
  fail "carol: $(account "$carol")"

# Change the password: the button under "Reveal private key", at the foot of the wallet column.
click "${change_password[@]}"
type_into 567 383 "alice's password"
type_into 567 406 "alice's new password"
type_into 567 429 "alice's new password"
shot 08_change_password
click 523 452
# The click is taken on the next frame, and the new key block needs its key derivation before it is
# written: seconds under the sanitizers.
new_password_opens() {
  KORDAN_WALLET_PASSWORD="alice's new password" "$cli" wallet address alice >/dev/null 2>&1
}
within 60 new_password_opens && pass "the new password opens the wallet" ||
  fail "the new password does not open the wallet"
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet address alice >/dev/null 2>&1 &&
  fail "the old password still opens the wallet" || pass "the old password no longer does"

# Reveal the key: the password first.
click "${reveal_key[@]}"
sleep 0.5
shot 09_reveal_asks_password
xdotool type --delay 50 "alice's new password"
hold Return
sleep 1
shot 10_key_revealed

"$x_test_host" close "$window"
for _ in $(seq 1 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done

echo "alice $alice, bob $bob, carol $carol; screenshots in $shots"
echo "$passes passed, $failures failed"
exit $((failures > 0))
