#!/usr/bin/env bash
# Installs the Debian packages ZVR-CLI needs to build, test and benchmark.
# Idempotent and quiet when everything is present. Extra package names may
# be passed as arguments (make bench and make fuzz ask for theirs).
set -euo pipefail

# bash, zsh and fish: the tests load the completion scripts in each shell.
# nlohmann-json3-dev: the language server's JSON-RPC (header-only).
# neovim: the language server's test with a real editor client.
packages=(cmake ninja-build g++ pkg-config libre2-dev libsimdjson-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 bash zsh fish nlohmann-json3-dev neovim "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
