#!/usr/bin/env bash
# The installed package as an outside project sees it, in steps run by CTest:
#   check_install.sh install  BUILD_DIR SOURCE_DIR WORK   install the build into WORK/prefix
#   check_install.sh symbols  BUILD_DIR SOURCE_DIR WORK   every exported symbol is in vornask::
#   check_install.sh consumer BUILD_DIR SOURCE_DIR WORK   build and run tests/install/consumer
#   check_install.sh example  BUILD_DIR SOURCE_DIR WORK   build and run examples/compare_structures
#   check_install.sh bits     BUILD_DIR SOURCE_DIR WORK REFERENCE_PROGRAM
#       the consumer's results under its own flags equal those of the library's build
set -euo pipefail
step=$1; build_dir=$2; source_dir=$3; work=$4

# Runs a command with its output kept in a log, shown only when it fails.
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }; }

case "$step" in
install)
  rm -rf "$work"; mkdir -p "$work"
  quiet cmake --install "$build_dir" --prefix "$work/prefix"
  ;;

symbols)
  # Defined external symbols of the installed libraries, by mangled name. Allowed: names in
  # vornask:: (also local statics and lambdas of its functions, nested at any depth, vtables,
  # typeinfo and thread-local wrappers of its classes), and what the compiler emits on its own: instances of
  # std:: and __gnu_cxx:: templates (with their local statics) and their typeinfo, guard
  # variables, __ names, DWARF references (DW.ref.).
  in_ns='N[rVKRO]*7vornask'
  std_ns='(St|N[rVKRO]*St|N[rVKRO]*9__gnu_cxx)'
  allowed="^(_Z${in_ns}|_ZZ+${in_ns}|_ZZ+${std_ns}|_ZT[VITSWH]${in_ns}|_ZT[VITS]${std_ns}|_Z${std_ns}|_ZGV|_ZT[hvc].*${in_ns}|__|DW\.ref\.)"
  mapfile -t libs < <(find "$work/prefix" -name 'libvornask*.a' | sort)
  [ "${#libs[@]}" -gt 0 ] || { echo "no libvornask*.a under $work/prefix"; exit 1; }
  bad=0
  for lib in "${libs[@]}"; do
    offenders=$(nm -g --defined-only "$lib" | awk 'NF == 3 {print $3}' | grep -Ev "$allowed" | sort -u || true)
    if [ -n "$offenders" ]; then
      echo "$(basename "$lib"): symbols outside vornask::"
      c++filt <<<"$offenders" | sed 's/^/  /'
      bad=1
    fi
  done
  [ "$bad" -eq 0 ] && echo "${#libs[@]} libraries: every exported symbol is in vornask::"
  exit $bad
  ;;

consumer)
  quiet cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE=Release
  quiet cmake --build "$work/consumer" -j2
  "$work/consumer/consumer" "$source_dir/examples/1LCD_model1.pdb"
  # Only <prefix>/include is exported: a folder path without vornask/ must not be found.
  if cmake --build "$work/consumer" --target bare_include >"$work/bare_include.log" 2>&1; then
    echo "#include <structure/model.hpp> compiled in the outside project"; exit 1
  fi
  grep -Eq "structure/model.hpp(: No such file|' file not found)" "$work/bare_include.log" ||
    { echo "bare_include failed for another reason:"; cat "$work/bare_include.log"; exit 1; }
  echo "#include <structure/model.hpp> is not found, as it should be"
  ;;

example)
  # The example program of examples/compare_structures, as a user builds it against the package.
  quiet cmake -S "$source_dir/examples/compare_structures" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE=Release
  quiet cmake --build "$work/example" -j2
  out=$("$work/example/compare_structures" "$source_dir/examples/1LCD_model1.pdb" "$source_dir/examples/1LCD_model2.pdb" number)
  echo "$out"
  grep -q "^tm_score 0.9086" <<<"$out" || { echo "unexpected TM-score"; exit 1; }
  ;;

bits)
  reference=$5
  "$reference" write "$work/bits.library"
  status=0
  echo "bits_native: -O2 -march=native -ffp-contract=fast, then the package's -ffp-contract=off"
  "$work/consumer/bits_native" check "$work/bits.library" | sed 's/^/  /' || status=1
  echo "bits_contracted: the same with -ffp-contract=fast last"
  "$work/consumer/bits_contracted" check "$work/bits.library" | sed 's/^/  /' || status=1
  exit $status
  ;;

*)
  echo "unknown step $step"; exit 2
  ;;
esac
