// Residue codes and names, residue indices, and the element of the atom of a PDB coordinate line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornask {

// Three-letter residue names by residue index 0-25 (three characters and a terminating zero).
extern const char aad3[26][4];
// One-letter codes in the same index order: "ACDEFGHIKLMNPQRSTVWYJBZXOU".
extern const char aad1[27];

// Three-letter name of one of the twenty standard one-letter codes ("W" gives "TRP"); an empty
// string for anything else.
std::string StoAA(std::string code);

// Residue index of a three-character residue name: its index in aad3 ("XAA" and "UNK" give 23),
// -1 to -4 for [ DA], [ DG], [ DC], [ DT], -5 to -8 for [  A], [  G], [  C], [  U], 23 for three
// blanks and for anything else. Reads at most three characters; a shorter name (a C string ended
// early, or a shorter string or character list) never matches and is never read past.
int aminoid(const char* name);
int aminoid(const std::string& name);
int aminoid(const std::vector<char>& name);
// Residue index of a one-letter code: its first position in aad1; 23 for anything else.
int aminoid(char code);

// Element of the atom of a PDB coordinate line, from the record name (columns 1-4), the atom
// name (columns 13-16) and the residue name (columns 18-20). ATOM lines and all other records
// follow different rules; residue-specific names (ASN/ASP, HIS, GLN/GLU ambiguous atoms, ions,
// cofactors) are handled. Columns missing from a short line read as blanks. A non-ATOM line with
// an all-blank atom name gives an empty string.
std::string name2elt(std::string line);
// The same operation under its second name.
std::string name2eltxx(std::string line);
// The same operation on a view, for readers that must not copy each line.
std::string name2eltOf(std::string_view line);

}  // namespace vornask
