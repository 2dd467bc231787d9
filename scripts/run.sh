#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quarnel on its default database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/src/quarnel "$@"
