#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets under OUT (one directory per
# target) from the golden scripts, the examples, and the cache files the
# program writes for them. Usage: fuzz/seed.sh PROGRAM OUT
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"/{fuzz_lex_parse,fuzz_run,fuzz_expr,fuzz_cache,fuzz_lsp,fuzz_handover,fuzz_repl,fuzz_fmt}

# Scripts: every golden case and example, named by content so reruns add
# nothing twice.
while IFS= read -r -d '' f; do
  sum=$(sha1sum <"$f" | cut -c1-40)
  cp "$f" "$out/fuzz_lex_parse/$sum"
  cp "$f" "$out/fuzz_run/$sum"
  cp "$f" "$out/fuzz_handover/$sum"
  cp "$f" "$out/fuzz_repl/$sum"
  cp "$f" "$out/fuzz_fmt/$sum"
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

# Language server sessions: initialize, open a golden script, change it to
# another, a few requests, shutdown and exit, framed as an editor sends
# them. The first byte is the read size the target splits the input into.
python3 - "$root" "$out/fuzz_lsp" <<'PY'
import glob, hashlib, json, os, sys
root, dest = sys.argv[1], sys.argv[2]
def frame(obj):
    body = json.dumps(obj).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body
scripts = sorted(glob.glob(os.path.join(root, "tests/scripts/*/*.zvr")) + glob.glob(os.path.join(root, "examples/*.zvr")))
texts = [open(p, "rb").read().decode("utf-8", "replace") for p in scripts]
texts = [t for t in texts if len(t) < 3000]
uri = "file:///tmp/fuzz-lsp/s.zvr"
for i in range(0, len(texts), 3):
    first, second = texts[i], texts[(i + 1) % len(texts)]
    msgs = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {"textDocument": {
            "completion": {"completionItem": {"snippetSupport": i % 2 == 0}},
            "documentSymbol": {"hierarchicalDocumentSymbolSupport": i % 2 == 1},
            "hover": {"contentFormat": ["markdown"]}, "rename": {"prepareSupport": True}}}}},
        {"jsonrpc": "2.0", "method": "initialized", "params": {}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen",
         "params": {"textDocument": {"uri": uri, "languageId": "zivran", "version": 1, "text": first}}},
        {"jsonrpc": "2.0", "method": "textDocument/didChange",
         "params": {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": second}]}},
        {"jsonrpc": "2.0", "method": "textDocument/didChange",
         "params": {"textDocument": {"uri": uri, "version": 3}, "contentChanges": [
             {"range": {"start": {"line": 1, "character": 2}, "end": {"line": 2, "character": 0}}, "text": "x\n"}]}},
        {"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {}},
    ]
    # Every request about the document, at a place that varies by seed.
    at = {"line": i % 5, "character": i % 9}
    for n, method in enumerate(["completion", "hover", "definition", "references", "documentHighlight",
                                "prepareRename", "rename", "documentSymbol", "foldingRange", "formatting"]):
        params = {"textDocument": {"uri": uri}, "position": at, "context": {"includeDeclaration": True},
                  "newName": "renamed", "options": {"tabSize": 4, "insertSpaces": True}}
        msgs.append({"jsonrpc": "2.0", "id": 10 + n, "method": "textDocument/" + method, "params": params})
    msgs += [
        {"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 3, "method": "shutdown"},
        {"jsonrpc": "2.0", "method": "exit"},
    ]
    data = bytes([i % 64]) + b"".join(frame(m) for m in msgs)
    with open(os.path.join(dest, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)
PY
