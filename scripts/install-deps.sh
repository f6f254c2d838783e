#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# A no-op when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libx11-dev
  xvfb xauth xdotool xclip libgl1-mesa-dri libgl-dev mesa-utils
  fonts-jetbrains-mono fonts-dejavu-core fonts-wqy-microhei python3 util-linux p7zip-full curl wget tar libssl-dev
  spring webp lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# --no-install-recommends keeps the engine package from pulling in a desktop stack.
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
