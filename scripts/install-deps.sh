#!/usr/bin/env bash
# Installs everything Stowlark builds, runs and tests with, once, before any test starts: the
# Debian packages, the fonts the drawings are checked under, the npm module the S3 tier
# serves with, and the application's own restic. Idempotent: quiet and quick when
# everything is already there. Stops, naming what it could not install, when a package
# cannot be fetched.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  nlohmann-json3-dev libsimdjson-dev libsqlite3-dev libsqlitecpp-dev libicu-dev libssl-dev
  libsecret-1-dev libcairo2-dev libpango1.0-dev libfmt-dev libxxhash-dev qt6-base-dev libqt6svg6
  libgtest-dev libgmock-dev libbenchmark-dev
  restic poppler-utils adwaita-icon-theme
  dbus gnome-keyring gcr python3-dbusmock util-linux locales clang-format btrfs-progs
  xvfb trayer imagemagick desktop-file-utils python3-pyatspi at-spi2-core xdotool x11-utils libglib2.0-bin
  # The window manager the atspi tier's display runs, as a user's desktop always has one.
  openbox
  # The remote tier's SFTP server and client, and its throwaway TLS certificate.
  openssh-server openssh-client openssl
  # The fonts documents and drawings are checked under: DejaVu and Noto, each with its
  # monospaced face.
  fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-noto-mono
  # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
  clang clang-14 libclang-rt-14-dev llvm-14
)

# The S3 tier's server, kept where tests/tiers/remote.sh looks for it.
test_cache=/var/cache/stowlark-test
s3rver_version=3.7.1

# The application's own restic: Debian's next release's package, asked for by its exact
# version, and the place the build copies it from (CMakeLists.txt's STOWLARK_RESTIC default).
restic_suite=trixie
restic_package_version=0.18.0-1+b4
restic_version=${restic_package_version%%-*}
restic_home=/opt/stowlark
restic_binary=$restic_home/restic

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

stop() {
  echo "install-deps: $*" >&2
  exit 1
}

# --- Debian packages ------------------------------------------------------------------------

# One query for all: those not reported as installed are missing.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { print $1 }') || true
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Keep the packages' own services (sshd above all) from starting: only the servers the
  # test tiers start may listen.
  policy=/usr/sbin/policy-rc.d
  made_policy=""
  if [ ! -e "$policy" ]; then
    $sudo sh -c "printf '#!/bin/sh\nexit 101\n' >$policy && chmod 755 $policy"
    made_policy=1
  fi
  status=0
  $sudo apt-get update -qq || status=$?
  if [ "$status" -eq 0 ]; then
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
  fi
  [ -n "$made_policy" ] && $sudo rm -f "$policy"
  [ "$status" -eq 0 ] || stop "could not install ${missing[*]} (apt-get failed; is the package registry reachable?)"
fi

# Node runs the S3 tier's server; it comes from its own packages, not Debian 12's (too old).
command -v node >/dev/null && command -v npm >/dev/null ||
  stop "Node.js 20 with npm is needed for the S3 test server; install the nodejs package of Node 20"

# A locale whose decimal point is a comma, for the tests that prove numbers never follow
# the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi

# --- the S3 test server ---------------------------------------------------------------------

s3rver_dir=$test_cache/s3rver-$s3rver_version
if [ ! -f "$s3rver_dir/node_modules/s3rver/bin/s3rver.js" ]; then
  echo "Installing: s3rver@$s3rver_version (npm) into $s3rver_dir"
  $sudo mkdir -p "$s3rver_dir"
  $sudo npm install --no-audit --no-fund --loglevel=error --prefix "$s3rver_dir" \
    "s3rver@$s3rver_version" >/dev/null ||
    stop "could not install s3rver@$s3rver_version (npm failed; is the npm registry reachable?)"
  $sudo chmod -R a+rX "$test_cache"
fi

# --- the application's own restic -----------------------------------------------------------

reports_version() {
  [ -x "$1" ] && "$1" version 2>/dev/null | grep -q "^restic $restic_version "
}

if ! reports_version "$restic_binary"; then
  echo "Installing: restic $restic_package_version ($restic_suite) into $restic_binary"
  work=$($sudo mktemp -d /tmp/stowlark-restic.XXXXXX)
  $sudo chmod 755 "$work"
  trap '$sudo rm -rf "$work"' EXIT
  # A package list of our own: the system's own Debian entries with the suite changed. The
  # system's sources and state are left as they are.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $sudo mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/get"
  # deb822 entries: a stanza whose Suites name the release itself (not -updates or -security)
  # is kept with that suite changed.
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v from="$codename" -v to="$restic_suite" '
      function flush() {
        if (keep && !disabled) { print stanza "Suites: " to "\n" }
        stanza = ""; keep = 0; disabled = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == from) keep = 1; next }
      /^Enabled:[[:space:]]*no/ { disabled = 1 }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$file"
  done | $sudo tee "$work/parts/$restic_suite.sources" >/dev/null
  # One-line entries: "deb [options] URI SUITE COMPONENTS...".
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v from="$codename" -v to="$restic_suite" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/ && i < NF) i++; i++ }
        if ($(i + 1) == from) { $(i + 1) = to; print }
      }' "$file"
  done | $sudo tee "$work/parts/$restic_suite.list" >/dev/null
  [ -s "$work/parts/$restic_suite.sources" ] || [ -s "$work/parts/$restic_suite.list" ] ||
    stop "no Debian $codename entry in /etc/apt/sources.list or /etc/apt/sources.list.d/ to make a $restic_suite list from"
  # apt fetches as the _apt user: it must be able to write where it downloads to.
  if id -u _apt >/dev/null 2>&1; then
    $sudo chown -R _apt "$work/lists" "$work/cache" "$work/get"
  fi
  apt_private=(-o "Dir::Etc::sourcelist=/dev/null" -o "Dir::Etc::sourceparts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "APT::Get::List-Cleanup=0"
    -o "Acquire::Languages=none")
  $sudo apt-get -qq --error-on=any "${apt_private[@]}" update >/dev/null ||
    stop "could not read Debian $restic_suite's package list (apt-get update failed; is the package registry reachable?)"
  (cd "$work/get" && $sudo apt-get -qq "${apt_private[@]}" download "restic=$restic_package_version" >/dev/null) ||
    stop "could not download restic $restic_package_version from Debian $restic_suite: missing from its package list or unreachable"
  deb=$(find "$work/get" -name 'restic_*.deb' | head -n 1)
  [ -n "$deb" ] || stop "restic $restic_package_version: apt-get reported no downloaded package"
  fields=$(dpkg-deb -f "$deb" Package Version 2>/dev/null) ||
    stop "restic $restic_package_version: the downloaded package is damaged"
  [ "$fields" = "$(printf 'Package: restic\nVersion: %s' "$restic_package_version")" ] ||
    stop "restic: asked for $restic_package_version, the package is $(echo "$fields" | tr '\n' ' ')"
  $sudo dpkg-deb -x "$deb" "$work/root" || stop "restic $restic_package_version: the downloaded package is damaged"
  reports_version "$work/root/usr/bin/restic" ||
    stop "restic: the packaged program does not report version $restic_version: $("$work/root/usr/bin/restic" version 2>&1 | head -n 1)"
  $sudo install -D -m 755 "$work/root/usr/bin/restic" "$restic_binary"
fi

# --- the remote tier's SFTP test account ----------------------------------------------------

# Made once here, before the tier's programs start together (they would otherwise race to
# make it; tests/tiers/sftp-account.sh also makes it under a lock when it is missing).
if ! getent passwd stowlark-sftp >/dev/null; then
  echo "Making: the remote tier's SFTP test account stowlark-sftp"
  $sudo bash "$(dirname "$0")/../tests/tiers/sftp-account.sh"
fi
