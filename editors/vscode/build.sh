#!/usr/bin/env bash
# Builds the VS Code extension into OUTDIR/zivran-VERSION.vsix (default:
# build/editors below the source tree): type-checks the client, bundles it
# with vscode-languageclient into one file, and packages that with the
# manifest, grammar, language configuration and README. The work happens in
# a scratch folder, so the source tree gets nothing but the finished .vsix.
# The npm packages come from scripts/install-deps.sh (make deps).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/editors}
modules="$here/node_modules"

if ! command -v node >/dev/null 2>&1; then
  echo "build.sh: node is not installed: run scripts/install-deps.sh (or make deps)" >&2
  exit 1
fi
if [ "$(node -p 'parseInt(process.versions.node)')" -lt 20 ]; then
  echo "build.sh: the packaging tool needs Node.js 20 or later; this is $(node --version)" >&2
  exit 1
fi
for tool in tsc esbuild vsce; do
  if [ ! -x "$modules/.bin/$tool" ]; then
    echo "build.sh: $tool is not installed in editors/vscode: run scripts/install-deps.sh (or make deps)" >&2
    exit 1
  fi
done

version=$(node -p 'require(process.argv[1]).version' "$here/package.json")
name="zivran-$version.vsix"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
ext="$stage/extension"

"$modules/.bin/tsc" -p "$here"
# VS Code 1.82, the oldest the manifest accepts, runs extensions on Node.js 18.
"$modules/.bin/esbuild" "$here/src/extension.ts" --bundle --platform=node --format=cjs --target=node18 \
  --minify --external:vscode --outfile="$ext/out/extension.js" --log-level=warning
cp "$here/package.json" "$here/language-configuration.json" "$here/zivran.tmLanguage.json" "$here/README.md" "$ext/"

# The project publishes no repository address or licence file for the
# extension; the flags say so instead of a question on the terminal.
(cd "$ext" && "$modules/.bin/vsce" package --no-dependencies --allow-missing-repository --skip-license \
  --out "$stage/$name" </dev/null >"$stage/vsce.log" 2>&1) || { cat "$stage/vsce.log" >&2; exit 1; }
grep -A2 WARNING "$stage/vsce.log" >&2 || true

mkdir -p "$out"
# Written beside its final name and renamed over it: an install from the
# old package never sees half a file.
cp "$stage/$name" "$out/.$name.tmp"
mv -f "$out/.$name.tmp" "$out/$name"
echo "$out/$name"
