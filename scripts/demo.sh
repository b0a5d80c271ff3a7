#!/bin/sh
# Builds the tools and shows what they do.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrova-cli
./build/src/cli/kestrova-cli --help
