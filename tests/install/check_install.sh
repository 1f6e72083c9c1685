#!/usr/bin/env bash
# Installs the built project into a scratch prefix, then configures, builds and runs a separate
# CMake project that finds the package and includes <vornask/vornask.hpp>.
set -euo pipefail
build_dir=$1; source_dir=$2; work=$3
rm -rf "$work"; mkdir -p "$work"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer" "$source_dir/examples/1LCD_model1.pdb"
