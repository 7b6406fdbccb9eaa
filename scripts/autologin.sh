#!/usr/bin/env bash
# Prints the automatic log-in lines of Настройки/Общие.txt for a bot number and its
# password, read from standard input (the number on the first line, the password on the
# second), so the password appears in no command line:
#
#   printf '%s\n%s\n' 100001 secret | scripts/autologin.sh
#
# The password is kept scrambled as the auto-login page keeps it, which hides it from a
# glance and nothing more: the file is written owner-only. Passwords of printable ASCII.
source "$(dirname "$0")/common.sh"
source "$KORVANE_ROOT/scripts/demo.sh"

IFS= read -r number || true
IFS= read -r password || true
number="${number%$'\r'}"
password="${password%$'\r'}"
if ! [[ "$number" =~ ^[0-9]{1,10}$ ]] || [ "$number" -gt 2147483647 ]; then
    echo "autologin.sh: the first line must be the bot's number (1 to 2147483647)." >&2
    exit 1
fi
if [ -z "$password" ] || LC_ALL=C grep -q '[^ -~]' <<<"$password"; then
    echo "autologin.sh: the second line must be the password, in printable ASCII." >&2
    exit 1
fi
printf 'AutoEnter=1\r\nAutoICQNumber=%s\r\nAutoPassword=%s\r\n' \
    "$(korvane_scramble_number "$number")" "$(LC_ALL=C korvane_scramble_password "$password")"
