#!/usr/bin/env bash
# Installs the Debian packages that Stowlark builds and tests with. Idempotent:
# quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libsimdjson-dev libsqlite3-dev libsqlitecpp-dev libicu-dev libssl-dev
  libsecret-1-dev libcairo2-dev libpango1.0-dev libfmt-dev qt6-base-dev libqt6svg6
  libgtest-dev libgmock-dev libbenchmark-dev
  restic fonts-urw-base35 fonts-dejavu-core poppler-utils adwaita-icon-theme libqt6svg6
  dbus gnome-keyring python3-dbusmock util-linux locales clang-format btrfs-progs
  xvfb trayer
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale whose decimal point is a comma, for the tests that prove numbers never follow
# the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
