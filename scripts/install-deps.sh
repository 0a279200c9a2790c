#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent and
# non-interactive: when everything is present it changes nothing and asks no server.
set -euo pipefail

PACKAGES=(
  # toolchain and test configuration
  g++ cmake ninja-build ccache lld pkg-config python3 make
  libgtest-dev libgmock-dev libbenchmark-dev
  # foundation stand-ins
  libssl-dev libsodium-dev libpugixml-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all ${#PACKAGES[@]} packages present"
fi
