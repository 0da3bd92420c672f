#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A copy already running for
# this user is brought forward instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTOWLARK_BUILD_APP=ON >/dev/null
cmake --build build -j "$(nproc)" --target stowlark
exec build/app/stowlark "$@"
