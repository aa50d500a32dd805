#!/usr/bin/env bash
# The desktop pieces that need no node, used as a person would on the X display this script is
# given (CTest runs it under xvfb-run):
#
#   desktop_gui_test.sh <lumora-kordan> <kordan-cli> <count_bytes> <shot folder>
#
# 1. The idle watch and a settings file grown to 400 MB: refused unread, said, and the watch ends.
# 2. The private key revealed, copied and hidden: once it is off the clipboard no copy of it is
#    left in the dashboard's memory (a core dump made with gcore, searched with count_bytes).
# 3. The screensaver installer clicked again while the idle watch it started runs: the copy is
#    replaced in place and the line says what happened; Remove deletes every copy made.
# Clicks go to fixed places of the 1280 by 800 window (the layout is the same every run with the
# default font); dialogs open in the middle of the display.
set -uo pipefail

app=$1
cli=$2
count_bytes=$3
shots=$4
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)

source "$(dirname "$0")/x_driver.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset LOCALAPPDATA KORDAN_IDLE_SECONDS KORDAN_WALLET_PASSWORD KORDAN_NEW_WALLET_PASSWORD
mkdir -p "$HOME" "$XDG_CONFIG_HOME/lumora-kordan"
settings="$XDG_CONFIG_HOME/lumora-kordan/settings.ini"

# --- 1. a 400 MB settings file ---------------------------------------------------------------
# The screensaver is on in the first lines; a comment makes the rest (sparse: no disk used).
printf '[Control Panel\\Desktop]\nScreenSaveActive=1\nScreenSaveTimeOut=600\n#' >"$settings"
truncate -s 400M "$settings"
"$app" --idle-watch >"$work/watch.log" 2>&1 &
watch_pid=$!
wait_end "$watch_pid" 20
if [[ "$status" == 0 ]] && grep -q "larger than 64 KiB; it is not read, and the defaults apply" "$work/watch.log" &&
  grep -q "the idle watch ends" "$work/watch.log"; then
  pass "the idle watch refuses a 400 MB settings file, says so and ends"
else
  [[ "$status" == running ]] && kill "$watch_pid"
  fail "the idle watch and a 400 MB settings file: status $status; $(head -c 600 "$work/watch.log")"
fi
[[ $(stat -c %s "$settings") == $((400 << 20)) ]] && pass "the settings file is left as it was" ||
  fail "the settings file changed size"
rm -f "$settings"

# --- the dashboard on a wallet made with the command-line tool, no node ------------------------
KORDAN_WALLET_PASSWORD="alice's password" "$cli" wallet create alice >/dev/null || fail "alice"
wallet="$HOME/.kordanchain/wallet_alice.json"
# The key as the wallet file holds it, read with OpenSSL's own tool.
pem=$(sed -n 's/.*"encrypted_private_key_pem": "\(.*\)",*$/\1/p' "$wallet")
key=$(printf '%b' "$pem" | PW="alice's password" openssl pkey -passin env:PW -text -noout |
  sed -n '/^priv:/,/^pub:/{/^priv:/d;/^pub:/d;p}' | tr -d ' :\n')
[[ ${#key} == 64 ]] || { echo "FAIL: could not read the key from the wallet file: '$key'"; exit 1; }

# The program runs from a folder of its own, so that the screensaver copy lands beside it. A copied
# key stays on the clipboard 3 s instead of 30; nothing listens at the node.
mkdir -p "$work/bin"
cp "$app" "$work/bin/lumora-kordan"
KORDAN_KEY_CLIPBOARD_SECONDS=3 KORDAN_NODES=https://127.0.0.1:9 "$work/bin/lumora-kordan" \
  >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: the dashboard showed no window"; cat "$work/app.log"; exit 1; }
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null
sleep 2
click 405 335 # alice, the only wallet
type_into 555 375 "alice's password"
chooser_top=$(pixel 700 10)
click 450 398
within 120 eval '[[ "$(pixel 700 10)" != "$chooser_top" ]]' || fail "the dashboard did not open"
sleep 1
shot 01_dashboard

# --- 2. the private key on the clipboard -----------------------------------------------------
# What the clipboard holds, read from the X server (SDL keeps the text it offers on the root
# window), so that reading it asks nothing of the dashboard.
clipboard() { xprop -root SDL_CUTBUFFER 2>/dev/null | sed -n 's/^SDL_CUTBUFFER([A-Z0-9_]*) = "\(.*\)"$/\1/p'; }
ascii_hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
utf16_hex() { printf '%s' "$1" | iconv -f ASCII -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }
# How often the key is found in a core of the dashboard made now: as text (the second half alone
# too: a freed buffer's first bytes are overwritten by the allocator), as the GUI library's wide
# text, and as its 32 raw bytes.
key_in_memory() {
  rm -f "$work"/core.*
  gcore -o "$work/core" "$app_pid" >"$work/gcore.log" 2>&1 || { echo "gcore failed"; return; }
  "$count_bytes" "$work/core.$app_pid" "$(ascii_hex "$key")" "$(ascii_hex "${key:32}")" \
    "$(utf16_hex "$key")" "$key" | tr '\n' ' '
  rm -f "$work"/core.*
}
read -r _ _ _ raw_before <<<"$(key_in_memory)"
click "${reveal_key[@]}"
sleep 0.5
xdotool type --delay 50 "alice's password"
hold Return
sleep 1
shot 02_key_revealed
click 426 430 # Copy
within 10 eval '[[ "$(clipboard)" == "$key" ]]' && pass "Copy puts the key on the clipboard" ||
  fail "the clipboard holds '$(clipboard)'"
click 470 430 # Hide
within 20 eval '[[ -z "$(clipboard)" ]]' && pass "the key is taken off the clipboard" ||
  fail "the key is still on the clipboard"
shot 03_key_hidden
read -r text half wide raw <<<"$(key_in_memory)"
if [[ "$text/$half/$wide" == "0/0/0" ]]; then
  pass "no copy of the key's text is left in the dashboard"
else
  fail "copies of the key's text in the dashboard: whole $text, its second half $half, wide $wide"
fi
# The 32 raw bytes live in the open wallet's key object, which signs; the crypto library's own
# decoding of the key file (at the unlock and at the reveal's password check) may leave more
# that no code of ours can reach. Reported, not judged.
echo "the key's raw bytes in the dashboard: $raw (before the reveal: $raw_before)"

# --- 3. the screensaver installer, clicked again while its idle watch runs ------------------
beside="$work/bin/LumoraKordanMiner.scr"
fallback="$XDG_DATA_HOME/LumoraKordanMiner/LumoraKordanMiner.scr"
entry="$XDG_CONFIG_HOME/autostart/lumora-kordan-idle-watch.desktop"
stored_copy() { sed -n 's/^SCRNSAVE.EXE=//p' "$settings" 2>/dev/null; }
# The idle watch that runs from file $1 (also once that file has been replaced or deleted).
watch_from() {
  local pid
  for pid in $(pgrep -f -- "--idle-watch"); do
    [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$1"* ]] && echo "$pid"
  done | head -n 1
}
click 991 201 # Set as screensaver
within 20 eval '[[ "$(stored_copy)" == "$beside" && -n "$(watch_from "$beside")" ]]' &&
  pass "the installer copies the program beside it and starts the idle watch from the copy" ||
  fail "first install: stored '$(stored_copy)', watch '$(watch_from "$beside")'; $(cat "$work/app.log")"
watch=$(watch_from "$beside")
first_copy=$(stat -c %i "$beside" 2>/dev/null)
shot 04_installed
# The copy's path and the autostart entry: under the pointer on the result line.
xdotool mousemove --window "$window" 1000 222
sleep 0.8
shot 04b_installed_details
click 991 201 # again, while the watch runs from the copy
sleep 2
shot 05_installed_again
if [[ "$(stored_copy)" == "$beside" && ! -e "$fallback" && "$(stat -c %i "$beside")" != "$first_copy" ]] &&
  cmp -s "$beside" "$app"; then
  pass "a second install replaces the running copy in place"
else
  fail "second install: stored '$(stored_copy)', fallback copy $([[ -e "$fallback" ]] && echo made || echo none)"
fi
[[ -n "$watch" && "$(watch_from "$beside")" == "$watch" ]] && pass "the running watch goes on" ||
  fail "the watch: was '$watch', now '$(watch_from "$beside")'"
# The watch starts the screensaver from the program it runs, whose file was just replaced.
[[ "$(readlink "/proc/$watch/exe")" == *"(deleted)" ]] || fail "the watch's program was not replaced"

click 1091 201 # Remove
sleep 1
shot 06_removed
[[ ! -e "$beside" && ! -e "$fallback" && ! -e "$entry" ]] &&
  pass "Remove deletes the copy and the autostart entry" ||
  fail "after Remove: $(ls "$work/bin" "$XDG_DATA_HOME" "$entry" 2>&1 | tr '\n' ' ')"
within 10 eval '[[ -z "$(watch_from "$beside")" ]]' && pass "the idle watch ends after Remove" ||
  fail "the idle watch still runs after Remove"

kill "$app_pid" 2>/dev/null
wait_end "$app_pid" 30

echo "screenshots in $shots"
echo "$passes passed, $failures failed"
exit $((failures > 0))
