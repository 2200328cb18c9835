#!/usr/bin/env bash
# Builds the standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --target Brimvolter_Standalone
exec "./build/Brimvolter_artefacts/Release/Standalone/Brimvolter" "$@"
