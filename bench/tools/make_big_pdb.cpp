// Writes two large PDB files of the same atoms for the throughput benchmark of the vornask command:
// the second has every coordinate shifted. Usage: make_big_pdb FIRST SECOND [ATOMS]
#include <cstdio>
#include <cstdlib>
#include <string>


int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_big_pdb FIRST SECOND [ATOMS]\n");
    return 2;
  }
  const long atoms = argc > 3 ? std::atol(argv[3]) : 600000;
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " NE "};
  for (int f = 0; f < 2; ++f) {
    std::FILE* out = std::fopen(argv[1 + f], "wb");
    if (!out) {
      std::perror(argv[1 + f]);
      return 1;
    }
    const float shift = f == 0 ? 0.0f : 0.75f;
    unsigned state = 12345;
    for (long i = 0; i < atoms; ++i) {
      state = state * 1103515245u + 12345u;
      const long res = i / 8;
      const float x = static_cast<float>((state >> 8) % 200000) / 1000.0f - 100.0f + shift;
      const float y = static_cast<float>((state >> 4) % 200000) / 1000.0f - 100.0f - shift;
      const float z = static_cast<float>(res % 2000) / 10.0f + shift;
      const char chain = static_cast<char>('A' + (res / 9999) % 26);
      std::fprintf(out, "ATOM  %5ld %-4s ARG %c%4ld    %8.3f%8.3f%8.3f  1.00 20.00           %c  \n",
                   (i + 1) % 100000, names[i % 8], chain, res % 9999 + 1, x, y, z, names[i % 8][1]);
    }
    std::fputs("END\n", out);
    std::fclose(out);
  }
  return 0;
}
