#!/usr/bin/env bash
# Installs the Debian packages ZVR-CLI needs to build, test and benchmark,
# and the npm packages that test the editor grammar and build the VS Code
# extension (into the work tree, not globally). Idempotent and quiet when
# everything is present. Extra Debian package names may be passed as
# arguments (make bench and make fuzz ask for theirs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# bash, zsh and fish: the tests load the completion scripts in each shell.
# vim: a test loads the Vim syntax file in it.
# nlohmann-json3-dev: the language server's JSON-RPC (header-only).
# neovim: the language server's test with a real editor client.
# libedit-dev, libbsd-dev, libncurses-dev: the interactive prompt's line
# editing (their static archives for the static program).
# python3-pexpect: the interactive prompt's tests in a pseudo-terminal.
packages=(cmake ninja-build g++ pkg-config libre2-dev libsimdjson-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 bash zsh fish vim nlohmann-json3-dev neovim
          libedit-dev libbsd-dev libncurses-dev python3-pexpect "$@")
# Node.js and npm may come from elsewhere than Debian (a Node.js build that
# bundles npm); only when there is no npm at all are Debian's asked for.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The TextMate grammar's test runner, at a pinned version, in
# tests/editors/node_modules (ignored by git). Nothing is saved to a
# package.json or lock file.
tmgrammar_version=0.1.3
tmgrammar_dir="$root/tests/editors"
tmgrammar_pkg="$tmgrammar_dir/node_modules/vscode-tmgrammar-test/package.json"
if ! grep -qs "\"version\": \"$tmgrammar_version\"" "$tmgrammar_pkg"; then
  echo "install-deps: installing vscode-tmgrammar-test@$tmgrammar_version into tests/editors"
  npm install --prefix "$tmgrammar_dir" --no-save --no-package-lock --no-audit --no-fund --no-update-notifier \
    --loglevel=error "vscode-tmgrammar-test@$tmgrammar_version" >/dev/null
fi

# The VS Code extension's client library and build tools (TypeScript,
# esbuild, vsce), exactly as editors/vscode/package-lock.json pins them, in
# editors/vscode/node_modules (ignored by git); installed again only when the
# lock file changes. The packages' own install scripts do not run: the build
# needs none of them (esbuild finds its binary in its platform package).
vscode_dir="$root/editors/vscode"
vscode_stamp="$vscode_dir/node_modules/.zvr-package-lock.json"
if ! cmp -s "$vscode_dir/package-lock.json" "$vscode_stamp"; then
  echo "install-deps: installing the VS Code extension's npm packages into editors/vscode"
  npm ci --prefix "$vscode_dir" --ignore-scripts --no-audit --no-fund --no-update-notifier --loglevel=error >/dev/null
  cp "$vscode_dir/package-lock.json" "$vscode_stamp.tmp"
  mv -f "$vscode_stamp.tmp" "$vscode_stamp"
fi
