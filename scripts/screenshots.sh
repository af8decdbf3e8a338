#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the windows for the README: the program from the given build folder, run under a
# virtual display with openbox and trayer, on a log of a hundred thousand sessions, in German
# with German dates (docs/screenshots/*.png) or, with "en", in English with British dates
# (docs/screenshots/en/*.png).
set -euo pipefail
build=${1:-build}
language=${2:-de}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$language" in
de)
    out="$root/docs/screenshots"
    locale=de_DE
    info_title=Info info_key=i viewer_title=Logdatei-Betrachter statistik_title=Statistik
    ;;
en)
    out="$root/docs/screenshots/en"
    locale=en_GB
    info_title=About info_key=a viewer_title="Log viewer" statistik_title=Statistics
    ;;
*)
    echo "screenshots: language de or en, not $language" >&2
    exit 2
    ;;
esac
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command succeeds, at most $1 seconds.
poll() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= end)); then
            echo "screenshots: gave up waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
poll 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
# The dates and times of the locale, made here: the machine need not have it.
mkdir -p "$work/locale"
localedef -i "$locale" -f UTF-8 "$work/locale/$locale.UTF-8" 2>/dev/null || true
export LOCPATH="$work/locale"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox >/dev/null 2>&1 &
pids+=($!)
poll 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 0x'
trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel --height 24 \
    >/dev/null 2>&1 &
pids+=($!)
poll 10 sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"'

cp "$root/$build/src/ui/tvl" "$root/$build/src/ui/tvl-tray" "$root/$build/src/ui/tarvelo_en.qm" "$work/"
# A hundred thousand sessions of up to an hour, spread over the five years up to now: the
# panels then hold tens of thousands of hours and six-digit counts.
LC_ALL="$locale.UTF-8" /usr/bin/python3 - "$work/tvl.log" <<'PY'
import datetime, locale, random, sys
# The log's dates and times as the program writes them under the locale.
locale.setlocale(locale.LC_ALL, "")
random.seed(18)
days = ["So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."]
last = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(hours=2)
first = last - datetime.timedelta(days=5 * 365)
lines = []
for i in range(100000):
    start = first + (last - first) * i / 100000
    start = start.replace(microsecond=0)
    seconds = random.randint(1, 3600)
    stop = start + datetime.timedelta(seconds=seconds)
    lines.append("%s;%s;%s;%s;%02d:%02d:%02d;%s\r\n" % (
        days[int(start.strftime("%w"))], start.strftime("%x"), start.strftime("%X"),
        stop.strftime("%X"), seconds // 3600, seconds // 60 % 60, seconds % 60,
        "DF\xdc: Provider" if i % 3 == 0 else "manuell"))
open(sys.argv[1], "wb").write("".join(lines).encode("cp1252"))
PY
LC_ALL="$locale.UTF-8" LANGUAGE="$language" "$work/tvl" &
pids+=($!)

icon_place() {
    xwininfo -root -tree | sed -n 's/.*"Tarvelo": ("tvl" "Tarvelo")  *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  *+\([0-9]*\)+\([0-9]*\).*/\1 \2 \3 \4/p' |
        awk '$1 <= 64 { print $3 + int($1 / 2), $4 + int($2 / 2); exit }'
}
poll 15 sh -c "xwininfo -root -tree | grep -q '\"Tarvelo\": (\"tvl\" \"Tarvelo\")'"
read -r icon_x icon_y < <(icon_place)

# The window with its frame, as the window manager draws it.
shot_window() {
    local id=$1 file=$2
    import -frame -window "$id" "$file"
}

xdotool mousemove "$icon_x" "$icon_y" click 1
poll 5 xdotool search --onlyvisible --name '^tvl - Tarvelo$'
main=$(xdotool search --onlyvisible --name '^tvl - Tarvelo$' | head -n1)
shot_window "$main" "$out/main-idle.png"

# "Start", then a few seconds on the clock.
xdotool mousemove --window "$main" 69 139 click 1
sleep 3.5
shot_window "$main" "$out/main-running.png"

# The tray menu, opened where the icon is.
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 0.5
import -window root -crop 300x170+500+430 "$out/tray-menu.png"

# "&Info..." ("&About...") from the menu.
xdotool key "$info_key"
poll 5 xdotool search --onlyvisible --name "^$info_title\$"
sleep 0.3
shot_window "$(xdotool search --onlyvisible --name "^$info_title\$" | head -n1)" "$out/info.png"
xdotool key Return

# The log viewer from the menu, with every row marked: the panels hold the large sums whole.
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 0.5
xdotool key l
poll 10 xdotool search --onlyvisible --name "^$viewer_title\$"
viewer=$(xdotool search --onlyvisible --name "^$viewer_title\$" | head -n1)
sleep 0.5
# "alles", at 344, 16 in the panel along the bottom.
xdotool mousemove --window "$viewer" 381 412 click 1
sleep 1
shot_window "$viewer" "$out/viewer-alles.png"

# The window "Statistik" from the menu: the last 31 days, then the last 12 months.
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 0.5
xdotool key s
poll 10 xdotool search --onlyvisible --name "^$statistik_title\$"
statistik=$(xdotool search --onlyvisible --name "^$statistik_title\$" | head -n1)
sleep 1
shot_window "$statistik" "$out/statistik-tage.png"
xdotool key ctrl+Tab
sleep 0.5
shot_window "$statistik" "$out/statistik-monate.png"

# The chart of "tvl report" as a file: the months of the last year, without a display.
env -i LC_ALL=C.UTF-8 LANGUAGE="$language" "$work/tvl" report --log "$work/tvl.log" --by month \
    --from "$(date -d "$(date +%Y-%m-01) -11 months" +%Y-%m-%d)" --chart "$out/report-months.png"
echo "screenshots: written to ${out#"$root/"}/"
