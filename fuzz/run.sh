#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, one after the other, on the seed
# corpus under BUILD/corpus. Stops at the first target that finds a crash,
# a hang, a leak or a sanitizer report; the input is kept under
# BUILD/artifacts. Usage: fuzz/run.sh BUILD SECONDS [TARGET...]
set -euo pipefail
build=$(realpath "$1")
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_lex_parse fuzz_expr fuzz_cache fuzz_run fuzz_loops fuzz_lsp fuzz_handover fuzz_repl fuzz_fmt)
mkdir -p "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  echo "fuzz: $t for ${seconds}s"
  mkdir -p "$build/corpus/$t"
  # Absolute paths throughout: fuzz_run changes directory while a script runs.
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" \
    >"$build/fuzz-$t.log" 2>&1 || {
    echo "fuzz: $t found a fault; see $build/fuzz-$t.log and $build/artifacts/" >&2
    tail -n 40 "$build/fuzz-$t.log" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$t.log" || true
done
