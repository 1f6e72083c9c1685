// Residue codes and names, residue indices, and the element rule of PDB coordinate lines.
#include "naming.hpp"

#include <cstddef>

namespace vornask {

// These are in the same order as aad1, so one index names both codes. Index 23 "UNK" is the
// unknown code, and aminoidOf folds 24 "XAA" into it.
const char aad3[26][4] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS",
                          "LEU", "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL",
                          "TRP", "TYR", "XLE", "ASX", "GLX", "UNK", "XAA", "SEC"};
const char aad1[27] = "ACDEFGHIKLMNPQRSTVWYJBZXOU";

namespace {

constexpr int kUnknown = 23;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Strips leading, then trailing blanks (the blank character only).
std::string_view stripBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Residue index from up to three characters; `len` is how many are really there.
int aminoidOf(const char* s, std::size_t len) {
  // Positions at or past len read as '\0', so a name shorter than three characters such as "GL"
  // matches no table entry and goes on to the blank-first checks below.
  auto at = [&](std::size_t i) { return i < len ? s[i] : '\0'; };
  const char a = at(0), b = at(1), c = at(2);
  if (a == ' ' && b == ' ' && c == ' ') return kUnknown;
  for (int i = 0; i < 26; ++i) {
    if (aad3[i][0] == a && aad3[i][1] == b && aad3[i][2] == c) return i == 24 ? kUnknown : i;
  }
  // A blank first character picks negative codes: " DA" gives -1 through " DT" at -4, and "  A"
  // gives -5 through "  U" at -8.
  if (a == ' ') {
    if (b == 'D') {
      switch (c) {
        case 'A': return -1;
        case 'G': return -2;
        case 'C': return -3;
        case 'T': return -4;
        default: break;
      }
    } else if (b == ' ') {
      switch (c) {
        case 'A': return -5;
        case 'G': return -6;
        case 'C': return -7;
        case 'U': return -8;
        default: break;
      }
    }
  }
  return kUnknown;
}

std::string atomElement(std::string_view padded, std::string_view s, std::string_view res) {
  std::string result;
  const std::string_view d = s.substr(0, 2);
  // A name with leading digits takes its element from the character after them: "1HB" and "12H"
  // both give "H".
  if (!d.empty() && isDigit(d[0])) {
    // The element follows the leading digits: [1HB ] or [12H ].
    const std::size_t at = (d.size() > 1 && isDigit(d[1])) ? 2 : 1;
    if (at < s.size()) result.assign(1, s[at]);
  } else if (padded[12] == ' ' && d != "Zn" && d != "Fe" && d != "ZN" && d != "FE") {
    if (!s.empty()) result.assign(1, s[0]);
  } else if (d.size() > 1 && isDigit(d[1])) {
    result.assign(1, d[0]);
  } else {
    result.assign(d);
  }
  // Ambiguous side-chain atoms named by position, and hydrogens written from column 13.
  if (startsWith(res, "AS") || (!res.empty() && res[0] == 'N')) {
    if (s == "AD1") result = "O";
    if (s == "AD2") result = "N";
  }
  if (startsWith(res, "HIS") || (!res.empty() && res[0] == 'H')) {
    if (s == "AD1" || s == "AE2") result = "N";
    if (s == "AE1" || s == "AD2") result = "C";
  }
  if (startsWith(res, "GL") || (!res.empty() && res[0] == 'Q')) {
    if (s == "AE1") result = "O";
    if (s == "AE2") result = "N";
  }
  // This check comes last, so it overrides every earlier choice: for example "HG12" becomes "H"
  // rather than "HG".
  if (startsWith(s, "HH") || startsWith(s, "HD") || startsWith(s, "HE") || startsWith(s, "HG")) result = "H";
  return result;
}

std::string otherElement(std::string_view s, std::string_view res) {
  if (s.empty()) return std::string();
  std::string result;
  // For example "1HB" gives "HB", and "AC1" takes the 'A' branch below, giving "C1" and then "C".
  if (!isLetter(s[0])) {
    result.assign(s.substr(1, 2));
  } else if (s.size() > 2 && s[2] == ' ') {
    result.assign(s.substr(0, 2));
  } else if (s[0] == 'A') {
    result.assign(s.substr(1));
  } else {
    result.assign(1, s[0]);
  }
  // A name equal to its residue name is kept whole with the second letter uppercased, so an ion
  // named "Zn" gives "ZN".
  if (s == res) {
    // A single-atom residue such as an ion: "Zn" gives "ZN".
    result.assign(s);
    if (result.size() == 2) result[1] = upper(result[1]);
    return result;
  }
  // For these residue names only the first character of the result is kept.
  static constexpr std::string_view kCofactors[] = {"ADR", "COA", "FAD", "GPG", "NAD", "NAL", "NDP", "ABA"};
  for (std::string_view c : kCofactors) {
    if (res == c) {
      result.resize(result.empty() ? 0 : 1);
      return result;
    }
  }
  // For a two-character result, a leading digit keeps the second character, a digit second keeps
  // the first, "OH" becomes "O", and any other letter pair gets its second letter uppercased.
  if (result.size() < 2) return result;
  if (isDigit(result[0])) {
    result = result.substr(1, 1);
  } else if (isDigit(result[1])) {
    result.resize(1);
  } else if (isLetter(result[1])) {
    if (startsWith(result, "OH")) {
      result = "O";
    } else {
      result[1] = upper(result[1]);
    }
  }
  return result;
}

}  // namespace

// Only the twenty listed one-letter codes give a name. Any other letter, an empty string or a
// longer string gives an empty string.
std::string StoAA(std::string code) {
  if (code.size() != 1) return std::string();
  switch (code[0]) {
    case 'A': return "ALA";
    case 'C': return "CYS";
    case 'D': return "ASP";
    case 'E': return "GLU";
    case 'F': return "PHE";
    case 'G': return "GLY";
    case 'H': return "HIS";
    case 'I': return "ILE";
    case 'K': return "LYS";
    case 'L': return "LEU";
    case 'M': return "MET";
    case 'N': return "ASN";
    case 'P': return "PRO";
    case 'Q': return "GLN";
    case 'R': return "ARG";
    case 'S': return "SER";
    case 'T': return "THR";
    case 'V': return "VAL";
    case 'W': return "TRP";
    case 'Y': return "TYR";
    default: return std::string();
  }
}

// Reads at most three characters and stops early at a NUL, so a short C string is never read past
// its end.
int aminoid(const char* name) {
  if (name == nullptr) return kUnknown;
  std::size_t len = 0;
  while (len < 3 && name[len] != '\0') ++len;
  return aminoidOf(name, len);
}

int aminoid(const std::string& name) { return aminoidOf(name.data(), name.size() < 3 ? name.size() : 3); }

int aminoid(const std::vector<char>& name) { return aminoidOf(name.data(), name.size() < 3 ? name.size() : 3); }

// This searches the one-letter table, so 'J' gives 20 and 'U' gives 25, while any character not in
// aad1 gives 23.
int aminoid(char code) {
  for (int i = 0; i < 26; ++i) {
    if (aad1[i] == code) return i;
  }
  return kUnknown;
}

// The line is copied into a 20-character buffer so that short lines can be indexed without bounds
// checks. Columns 13-16 hold the atom name and 18-20 the residue name; lines starting "ATOM" use
// atomElement and every other line uses otherElement.
std::string name2eltOf(std::string_view line) {
  // Columns 1-20 with anything missing read as blanks.
  char buf[20];
  for (std::size_t i = 0; i < sizeof buf; ++i) buf[i] = i < line.size() ? line[i] : ' ';
  const std::string_view padded(buf, sizeof buf);
  const std::string_view s = stripBlanks(padded.substr(12, 4));
  const std::string_view res = stripBlanks(padded.substr(17, 3));
  if (padded.substr(0, 4) == "ATOM") return atomElement(padded, s, res);
  return otherElement(s, res);
}

std::string name2elt(std::string line) { return name2eltOf(line); }

std::string name2eltxx(std::string line) { return name2eltOf(line); }

}  // namespace vornask
