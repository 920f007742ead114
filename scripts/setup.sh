#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  qt6-base-dev zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra
  emf2svg libwmf-bin fonts-urw-base35 libuemf-dev
  libnetcdf-dev
  clang libclang-rt-14-dev clang-format-14
  dpkg-dev desktop-file-utils appstream lintian
  xvfb xauth xdotool x11-utils openbox
  librsvg2-bin libxml2-utils poppler-utils mupdf-tools ghostscript
  libxcb1-dev libfontconfig-dev
  gnuplot-nox time
  dbus-x11 at-spi2-core python3-pyatspi
  locales tzdata
  inkscape libreoffice-draw-nogui libreoffice-script-provider-python python3-uno
  wine wine64 gcc-mingw-w64-x86-64-win32
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
