#!/usr/bin/env bash
# The quick start from a fresh clone, timed per step: clones HEAD of this repository into a scratch
# folder, runs scripts/quickstart there without ccache and with a launcher that records the CPU
# time (user + sys) of every compile and link, and prints the steps, their sum, the whole
# script's times and the wall time two cores would need for the steps in the order they started.
# With a second argument, a Release build of the tool, it also runs the tool's commands on the
# fixtures with both programs and compares every output byte.
#
# VK_COMMIT=REV times another commit of the repository (main, say: its per-step lines need a
# scripts/quickstart that passes VORNASK_QUICK_CMAKE_ARGS on; the whole script's times do not).
#
#   bash bench/quickstart_build.sh [SCRATCH] [RELEASE_TOOL]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$(mktemp -d)}
release=${2:-}
rm -rf "$scratch/clone" && mkdir -p "$scratch"
git clone -q "$repo" "$scratch/clone"
git -C "$scratch/clone" checkout -q "${VK_COMMIT:-HEAD}"
log=$scratch/steps.log
rm -f "$log"
cat > "$scratch/launch" <<'LAUNCH'
#!/usr/bin/env bash
# Runs one compile or link and appends: start end user sys output.
out=?; prev=
for a in "$@"; do [ "$prev" = "-o" ] && out=$a; prev=$a; done
start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o "$VK_STEPS_LOG.$$" "$@"
rc=$?
echo "$start $(date +%s.%N) $(cat "$VK_STEPS_LOG.$$") $out" >> "$VK_STEPS_LOG"
rm -f "$VK_STEPS_LOG.$$"
exit $rc
LAUNCH
chmod +x "$scratch/launch"
uptime
cd "$scratch/clone"
CCACHE_DISABLE=1 VK_STEPS_LOG=$log \
  VORNASK_QUICK_CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=$scratch/launch -DCMAKE_CXX_LINKER_LAUNCHER=$scratch/launch" \
  /usr/bin/time -f "scripts/quickstart: %U s user, %S s sys, %e s wall" bash scripts/quickstart
uptime
[ -s "$log" ] && /usr/bin/python3 - "$log" <<'PY'
import sys
rows = []
for line in open(sys.argv[1]):
    start, end, user, sys_, out = line.split()
    rows.append((float(start), float(user) + float(sys_), out.replace("CMakeFiles/", "")))
rows.sort()
for _, cpu, out in sorted(rows, key=lambda r: -r[1]):
    print(f"{cpu:7.2f} s  {out}")
total = sum(cpu for _, cpu, _ in rows)
# Two cores take the steps in the order they started; the link (the last step) waits for all.
cores = [0.0, 0.0]
for _, cpu, _ in rows[:-1]:
    k = cores.index(min(cores))
    cores[k] += cpu
print(f"steps: {total:.1f} s CPU; on two cores {max(cores) + rows[-1][1]:.1f} s (busiest core), "
      f"{max(cores) - min(cores):.1f} s of one core idle at the end")
PY
if [ -n "$release" ]; then
  bash "$repo/bench/same_tool_bits.sh" "$release" "$scratch/clone/build-quick/vornask"
fi
