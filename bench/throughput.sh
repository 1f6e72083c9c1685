#!/bin/bash
# Whole-process throughput of the commands that read many files or big ones, in one run:
#   bench/throughput.sh BUILD_DIR [SCRATCH_DIR]
# 1. vornask matrix --superpose --format csv on 1,000 files of 100 alpha carbons, --threads 1 and
#    2, against the batched numpy Kabsch of bench/numpy_kabsch.py on the same coordinates (its
#    computation time, loading excluded, and its whole process);
# 2. peak memory (maximum resident set) of that matrix for 1,000 and 4,000 files;
# 3. vornask A B on two PDB files of about 50 MB (bench/tools/make_big_pdb) against wc -l A B.
# Each time is the best of three runs, wall and CPU (user + sys); the machine load is printed
# beside the figures.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
vk=$build/vornask
mkdir -p "$scratch"

best() {  # best wall seconds of three runs of "$@" (output discarded)
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N)
    "$@" > /dev/null
    e=$(date +%s.%N)
    b=$($py -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(t if not b or t<float(b) else b)" "$s" "$e" "$b")
  done
  echo "$b"
}

cpu_s() {  # least CPU seconds (user + sys) of three runs of "$@" (output discarded)
  local b=""
  for _ in 1 2 3; do
    local c
    /usr/bin/time -f "%U %S" -o "$scratch/cpu.txt" "$@" > /dev/null 2>&1
    c=$(tail -1 "$scratch/cpu.txt")
    b=$($py -c "import sys; u, s = map(float, sys.argv[1].split()); b = sys.argv[2]; t = u + s; print(t if not b or t < float(b) else b)" "$c" "$b")
  done
  echo "$b"
}

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

for n in 1000 4000; do
  if [ ! -f "$scratch/set$n/m$n.pdb" ]; then
    $py "$here/make_ca_models.py" "$scratch/set$n" 100 "$n" > /dev/null
  fi
  ls "$scratch/set$n"/m*.pdb > "$scratch/list$n"
done
# The same coordinates for numpy: the CA of each file as float64 x, y, z.
$py - "$scratch/list1000" "$scratch/ca1000.bin" <<'EOF'
import sys, numpy as np
paths = open(sys.argv[1]).read().split()
xyz = [[(float(l[30:38]), float(l[38:46]), float(l[46:54])) for l in open(p) if l.startswith("ATOM") and l[12:16] == " CA "] for p in paths]
np.asarray(xyz, dtype=np.float64).tofile(sys.argv[2])
EOF

echo "load: $(uptime)"
t1=$(best "$vk" matrix --superpose --format csv --threads 1 --list "$scratch/list1000")
t2=$(best "$vk" matrix --superpose --format csv --threads 2 --list "$scratch/list1000")
c1=$(cpu_s "$vk" matrix --superpose --format csv --threads 1 --list "$scratch/list1000")
c2=$(cpu_s "$vk" matrix --superpose --format csv --threads 2 --list "$scratch/list1000")
np_json=$($py "$here/numpy_kabsch.py" "$scratch/ca1000.bin" 1000 100)
np_whole=$(best $py "$here/numpy_kabsch.py" "$scratch/ca1000.bin" 1000 100)
bytes=$("$vk" matrix --superpose --format csv --threads 2 --list "$scratch/list1000" | wc -c)
$py - "$t1" "$t2" "$np_json" "$np_whole" "$bytes" "$c1" "$c2" <<'EOF'
import json, sys
t1, t2, npj, npw, nbytes = float(sys.argv[1]), float(sys.argv[2]), json.loads(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
c1, c2 = float(sys.argv[6]), float(sys.argv[7])
npc = npj["seconds"]
print(f"matrix --superpose --format csv, 1000 files x 100 CA ({nbytes} bytes of csv):")
print(f"  vornask --threads 1 {t1:.3f} s, --threads 2 {t2:.3f} s: two threads {t1 / t2:.2f}x one")
print(f"  numpy Kabsch computation {npc:.3f} s (whole process {npw:.3f} s)")
print(f"  vornask --threads 2 vs numpy computation {npc / t2:.2f}x, vs numpy process {npw / t2:.2f}x")
npcpu = npj["cpu_seconds"]
print(f"  CPU (user + sys): vornask --threads 1 {c1:.3f} s, --threads 2 {c2:.3f} s; numpy computation {npcpu:.3f} s: "
      f"{npcpu / c1:.2f}x --threads 1, {npcpu / c2:.2f}x --threads 2")
EOF
for n in 1000 4000; do
  echo "matrix --superpose --format csv peak RSS, $n files: $(peak_kb "$vk" matrix --superpose --format csv --list "$scratch/list$n") kB"
done

if [ ! -f "$scratch/big2.pdb" ]; then
  "$build/bench/make_big_pdb" "$scratch/big1.pdb" "$scratch/big2.pdb" > /dev/null
fi
ls -l "$scratch/big1.pdb" "$scratch/big2.pdb"
cat "$scratch/big1.pdb" "$scratch/big2.pdb" > /dev/null  # both in the page cache
tv=$(best "$vk" "$scratch/big1.pdb" "$scratch/big2.pdb")
tw=$(best wc -l "$scratch/big1.pdb" "$scratch/big2.pdb")
$py -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'vornask A B {a:.3f} s, wc -l A B {b:.3f} s: {a / b:.2f}x wc')" "$tv" "$tw"
echo "load: $(uptime)"
