#!/usr/bin/env bash
# The one list of Debian packages the project needs; installs whatever is missing.
# Sourced by scripts/test, scripts/demo, scripts/bench, scripts/fuzz and scripts/mingw-check.
TIVRA_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqcustomplot-dev libgl-dev
  qt6-translations-l10n
  libbenchmark-dev clang libclang-rt-14-dev
  python3 python3-crcmod python3-pandas
  xvfb xauth imagemagick fonts-dejavu-core poppler-utils
  openbox x11-utils
  locales
  dpkg-dev desktop-file-utils groff-base librsvg2-bin lintian systemd
  g++-mingw-w64-x86-64-posix
  mosquitto mosquitto-clients libmosquitto-dev libssl-dev openssl
)

# Locales the tests switch to: ru_RU.UTF-8 has a comma as the C library's
# decimal point, which no number text of ours may pick up.
TIVRA_LOCALES=(ru_RU.UTF-8 C.UTF-8)

# "ru_RU.UTF-8" as `locale -a` lists it: "ru_RU.utf8".
tivra_locale_key() { local l=${1,,}; echo "${l/utf-8/utf8}"; }

tivra_install_deps() {
  local missing=()
  local p
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  for p in "${TIVRA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  local have l
  have=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')
  for l in "${TIVRA_LOCALES[@]}"; do
    grep -qxF "$(tivra_locale_key "$l")" <<<"$have" && continue
    echo "Creating the locale $l"
    # Exit status 1 means warnings only: the locale was written.
    $sudo localedef -i "${l%%.*}" -f "${l#*.}" "$l" || [ $? -eq 1 ]
  done
}
