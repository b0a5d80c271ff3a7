#!/bin/bash
# One campaign of one fuzz target: runs it from its kept corpus at nice 19 until the fuzzer
# process has used CPU_SECONDS of CPU (user + system, however long that takes on a busy
# machine), merges what it found into the kept corpus and prints the row for fuzz/README.md.
#
#   fuzz/run-campaign.sh BUILD_DIR TARGET [CPU_SECONDS]      (default 3600)
#
# BUILD_DIR is a build with -DKESTROVA_FUZZ=ON (fuzz/README.md). Its work files, and any crash,
# leak or time-out input, stay in BUILD_DIR/campaign/TARGET. Ctrl-C ends the search early; the
# merge and the row still follow. Two campaigns of different targets may run at once.
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: fuzz/run-campaign.sh BUILD_DIR TARGET [CPU_SECONDS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
target=$2
budget=${3:-3600}
program=$build/fuzz/fuzz_$target
corpus=$(pwd)/fuzz/corpus/$target
if [ ! -x "$program" ]; then
    echo "run-campaign: $program is missing: build the fuzz targets first (fuzz/README.md)" >&2
    exit 2
fi
if [ ! -d "$corpus" ]; then
    echo "run-campaign: no corpus folder $corpus" >&2
    exit 2
fi
dict=()
if [ -f "fuzz/$target.dict" ]; then
    dict=("-dict=$(pwd)/fuzz/$target.dict")
fi

work=$build/campaign/$target
rm -rf "$work"
mkdir -p "$work/new" "$work/merged"
cd "$work"

start=$(date +%s)
nice -n 19 "$program" -max_total_time=3600000 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" new "$corpus" >search.log 2>&1 &
pid=$!
trap 'kill -INT "$pid" 2>/dev/null || true' INT TERM
ticks=$(getconf CLK_TCK)
cpu=0
while kill -0 "$pid" 2>/dev/null; do
    sleep 5
    # Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
    { read -r -a stat <"/proc/$pid/stat"; } 2>/dev/null || break
    cpu=$(((stat[13] + stat[14]) / ticks))
    if [ "$cpu" -ge "$budget" ]; then
        kill -INT "$pid" 2>/dev/null || true
    fi
done
wait "$pid" || true
trap - INT TERM
wall=$(($(date +%s) - start))

nice -n 19 "$program" -merge=1 merged "$corpus" new >merge.log 2>&1
rm -f "$corpus"/*
cp merged/* "$corpus"/

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' search.log)
coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' search.log | tail -1)
findings=$(find . -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -printf '%f ' | sed 's/ $//')
echo "| \`$target\` | $wall s | $cpu s | ${executions:-?} | $(echo "$coverage" | cut -d' ' -f2) |" \
    "$(echo "$coverage" | cut -d' ' -f4) | $(ls merged | wc -l) | ${findings:-none} |"
if [ -n "$findings" ]; then
    echo "run-campaign: findings in $work; repeat one with $program FILE" >&2
    exit 1
fi
