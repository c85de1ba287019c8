#!/usr/bin/env bash
# Runs every libFuzzer harness of a fuzz build for a bounded time: run-fuzzers.sh BUILD [SECONDS] [JOBS] [HARNESS...]
# (default 60 s each, harnesses run JOBS at a time, default half the cores; the harnesses named, when any are, else
# all of them). Each harness keeps its corpus in
# BUILD/fuzz/corpus/<harness> (started from the seeds make_fuzz_seeds writes), so later runs go on from where
# earlier ones stopped; a finding is left as BUILD/fuzz/findings/<harness>/crash-* and the script fails.
set -uo pipefail
build=${1:?usage: run-fuzzers.sh BUILD [SECONDS] [JOBS]}
seconds=${2:-60}
jobs=${3:-$(( ($(nproc) + 1) / 2 ))}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$build/fuzz"
[ -x "$bin/make_fuzz_seeds" ] || { echo "run-fuzzers: no harnesses in $bin (make fuzz builds them)" >&2; exit 2; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

"$bin/make_fuzz_seeds" "$bin/seeds" || { echo "run-fuzzers: making the seeds failed" >&2; exit 2; }

harnesses=()
if [ $# -gt 3 ]; then
    for name in "${@:4}"; do
        [ -x "$bin/$name" ] || { echo "run-fuzzers: no harness $name in $bin" >&2; exit 2; }
        harnesses+=("$name")
    done
else
    for h in "$bin"/fuzz_*; do [ -x "$h" ] && harnesses+=("$(basename "$h")"); done
fi

run_one() {
    local name=$1 corpus="$bin/corpus/$1" findings="$bin/findings/$1" log="$bin/logs/$1.log"
    mkdir -p "$corpus" "$findings" "$bin/logs"
    [ -d "$bin/seeds/$name" ] && cp -n "$bin/seeds/$name"/* "$corpus"/ 2>/dev/null
    # -rss_limit_mb: a reader that asks for gigabytes for a small file is a finding too. The image readers are held
    # and the profile readers are held tighter: no file of this size may cost more than 512 MB or 5 s on any road.
    local rss=2560 timeout=25
    case $1 in fuzz_tiff_image | fuzz_tiff_photo | fuzz_jpeg_png_photo | fuzz_heic_image | fuzz_qt_format_image | \
        fuzz_raw_image | fuzz_icc_profile | fuzz_dcp_profile | fuzz_http_reply)
        rss=512 timeout=5 ;;
    esac
    # The stores of real files run to a few hundred kilobytes: the C2PA reader's inputs are not cut short of them.
    local max_len=262144
    [ "$1" = fuzz_c2pa_reader ] && max_len=1048576
    # The freed memory ASan keeps aside to catch late uses (256 MB unless told) counts in the resident size: held
    # tighter where a file may cost 512 MB, so that the limit weighs what the readers ask for.
    local asan=$ASAN_OPTIONS
    [ "$rss" = 512 ] && [[ $asan != *quarantine_size_mb* ]] && asan="$asan:quarantine_size_mb=64"
    local start=$SECONDS
    ASAN_OPTIONS=$asan "$bin/$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" -max_len="$max_len" \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" >"$log" 2>&1
    local rc=$? elapsed=$((SECONDS - start))
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    echo "$name: exit $rc, ${runs:-?} executions in ${elapsed}s, corpus $(ls "$corpus" | wc -l) files"
    return $rc
}
export -f run_one
export bin seconds

printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
status=$?
if [ $status -ne 0 ] || [ -n "$(find "$bin/findings" -type f 2>/dev/null)" ]; then
    echo "run-fuzzers: findings in $bin/findings (logs in $bin/logs)" >&2
    exit 1
fi
