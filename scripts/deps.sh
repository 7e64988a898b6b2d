#!/usr/bin/env bash
# The one list of Debian packages the project needs; installs whatever is missing.
# Sourced by scripts/test, scripts/demo, scripts/bench and scripts/fuzz.
TIVRA_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqcustomplot-dev libgl-dev
  libbenchmark-dev clang libclang-rt-14-dev
  python3 python3-crcmod
  xvfb xauth imagemagick fonts-dejavu-core
)

tivra_install_deps() {
  local missing=()
  local p
  for p in "${TIVRA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
