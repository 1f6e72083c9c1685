// mmCIF tokenising over the line reader, and the _atom_site rows mapped onto PDB fields.
#include "cif_reader.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "cif_syntax.hpp"
#include "fields.hpp"
#include "line_reader.hpp"

namespace vornask {
namespace detail {

namespace {

constexpr std::size_t kMaxLine = std::size_t(1) << 20;

// The first letters of the reserved words (data_, save_, loop_, global_, stop_).
inline bool mayBeReserved(char c) {
  c = cifLower(c);
  return c == 'd' || c == 's' || c == 'l' || c == 'g';
}

// Character classes for the scanning loops: white space, which ends an unquoted token, and the
// first characters of tokens that are not plain values (quotes, comments, tags, reserved words).
struct CharTable {
  bool blank[256] = {};
  bool special[256] = {};
  CharTable() {
    for (char c : {' ', '\t', '\r', '\n', '\v', '\f'}) blank[static_cast<unsigned char>(c)] = true;
    for (char c : {'\'', '"', '#', '_', 'd', 'D', 's', 'S', 'l', 'L', 'g', 'G'})
      special[static_cast<unsigned char>(c)] = true;
  }
};
const CharTable kChars;
inline bool blankAt(const char* p) { return kChars.blank[static_cast<unsigned char>(*p)]; }
inline bool specialAt(const char* p) { return kChars.special[static_cast<unsigned char>(*p)]; }

struct Token {
  std::string_view text;
  bool quoted = false;     // in quotes or a text field: ? and . are then plain characters
  bool textField = false;  // text of a text field (owned by the tokenizer until the next one)
  long line = 0;
};

// The reserved words and tags that end a loop's values; only unquoted tokens are either.
bool isTag(const Token& t) { return !t.quoted && !t.text.empty() && t.text[0] == '_'; }
bool isReserved(const Token& t) { return !t.quoted && mayBeReserved(t.text[0]) && cifReservedWord(t.text); }

// Tokens of a CIF file, line by line. A caller that keeps views of a line's tokens copies them
// before moving to the next line (nextLine).
class Tokenizer {
 public:
  explicit Tokenizer(const char* path) : in_(path, kMaxLine) {}

  bool opened() const { return in_.ok() || in_.failed(); }
  // The rest of a compressed file, after the reader has what it needs, is sound.
  bool verifyRest() { return in_.verifyRest(); }
  bool readFailed() const { return in_.failed(); }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  long lineNumber() const { return lineNo_; }

  // The next token of the current line; false when the line holds no more (or on an error).
  bool nextOnLine(Token& t) {
    if (pendingText_) {
      pendingText_ = false;
      t.text = text_;
      t.quoted = true;
      t.textField = true;
      t.line = textLine_;
      return true;
    }
    const std::size_t n = line_.size();
    std::size_t i = pos_;
    while (i < n && cifBlank(line_[i])) ++i;
    if (i >= n || line_[i] == '#') {
      pos_ = n;
      return false;
    }
    tokenStart_ = i;
    t.line = lineNo_;
    t.textField = false;
    const char c = line_[i];
    if (c == '\'' || c == '"') {
      // A quote closes the value only when white space or the end of the line follows it.
      std::size_t j = i + 1;
      for (;;) {
        const void* q = j < n ? std::memchr(line_.data() + j, c, n - j) : nullptr;
        if (!q) {
          error_ = "unterminated quoted value on line " + std::to_string(lineNo_);
          pos_ = n;
          return false;
        }
        j = static_cast<std::size_t>(static_cast<const char*>(q) - line_.data());
        if (j + 1 >= n || cifBlank(line_[j + 1])) break;
        ++j;
      }
      t.text = line_.substr(i + 1, j - i - 1);
      t.quoted = true;
      pos_ = j + 1;
      return true;
    }
    std::size_t j = i + 1;
    while (j < n && !cifBlank(line_[j])) ++j;
    t.text = line_.substr(i, j - i);
    t.quoted = false;
    pos_ = j;
    return true;
  }

  // Puts the token last returned by nextOnLine back (not for text fields).
  void unget() { pos_ = tokenStart_; }

  // The current line and position, for callers that scan plain tokens themselves.
  std::string_view line() const { return line_; }
  std::size_t pos() const { return pos_; }
  void setPos(std::size_t p) { pos_ = p; }
  bool textPending() const { return pendingText_; }

  // Moves to the next line; false at the end of the input or on an error. A line starting with
  // ';' opens a text field: its text (up to the line starting with ';' that closes it) becomes
  // the next token, and the rest of the closing line follows it.
  bool nextLine() {
    if (!readLine()) return false;
    if (line_.empty() || line_[0] != ';') return true;
    textLine_ = lineNo_;
    text_.assign(line_.substr(1));
    for (;;) {
      if (!readLine()) {
        if (!failed() && !in_.failed())
          error_ = "text field begun on line " + std::to_string(textLine_) + " is not terminated";
        return false;
      }
      if (!line_.empty() && line_[0] == ';') break;
      text_ += '\n';
      text_.append(line_);
    }
    pos_ = 1;
    pendingText_ = true;
    return true;
  }

 private:
  bool readLine() {
    if (!in_.next(line_)) {
      line_ = std::string_view();
      pos_ = 0;
      if (in_.failed() && error_.empty()) error_ = "the file could not be read to its end";
      return false;
    }
    ++lineNo_;
    pos_ = 0;
    if (in_.fullLength() > line_.size()) {
      error_ = "line " + std::to_string(lineNo_) + " is longer than " + std::to_string(kMaxLine) + " characters";
      return false;
    }
    return true;
  }

  LineReader in_;
  std::string_view line_;
  std::size_t pos_ = 0, tokenStart_ = 0;
  long lineNo_ = 0;
  std::string text_;
  long textLine_ = 0;
  bool pendingText_ = false;
  std::string error_;
};

// The _atom_site items the mapping uses.
enum Column {
  kGroup, kId, kType, kLabelAtom, kLabelAlt, kLabelComp, kLabelAsym, kLabelSeq, kIns, kX, kY, kZ, kB,
  kAuthSeq, kAuthComp, kAuthAsym, kAuthAtom, kModel, kOcc, kCharge, kColumnCount
};
const char* const kColumnNames[kColumnCount] = {
    "group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
    "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "B_iso_or_equiv", "auth_seq_id",
    "auth_comp_id", "auth_asym_id", "auth_atom_id", "pdbx_PDB_model_num", "occupancy",
    "pdbx_formal_charge"};

// The column of an item name (without "_atom_site."), compared without case; -1 for others.
int columnOf(std::string_view item) {
  for (int c = 0; c < kColumnCount; ++c)
    if (cifEquals(item, kColumnNames[c])) return c;
  return -1;
}

std::size_t letterCount(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
  return n;
}

}  // namespace

struct CifAtomSites::Impl {
  Impl(const char* path, bool dropH, bool all) : tok(path), dropHydrogens(dropH && !all), everyRow(all) {}

  Tokenizer tok;
  bool dropHydrogens;
  bool everyRow;
  std::string error;
  bool unreadable = false;
  bool hasAtomSite = false;
  bool started = false, inLoop = false, finished = false, restVerified = false;

  // The loop being read: per loop column the mapped column (or -1).
  std::vector<int> loopColumns;
  std::size_t column = 0;      // column of the next value
  long long rowsDone = 0;
  // The current row, per mapped column.
  // Loop columns the mapping does not use write to the last slot, which nothing reads.
  static constexpr int kUnused = kColumnCount;
  std::string_view value[kColumnCount + 1];
  uint32_t quotedBits = 0;  // per column of the current row: quoted (so ? and . are not null)
  static_assert(kColumnCount + 1 <= 32, "one bit per column");
  std::string storage[kColumnCount + 1];
  bool present[kColumnCount + 1] = {};
  // Single _atom_site items (a structure of one atom written without a loop).
  std::vector<std::pair<int, Token>> singles;
  std::vector<std::string> singleText;

  bool firstRow = true;
  std::string modelRef;
  char nameBuf[4], keyBuf[4];  // a padded atom name, a residue key
  std::string key;               // a residue key that does not fit keyBuf

  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    finished = true;
    return false;
  }

  // Values of the row that are views of the current line become copies before the line changes.
  void keepRow() {
    const std::string_view line = tok.line();
    for (int c = 0; c < kColumnCount; ++c) {
      const char* p = value[c].data();
      if (!present[c] || p < line.data() || p > line.data() + line.size()) continue;
      storage[c].assign(value[c]);
      value[c] = storage[c];
    }
  }

  void setValue(int c, const Token& t) {
    if (t.quoted) quotedBits |= uint32_t(1) << c;
    if (t.textField) {
      storage[c].assign(t.text);
      value[c] = storage[c];
    } else {
      value[c] = t.text;
    }
  }

  std::string_view get(int c) const {
    if (!present[c]) return std::string_view();
    const std::string_view v = value[c];
    if (!(quotedBits >> c & 1) && v.size() == 1 && (v[0] == '?' || v[0] == '.')) return std::string_view();
    return v;
  }

  // Next token, moving over lines; false at the end of the input or on an error.
  bool nextToken(Token& t, bool keepRowViews) {
    while (!tok.nextOnLine(t)) {
      if (tok.failed()) return false;
      if (keepRowViews) keepRow();
      if (!tok.nextLine()) return false;
    }
    return true;
  }

  bool checkTokenizer() {
    if (tok.readFailed()) {
      unreadable = true;
      return fail("the file could not be read to its end");
    }
    if (tok.failed()) return fail(tok.error());
    return true;
  }

  bool requireColumns() {
    struct Need {
      int a, b;
    };
    const Need needs[] = {{kX, -1}, {kY, -1}, {kZ, -1}, {kAuthAtom, kLabelAtom}, {kAuthComp, kLabelComp},
                          {kAuthSeq, kLabelSeq}, {kAuthAsym, kLabelAsym}};
    for (const Need& n : needs) {
      if (present[n.a] || (n.b >= 0 && present[n.b])) continue;
      std::string what = std::string("_atom_site.") + kColumnNames[n.a];
      if (n.b >= 0) what += std::string(" or _atom_site.") + kColumnNames[n.b];
      return fail("the _atom_site records have no " + what + " column");
    }
    return true;
  }

  // Skips to the first data block; false when the file does not start with one.
  bool start() {
    started = true;
    if (!tok.opened()) {
      unreadable = true;
      return fail("the file could not be opened");
    }
    Token t;
    if (!nextToken(t, false)) {
      checkTokenizer();
      return fail(error.empty() ? "no data block" : error);
    }
    if (t.quoted || !cifStartsWith(t.text, "data_")) return fail("the file does not start with a data block");
    return true;
  }

  // Reads items and loops of the data block until the _atom_site loop starts; false when the
  // block (or the input) ends first.
  bool findLoop() {
    Token t;
    for (;;) {
      if (!nextToken(t, false)) return endOfBlock();
      if (isTag(t)) {
        Token v;
        if (!nextToken(v, false)) {
          if (!checkTokenizer()) return false;
          return fail("item " + std::string(t.text) + " on line " + std::to_string(t.line) + " has no value");
        }
        if (isTag(v) || isReserved(v))
          return fail("item " + std::string(t.text) + " on line " + std::to_string(t.line) + " has no value");
        if (cifStartsWith(t.text, "_atom_site.")) {
          hasAtomSite = true;
          const int c = columnOf(t.text.substr(11));
          if (c >= 0) {
            singleText.emplace_back(v.text);
            singles.emplace_back(c, v);
          }
        }
        continue;
      }
      if (cifEquals(t.text, "loop_") && !t.quoted) {
        if (readLoopHeader()) return true;
        if (finished) return false;
        continue;
      }
      if (!t.quoted && cifStartsWith(t.text, "data_")) {
        tok.unget();
        return endOfBlock();
      }
      if (!t.quoted && cifStartsWith(t.text, "save_")) continue;
      return fail("value " + std::string(t.text.substr(0, 40)) + " on line " + std::to_string(t.line) +
                  " belongs to no item");
    }
  }

  // The tags of a loop; true when it is the _atom_site loop (ready for its values), false after
  // skipping any other loop.
  bool readLoopHeader() {
    Token t;
    std::vector<int> columns;
    bool atomSite = false;
    std::size_t tags = 0;
    for (;;) {
      if (!nextToken(t, false)) {
        if (!checkTokenizer()) return false;
        break;
      }
      if (!isTag(t)) {
        tok.unget();
        break;
      }
      if (tags == 0) atomSite = cifStartsWith(t.text, "_atom_site.");
      ++tags;
      if (atomSite) columns.push_back(cifStartsWith(t.text, "_atom_site.") ? columnOf(t.text.substr(11)) : -1);
    }
    if (tags == 0) return fail("loop_ on line " + std::to_string(tok.lineNumber()) + " has no items");
    if (!atomSite || hasAtomSite) {
      // Another category (or a second _atom_site loop): its values are skipped.
      for (;;) {
        if (!nextToken(t, false)) {
          checkTokenizer();
          return false;
        }
        if (isTag(t) || isReserved(t)) {
          if (!t.textField) tok.unget();
          return false;
        }
      }
    }
    hasAtomSite = true;
    inLoop = true;
    for (int& c : columns) {
      if (c >= 0 && present[c]) c = -1;  // a repeated item: the first one counts
      if (c >= 0) present[c] = true;
      if (c < 0) c = kUnused;
    }
    loopColumns = std::move(columns);
    if (!requireColumns()) return false;
    return true;
  }

  bool endOfBlock() {
    if (!checkTokenizer()) return false;
    finished = true;
    return false;
  }

  // Maps the completed row; true when it is accepted.
  bool mapRow(AtomSite& s) {
    if (firstRow) {
      modelRef.assign(get(kModel));
      firstRow = false;
    }
    if (!everyRow && present[kGroup] && get(kGroup) != "ATOM") return false;
    if (!everyRow && present[kModel] && get(kModel) != std::string_view(modelRef)) return false;
    const std::string_view atom = get(present[kAuthAtom] ? kAuthAtom : kLabelAtom);
    std::string_view padded = atom;
    if (atom.size() < 4) {
      const std::size_t lead = letterCount(get(kType)) < 2 ? 1 : 0;
      std::memset(nameBuf, ' ', 4);
      if (!atom.empty()) std::memcpy(nameBuf + lead, atom.data(), atom.size());
      padded = std::string_view(nameBuf, 4);
    }
    if (!everyRow && (isTerminalOxygenName(padded) || (dropHydrogens && isHydrogenName(padded)))) return false;
    std::string_view alt = get(kLabelAlt);
    if (alt.empty()) alt = " ";
    const std::string_view comp = get(present[kAuthComp] ? kAuthComp : kLabelComp);
    // The residue key: alternate location, then the name right-justified in three columns.
    std::string_view residueKey;
    if (alt.size() == 1 && comp.size() <= 3) {
      std::memset(keyBuf, ' ', 4);
      keyBuf[0] = alt[0];
      if (!comp.empty()) std::memcpy(keyBuf + 4 - comp.size(), comp.data(), comp.size());
      residueKey = std::string_view(keyBuf, 4);
    } else {
      key.assign(alt);
      if (comp.size() < 3) key.append(3 - comp.size(), ' ');
      key.append(comp);
      residueKey = key;
    }
    std::string_view chain = get(present[kAuthAsym] ? kAuthAsym : kLabelAsym);
    if (chain.empty()) chain = " ";
    std::string_view icode = get(kIns);
    if (icode.empty()) icode = " ";
    s.record = "ATOM  ";
    s.serial = get(kId);
    s.name = padded;
    s.altloc = alt;
    s.residueKey = residueKey;
    s.chain = chain;
    s.residueNumber = static_cast<int32_t>(parseLong(get(present[kAuthSeq] ? kAuthSeq : kLabelSeq)));
    s.icode = icode;
    s.x = get(kX);
    s.y = get(kY);
    s.z = get(kZ);
    s.B = get(kB);
    s.previousB = false;
    s.occupancy = present[kOcc] ? get(kOcc) : std::string_view("1");
    if (everyRow) {
      s.group = get(kGroup);
      s.element = get(kType);
      s.charge = get(kCharge);
      s.model = get(kModel);
      s.residueName = comp;
      s.line = tok.lineNumber();
    }
    return true;
  }

  // Values of the _atom_site loop until an accepted row is complete. Plain tokens are scanned
  // here; quoted values, text fields, comments and what may be a tag or reserved word go through
  // the tokenizer.
  bool nextRow(AtomSite& s) {
    Token t;
    const std::size_t columns = loopColumns.size();
    const int* const slots = loopColumns.data();
    for (;;) {
      const std::string_view line = tok.line();
      const char* const base = line.data();
      const std::size_t n = line.size();
      std::size_t i = tok.pos();
      if (!tok.textPending()) {
        for (;;) {
          while (i < n && blankAt(base + i)) ++i;
          if (i >= n) break;
          if (specialAt(base + i)) break;
          std::size_t j = i + 1;
          while (j < n && !blankAt(base + j)) ++j;
          value[slots[column]] = std::string_view(base + i, j - i);
          i = j;
          if (++column < columns) continue;
          tok.setPos(i);
          if (rowDone(s)) return true;
        }
        tok.setPos(i);
      }
      if (!nextToken(t, column != 0)) {
        if (!checkTokenizer()) return false;
        return endOfLoop();
      }
      if (isTag(t) || isReserved(t)) {
        tok.unget();
        return endOfLoop();
      }
      setValue(slots[column], t);
      if (++column < columns) continue;
      if (rowDone(s)) return true;
    }
  }

  // A row is complete: the next starts empty; true when this one is accepted.
  bool rowDone(AtomSite& s) {
    column = 0;
    ++rowsDone;
    const bool accepted = mapRow(s);
    quotedBits = 0;
    return accepted;
  }

  bool endOfLoop() {
    inLoop = false;
    if (column != 0)
      return fail("the _atom_site loop ends inside a row: " +
                  std::to_string(rowsDone * static_cast<long long>(loopColumns.size()) + column) + " values for " +
                  std::to_string(loopColumns.size()) + " columns");
    finished = true;
    return false;
  }

  // The single _atom_site items as one row.
  bool singleRow(AtomSite& s) {
    finished = true;
    if (singles.empty()) return false;
    for (std::size_t i = 0; i < singles.size(); ++i) {
      const int c = singles[i].first;
      if (present[c]) continue;
      present[c] = true;
      storage[c] = singleText[i];
      value[c] = storage[c];
      if (singles[i].second.quoted) quotedBits |= uint32_t(1) << c;
    }
    if (!requireColumns()) return false;
    return mapRow(s);
  }

  // The next accepted row; at the end of the rows the rest of a compressed file is checked, so
  // that damage after _atom_site fails the read as damage inside it does.
  bool next(AtomSite& s) {
    if (nextSite(s)) return true;
    if (error.empty() && !restVerified) {
      restVerified = true;
      if (!tok.verifyRest()) {
        unreadable = true;
        fail("the file could not be read to its end");
      }
    }
    return false;
  }

  bool nextSite(AtomSite& s) {
    if (finished) return false;
    if (!started && !start()) return false;
    if (!inLoop) {
      if (!findLoop()) {
        if (!error.empty()) return false;
        if (!hasAtomSite) return false;
        if (!singles.empty()) return singleRow(s);
        return false;
      }
    }
    return nextRow(s);
  }
};

CifAtomSites::CifAtomSites(const char* path, bool dropHydrogens, bool everyRow)
    : impl_(new Impl(path, dropHydrogens, everyRow)) {}
CifAtomSites::~CifAtomSites() = default;
bool CifAtomSites::next(AtomSite& site) { return impl_->next(site); }
bool CifAtomSites::ok() const { return impl_->error.empty(); }
const std::string& CifAtomSites::error() const { return impl_->error; }
bool CifAtomSites::unreadable() const { return impl_->unreadable; }
bool CifAtomSites::hasAtomSite() const { return impl_->hasAtomSite; }

}  // namespace detail
}  // namespace vornask
