// Side-chain templates: atom placement from internal coordinates and the twenty residue builders.
#pragma once

#include <string>
#include <vector>

namespace vornask {

// A side chain built from backbone atoms: its heavy atoms in build order, their names without
// blanks ("CB", "CG1", ...), and the carbonyl oxygen O of the residue.
struct Rotm {
  std::vector<std::vector<float>> scxyz;
  std::vector<std::string> scname;
  std::vector<float> o;
};

// The point D at `length` (Å) from refC, with bond angle refB-refC-D = `angle` and torsion
// refA-refB-refC-D = `torsion` (degrees; the torsion as Points2Dihedral measures it). The points
// must hold at least three floats; only the first three are read. Collinear refA, refB, refC
// leave the reference plane undefined and give non-finite coordinates.
std::vector<float> calculateCoordinates(const std::vector<float>& refA, const std::vector<float>& refB,
                                        const std::vector<float>& refC, float length, float angle,
                                        float torsion);
// The same placement on copies of the reference points; gives the same result.
std::vector<float> calculateCoordinatesx(std::vector<float> refA, std::vector<float> refB,
                                         std::vector<float> refC, float length, float angle, float torsion);

// Builders: the side chain of one residue type, in its single standard conformation, and the
// carbonyl oxygen, from the backbone atoms N, CA and C (three floats each).
Rotm makeGly(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeAla(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeSer(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeCys(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeVal(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeThr(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeIle(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeLeu(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeMet(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makePro(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeAsp(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeAsn(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeGlu(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeGln(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeLys(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeArg(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeHis(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makePhe(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeTyr(std::vector<float> N, std::vector<float> CA, std::vector<float> C);
Rotm makeTrp(std::vector<float> N, std::vector<float> CA, std::vector<float> C);

}  // namespace vornask
