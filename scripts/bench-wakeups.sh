#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How often tvl-service and the tray program wake, against vnStat's vnstatd in the same run: all
# three watch a running tun link in a private network namespace for 120 s; a second tvl-service
# watches a namespace without a link. Prints "ratio <what>: <number>" lines for bench/limits.txt.
# Counts all threads: context switches (voluntary and not) and CPU time (schedstat, ns).
# One span, not a median of shorter ones: tvl-service wakes once a minute during a session, so a
# window shorter than that shows it idle in most windows. The span is a whole number of each
# program's periods (tvl-service's minute, vnstatd's 20 s update and 5 s poll).
# Needs root (namespaces, tun); without it says why and prints nothing to compare.
set -euo pipefail
dir=${1:-build-bench}
seconds=${TVL_WAKE_SECONDS:-120}
service=$dir/src/ui/tvl-service
tray=$dir/src/ui/tvl
# The session's start is read from the service's journal line, which follows the language.
export LANGUAGE=de
if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/net/tun ]; then
    echo "bench-wakeups: needs root and /dev/net/tun"
    exit 1
fi
for tool in vnstatd Xvfb trayer ip; do
    command -v "$tool" >/dev/null || { echo "bench-wakeups: $tool missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
busy=tvlbench-busy-$$
quiet=tvlbench-quiet-$$
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    ip netns del "$busy" 2>/dev/null || true
    ip netns del "$quiet" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$busy"
ip netns add "$quiet"
ip -n "$busy" link set lo up
ip -n "$quiet" link set lo up

# A tun held open by a process of its own, so that it runs like a VPN's.
ip netns exec "$busy" /usr/bin/python3 -c '
import fcntl, os, struct, subprocess, time
fd = os.open("/dev/net/tun", os.O_RDWR)
fcntl.ioctl(fd, 0x400454ca, struct.pack("16sH", b"tvlppp0", 0x0001 | 0x1000))
subprocess.run(["ip", "link", "set", "tvlppp0", "up"], check=True)
while True:
    time.sleep(3600)
' &
pids+=($!)
for _ in $(seq 50); do
    ip -n "$busy" link show tvlppp0 2>/dev/null | grep -q LOWER_UP && break
    sleep 0.1
done

mkdir -p "$work/vnstat" "$work/busy" "$work/quiet" "$work/tray" "$work/run"
chmod 700 "$work/run"
cat >"$work/vnstat.conf" <<EOF
DatabaseDir "$work/vnstat"
UseLogging 0
AlwaysAddNewInterfaces 1
EOF
ip netns exec "$busy" vnstatd -n --alwaysadd --config "$work/vnstat.conf" >"$work/vnstatd.out" 2>&1 &
pids+=($!)
vnstat_pid=$!
ip netns exec "$busy" env XDG_RUNTIME_DIR="$work/run" "$service" --log "$work/busy/log" \
    2>"$work/busy/err" &
pids+=($!)
busy_pid=$!
ip netns exec "$quiet" env XDG_RUNTIME_DIR="$work/run" "$service" --log "$work/quiet/log" \
    2>"$work/quiet/err" &
pids+=($!)
quiet_pid=$!

# The tray program under a virtual display with a tray host; its log lies beside its copy.
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
DISPLAY=$display trayer --edge top --align right >/dev/null 2>&1 &
pids+=($!)
cp "$tray" "$work/tray/tvl"
cp "$dir/src/ui/tvl-tray" "$work/tray/tvl-tray"
mkdir -p "$work/tray/home"
ip netns exec "$busy" env DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work/tray/home" \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/tray/home/.config" \
    "$work/tray/tvl" >"$work/tray/out" 2>&1 &
pids+=($!)
tray_pid=$!
# Beside it, under the same display, tray host and namespace: a bare Qt tray program with the same
# 990 ms timer and nothing on it. What the tray program costs beyond it is its own.
bare=$dir/bench/tvl_bare_tray
ip netns exec "$busy" env DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work/tray/home" \
    XDG_RUNTIME_DIR="$work/run" "$bare" --tick >"$work/tray/bare.out" 2>&1 &
pids+=($!)
bare_pid=$!

# Counters of all of a process's threads: "switches nanoseconds".
counters() {
    local switches=0 ns=0 task v n run
    for task in /proc/"$1"/task/*; do
        v=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")
        n=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status")
        read -r run _ <"$task/schedstat"
        switches=$((switches + v + n))
        ns=$((ns + run))
    done
    echo "$switches $ns"
}

# Each has started, the session is running (its start is in the service's journal), and the
# tray program's window stays hidden.
for _ in $(seq 100); do
    grep -q "Sitzung beginnt" "$work/busy/err" 2>/dev/null && break
    sleep 0.1
done
grep -q "Sitzung beginnt" "$work/busy/err" || { echo "bench-wakeups: no session began"; cat "$work/busy/err"; exit 1; }
sleep 3
for pid in "$vnstat_pid" "$busy_pid" "$quiet_pid" "$tray_pid" "$bare_pid"; do
    kill -0 "$pid" || { echo "bench-wakeups: a process ended early"; cat "$work"/*/err "$work/tray/out" "$work/vnstatd.out"; exit 1; }
done

read -r vn_s0 vn_c0 < <(counters "$vnstat_pid")
read -r busy_s0 busy_c0 < <(counters "$busy_pid")
read -r quiet_s0 quiet_c0 < <(counters "$quiet_pid")
read -r tray_s0 tray_c0 < <(counters "$tray_pid")
read -r bare_s0 bare_c0 < <(counters "$bare_pid")
sleep "$seconds"
read -r vn_s1 vn_c1 < <(counters "$vnstat_pid")
read -r busy_s1 busy_c1 < <(counters "$busy_pid")
read -r quiet_s1 quiet_c1 < <(counters "$quiet_pid")
read -r tray_s1 tray_c1 < <(counters "$tray_pid")
read -r bare_s1 bare_c1 < <(counters "$bare_pid")

vn_s=$((vn_s1 - vn_s0)) vn_c=$((vn_c1 - vn_c0))
busy_s=$((busy_s1 - busy_s0)) busy_c=$((busy_c1 - busy_c0))
quiet_s=$((quiet_s1 - quiet_s0)) quiet_c=$((quiet_c1 - quiet_c0))
tray_s=$((tray_s1 - tray_s0)) tray_c=$((tray_c1 - tray_c0))
bare_s=$((bare_s1 - bare_s0)) bare_c=$((bare_c1 - bare_c0))
echo "over $seconds s: context switches and CPU (us)"
echo "  vnstatd                    $vn_s  $((vn_c / 1000))"
echo "  tvl-service, a session     $busy_s  $((busy_c / 1000))"
echo "  tvl-service, no session    $quiet_s  $((quiet_c / 1000))"
echo "  tvl, window hidden         $tray_s  $((tray_c / 1000))"
echo "  bare Qt tray, 990 ms timer $bare_s  $((bare_c / 1000))"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (b > 0 ? a / b : (a > 0 ? 999 : 0)) }'; }
echo "ratio tvl-service context switches / vnstatd's, a session: $(ratio "$busy_s" "$vn_s")"
echo "ratio tvl-service CPU / vnstatd's, a session: $(ratio "$busy_c" "$vn_c")"
echo "ratio tray CPU / vnstatd's, window hidden, a session: $(ratio "$tray_c" "$vn_c")"
echo "ratio bare Qt tray with a 990 ms timer, CPU / vnstatd's: $(ratio "$bare_c" "$vn_c")"
echo "ratio tray CPU / a bare Qt tray's with the same 990 ms timer, window hidden, a session: $(ratio "$tray_c" "$bare_c")"
# The only wake allowed without a session is the day's end: a run across midnight may show it.
echo "ratio tvl-service context switches without a session / one: $quiet_s"
