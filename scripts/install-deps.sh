#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the emulator need (Clang with its
# sanitizer runtimes and libFuzzer for the clang-asan preset and the fuzz targets; the cross
# compiler for the ARM EABI soft-float port and user-mode emulation for the armv5 preset, whose
# GoogleTest is built from libgtest-dev's sources). As root it runs apt-get itself; otherwise it
# prints the exact command to run and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  libpng-dev libjpeg-dev libgif-dev
  libsdl2-dev libx11-dev xvfb xdotool x11-apps openbox
  clang libclang-rt-14-dev
  g++-arm-linux-gnueabi qemu-user
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
