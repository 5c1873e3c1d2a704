#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test through the CMake
# workflow preset of the same name (CMakePresets.json).
# Usage: scripts/test.sh [preset]   (debug by default; also release, asan, tsan, clang-asan, armv5)
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-debug}"
scripts/install-deps.sh
cmake --workflow --preset "$preset"
