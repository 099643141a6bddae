#!/bin/bash
# Installs the Debian packages that building and testing the package need.
set -euo pipefail
packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build binutils
  libgtest-dev libgmock-dev
  libjbig-dev jbigkit-bin libpng-dev libbenchmark-dev
  qt6-base-dev libfreetype-dev libfontconfig-dev fonts-wqy-zenhei fonts-liberation2
  libsqlcipher-dev sqlcipher libssl-dev pkg-config poppler-utils liblnk-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
