#!/usr/bin/env bash
# Runs the TextMate grammar tests (tests/editors/grammar/*.zvr) on the
# grammar that the VS Code manifest editors/vscode/package.json declares.
# The runner is installed into tests/editors/node_modules by
# scripts/install-deps.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool="$here/node_modules/.bin/vscode-tmgrammar-test"
if [ ! -x "$tool" ]; then
  echo "vscode-tmgrammar-test is not installed: run scripts/install-deps.sh (or make deps)" >&2
  exit 1
fi
exec "$tool" --compact --config "$root/editors/vscode/package.json" "$here/grammar/*.zvr"
