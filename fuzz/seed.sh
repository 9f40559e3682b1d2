#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets under OUT (one directory per
# target) from the golden scripts, the examples, and the cache files the
# program writes for them. Usage: fuzz/seed.sh PROGRAM OUT
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"/{fuzz_lex_parse,fuzz_run,fuzz_expr,fuzz_cache,fuzz_handover}

# Scripts: every golden case and example, named by content so reruns add
# nothing twice.
while IFS= read -r -d '' f; do
  sum=$(sha1sum <"$f" | cut -c1-40)
  cp "$f" "$out/fuzz_lex_parse/$sum"
  cp "$f" "$out/fuzz_run/$sum"
  cp "$f" "$out/fuzz_handover/$sum"
done < <(find "$root/tests/scripts" "$root/examples" -name '*.zvr' -type f -print0)

# Cache files: what the program writes for each example, run in a
# scratch directory with empty standard input.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for f in "$root"/examples/*.zvr "$root"/tests/scripts/{parser,interp,lexer,validator}/*.zvr; do
  [ -f "$f" ] || continue
  rm -rf "${scratch:?}"/* "$scratch"/.zivran
  cp "$f" "$scratch/s.zvr"
  (cd "$scratch" && timeout 10 "$program" run s.zvr </dev/null >/dev/null 2>&1) || true
  for c in "$scratch"/.zivran/cache/*.json; do
    [ -f "$c" ] || continue
    cp "$c" "$out/fuzz_cache/$(sha1sum <"$c" | cut -c1-40)"
  done
done

# Expressions: condition and math texts of the kinds scripts hand over.
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  printf '%s' "$line" >"$out/fuzz_expr/seed$n"
  n=$((n + 1))
done <"$root/fuzz/expr_seeds.txt"
