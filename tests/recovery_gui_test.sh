#!/usr/bin/env bash
# A wallet's recovery phrase in the dashboard, used as a person would on the X display this
# script is given (CTest runs it under xvfb-run):
#
#   recovery_gui_test.sh <lumora-kordan> <kordan-cli> <shot folder>
#
# 1. Create a wallet: its 24 words come first; the check of three of them refuses a wrong word,
#    then takes the right ones and the dashboard opens with the wallet backed up.
# 2. "Show recovery phrase" on the dashboard asks the password and shows the same words.
# 3. In a fresh wallet folder, "Restore from phrase": a phrase with a word not in the list is
#    refused and nothing is written; the phrase as written down restores the same address under
#    a new password.
# Clicks go to fixed places of the 1280 by 800 window (the layout is the same every run with the
# default font); the words the check asks for are fixed by KORDAN_PHRASE_CHECK_WORDS.
set -uo pipefail

app=$1
cli=$2
shots=$3
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)

source "$(dirname "$0")/x_driver.sh"

unset LOCALAPPDATA KORDAN_WALLET_PASSWORD KORDAN_NEW_WALLET_PASSWORD
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export KORDAN_PHRASE_CHECK_WORDS=3,11,20 KORDAN_NODES=https://127.0.0.1:9  # nothing listens there

# Starts the dashboard with $HOME set to $1; sets app_pid and window.
start_dashboard() {
  export HOME=$1
  mkdir -p "$HOME"
  "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
  [[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
  xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
  sleep 2
}
# Red error text (1.0, 0.4, 0.4) in the band of rows $2..$2+14 starting at column $1.
error_line_shown() {
  import -window "$window" "$work/look.png" 2>/dev/null
  convert "$work/look.png" -crop "500x14+$1+$2" -depth 8 txt:- 2>/dev/null | grep '(255,102,102)' >/dev/null
}

# --- 1. create, the phrase page and the check of three words ---------------------------------
start_dashboard "$work/first"
folder="$HOME/.kordanchain"
click 458 345 # + Create new wallet
type_into 560 354 alice
type_into 560 377 "alice's password"
type_into 560 400 "alice's password"
click 442 423 # Create
within 60 test -f "$folder/wallet_alice.json" || { echo "FAIL: no wallet file"; exit 1; }
alice=$(address_in "$folder/wallet_alice.json")
sleep 1
shot 01_phrase_page
test -f "$folder/.wallet_alice.json.no-backup" &&
  pass "a new wallet is marked as not backed up until its phrase is checked" ||
  fail "no backup mark beside the new wallet"

# The words as kordan-cli prints them: what the user copies from the page.
phrase=$(KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet phrase alice 2>/dev/null)
read -r -a words <<<"$phrase"
[[ ${#words[@]} == 24 ]] || { echo "FAIL: kordan-cli printed '$phrase'"; exit 1; }

click 407 438 # I wrote them down
wrong=abandon
[[ "${words[2]}" == abandon ]] && wrong=zoo
type_into 500 345 "$wrong"
type_into 500 368 "${words[10]}"
type_into 500 391 "${words[19]}"
click 387 414 # Check
shot 02_wrong_word
error_line_shown 325 428 && pass "a wrong third word is refused" || fail "no message for a wrong word"
test -f "$folder/.wallet_alice.json.no-backup" && pass "a failed check keeps the mark" ||
  fail "the mark went with a failed check"
type_into 500 345 "${words[2]^^}" # in capitals: the check is forgiving in form
chooser_top=$(pixel 700 10)
click 387 414 # Check
within 20 eval '[[ "$(pixel 700 10)" != "$chooser_top" ]]' && pass "the right words open the dashboard" ||
  fail "the dashboard did not open after the check"
within 5 eval '! test -e "$folder/.wallet_alice.json.no-backup"' &&
  pass "a passed check clears the mark" || fail "the mark stayed after the check"
sleep 1
shot 03_dashboard

# --- 2. "Show recovery phrase" on the dashboard ----------------------------------------------
# A pixel of the statistics column's plain background: a dialog dims it.
dashboard_plain=$(pixel 600 250)
click "${show_phrase[@]}"
sleep 0.5
xdotool type --delay 50 "alice's password"
hold Return
# A modal dialog dims everything behind it; the words replace the password dialog once the key
# derivation is done.
sleep 5
shot 04_phrase_shown
[[ "$(pixel 600 250)" != "$dashboard_plain" ]] && pass "the phrase shows in a dialog over the dashboard" ||
  fail "no dialog after the password"
hold Escape
within 10 eval '[[ "$(pixel 600 250)" == "$dashboard_plain" ]]' && pass "Escape hides the phrase" ||
  fail "the phrase dialog stayed"
shot 05_phrase_hidden
kill "$app_pid"
wait_end "$app_pid" 20

# --- 3. restore in a fresh folder --------------------------------------------------------------
start_dashboard "$work/second"
folder="$HOME/.kordanchain"
click 607 345 # Restore from phrase
type_into 556 284 bob
# One word misspelt: refused, naming its place, and nothing is written.
bad_words=("${words[@]}")
bad_words[6]=qqqq
type_into 640 348 "${bad_words[*]}"
type_into 556 413 "bob's password"
type_into 556 436 "bob's password"
click 447 459 # Restore
sleep 1
shot 06_misspelt_word
error_line_shown 385 472 && pass "a word not in the list is refused" || fail "no message for a misspelt word"
[[ -z "$(ls -A "$folder" 2>/dev/null)" ]] && pass "a refused phrase writes nothing" ||
  fail "the refused phrase left $(ls -A "$folder")"
# As written on paper: one word a line... typed with blanks, the way a person copies it.
type_into 640 348 "$phrase"
click 447 459 # Restore
within 60 test -f "$folder/wallet_bob.json" && pass "the phrase restores a wallet file" ||
  fail "no restored wallet file"
sleep 2
shot 07_restored_dashboard
[[ "$(address_in "$folder/wallet_bob.json")" == "$alice" ]] &&
  pass "the restored wallet has the created wallet's address" ||
  fail "the restored address is $(address_in "$folder/wallet_bob.json"), not $alice"
opened=$(KORDAN_WALLET_PASSWORD="bob's password" "$cli" wallet address bob 2>&1)
[[ "$opened" == "$alice" ]] && pass "the restored wallet opens with its new password" ||
  fail "the restored wallet does not open: $opened"
[[ ! -e "$folder/.wallet_bob.json.no-backup" ]] && pass "a wallet restored from its phrase needs no reminder" ||
  fail "the restored wallet was marked as not backed up"
kill "$app_pid"
wait_end "$app_pid" 20

echo "$passes passed, $failures failed"
((failures == 0))
