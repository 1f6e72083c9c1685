#!/usr/bin/env bash
# Runs the commands of the tool on the fixtures with two builds of it and compares every output byte.
#   bash bench/same_tool_bits.sh TOOL_A TOOL_B   (run from anywhere; reads the fixtures of the repository)
set -u
A=$(realpath "$1"); B=$(realpath "$2"); out=$(mktemp -d); d=tests/data; e=examples
cd "$(dirname "$0")/.."
n=0; bad=0
run() {  # name args...
  local name=$1; shift
  for t in A B; do
    tool=$A; [ $t = B ] && tool=$B
    mkdir -p $out/$t
    (cd $out/$t && "$tool" "$@" > $name.out 2> $name.err; echo $? > $name.rc) 
  done
  for f in $out/A/$name.*; do cmp -s "$f" "$out/B/${f##*/}" || { echo "differs: $name ${f##*/}"; bad=$((bad+1)); }; done
  n=$((n+1))
}
R=$(cd "$(dirname "$0")/.." && pwd)
run two $R/$e/1LCD_model1.pdb $R/$e/1LCD_model2.pdb
run rmsd rmsd --superpose --format csv $R/$d/1A8O.pdb $R/$d/1A8O.pdb $R/$d/1LCD.pdb $R/$d/2BEG.pdb
run matrix matrix --square --superpose --format json $R/$d/1A8O.pdb $R/$d/1LCD.pdb $R/$d/2BEG.pdb $R/$d/pept.pdb
run matrix_tm matrix --metric tm $R/$e/1LCD_model1.pdb $R/$e/1LCD_model2.pdb $R/$d/1LCD.pdb
run score score --per-residue --format json $R/$e/1LCD_model1.pdb $R/$e/1LCD_model2.pdb $R/$d/1LCD.pdb
run score_seq score --match sequence --format json $R/$d/2BEG.pdb $R/$d/2BEG.pdb
run rscc rscc --format json --resolution 4 $R/$e/1LCD_model1_4A.mrc $R/$e/1LCD_model2.pdb
run sse sse --format json $R/$d/1A8O.pdb
run sse_ca sse --method ca $R/$d/1LCD.pdb
run mapinfo mapinfo --format json $R/$e/1LCD_model1_4A.mrc
run simulate simulate -q $R/$e/1LCD_model1.pdb -o sim.mrc --cell 60 60 60 --cell-grid 40 40 40 --resolution 4 --b-add 20
run simulate_like simulate -q $R/$e/1LCD_model2.pdb -o like.mrc --like $R/$e/1LCD_model1_4A.mrc
run fit fit -q --format json --bodies chain $R/$e/1LCD_model1_4A.mrc $R/$e/1LCD_model2.pdb --output fitted.pdb
run fit_global fit -q --format csv --search global --angle-step 30 --poses 2 $R/$e/1LCD_model1_4A.mrc $R/$e/1LCD_model2.pdb
for f in sim.mrc like.mrc fitted.pdb; do cmp -s $out/A/$f $out/B/$f || { echo "differs: $f"; bad=$((bad+1)); }; done
echo "$n commands, $bad files differ"
for f in $out/A/*.rc; do printf "%s=%s " "$(basename $f .rc)" "$(cat $f)"; done; echo
wc -c $out/A/*.out $out/A/*.mrc | tail -1
rm -rf $out
[ "$bad" -eq 0 ]
