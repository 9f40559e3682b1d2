#!/usr/bin/env bash
# A big program, whose cache files the run writes on a thread of its own
# while the stages go on: it must print what its Python twin prints, and
# leave both cache files whole. Run under ThreadSanitizer by make test-tsan.
set -euo pipefail
zvr=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/bench/gen_twins.py" -o . 20000 >/dev/null
"$zvr" run big_20000.zvr >zvr.out
python3 big_20000.py >py.out
cmp zvr.out py.out
python3 - <<'PY'
import json
tokens = json.load(open(".zivran/cache/Tokens.json"))
tree = json.load(open(".zivran/cache/AST.json"))
assert len(tokens) > 100000 and len(tree) > 15000, (len(tokens), len(tree))
PY
[ "$(ls .zivran/cache)" = "$(printf 'AST.json\nTokens.json')" ]
echo "background cache files: ok"
