#!/usr/bin/env bash
# Every public header of the library folders must be included by the umbrella header vornask.hpp.
set -euo pipefail
cd "$1"
missing=0
for h in chemistry/*.hpp structure/*.hpp geometry/*.hpp arrays/*.hpp transforms/*.hpp density/*.hpp sidechain/*.hpp backbone/*.hpp; do
  [ -e "$h" ] || continue
  grep -qx "#include \"$h\"" vornask.hpp || { echo "vornask.hpp does not include $h"; missing=1; }
done
exit $missing
