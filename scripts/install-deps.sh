#!/usr/bin/env bash
# Installs from Debian 12 everything that building, running and testing needs.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # tests, fuzzing and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev lld
  unzip sqlite3 tzdata rapidjson-dev nlohmann-json3-dev
  libturbojpeg0-dev vpx-tools
  # the picture tests make lawful files as common tools write them
  libtiff-tools libjpeg-turbo-progs
  # the program's window under a test X server: screenshots, scripted clicks
  xvfb x11-apps x11-utils xdotool
  # the installed launcher is checked as desktops read it
  desktop-file-utils
  # the system's own dependencies
  libsqlite3-dev zlib1g-dev libminizip-dev libsdl2-dev libagg-dev libfreetype-dev libssl-dev libsystemd-dev
  libvorbis-dev libmpg123-dev libmp3lame-dev librubberband-dev libsamplerate0-dev
  libjpeg62-turbo-dev libtiff-dev libvpx-dev libwebm-dev libyuv-dev
  # drawing tests read and write golden PNG pictures; benchmark peers
  libpng-dev libpixman-1-dev libcairo2-dev
  # UI fonts, the icon font generator and the fonts of the text tests
  fonts-inter fonts-material-design-icons-iconfont fonts-dejavu-core python3-fonttools
  # the network tests: certificates and local servers; the transfer
  # benchmark's peer
  openssl python3 curl
  # the file dialog tests: a private session bus
  dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
