// Reading a structure file as the file records it into the columnar atom table.
#include "faithful_reading.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../chemistry/naming.hpp"
#include "../core/cancellation.hpp"
#include "cif_reader.hpp"
#include "fields.hpp"
#include "line_blocks.hpp"
#include "line_reader.hpp"
#include "pdb_reader.hpp"
#include "structure_file.hpp"

namespace vornask {

using namespace detail;

namespace {

// Two-letter elements that HETATM records write from column 13 (ions, metals, halogens).
constexpr const char* kHetatmElements[] = {
    "AG", "AL", "AS", "AU", "BA", "BE", "BI", "BR", "CA", "CD", "CE", "CL", "CO", "CR", "CS", "CU", "DY",
    "ER", "EU", "FE", "GA", "GD", "GE", "HG", "IR", "KR", "LA", "LI", "LU", "MG", "MN", "MO", "NA", "NI",
    "OS", "PB", "PD", "PT", "RB", "RE", "RH", "RU", "SB", "SE", "SI", "SM", "SN", "SR", "TA", "TB", "TE",
    "TI", "TL", "XE", "YB", "ZN", "ZR"};

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isBlank(char c) { return c == ' ' || c == '\0'; }

// One atom record, whatever the format.
struct Row {
  int32_t model = 1;
  std::string_view chain;
  int32_t num = 0;
  char icode = ' ';
  std::string_view resName;  // stripped, full
  std::string_view name;     // four PDB columns
  char altloc = ' ';
  float xyz[3] = {0, 0, 0};
  float b = 0, occupancy = 1;
  int32_t serial = 0;
  bool hetatm = false;
  char element[2] = {0, 0};
  int8_t charge = 0;
};

inline std::string_view stripped(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline uint32_t packedName(std::string_view name) {
  uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(k < name.size() ? name[k] : ' ');
  return v;
}

constexpr std::size_t kPresizeAtoms = std::size_t(1) << 22;

// Appends kept rows to the table, grouping them into residues and chains and applying the
// altloc rule; the other options are applied by the format readers (they need no grouping).
class FaithfulBuilder {
 public:
  FaithfulBuilder(AtomTable& t, const ReadOptions& o) : t_(t), opt_(o) {}

  void add(const Row& row) {
    const bool newChain = !started_ || row.model != model_ || !same(row.chain, chain_);
    const bool newRun = newChain || row.num != num_ || row.icode != icode_ || !same(row.resName, resName_);
    if (newChain) {
      closeResidue();
      closeChain();
      chain_.assign(row.chain);
      model_ = row.model;
      places_.clear();
      placeMap_.clear();
      placesSorted_ = true;
    }
    if (newRun) {
      closeResidue();
      num_ = row.num;
      icode_ = row.icode;
      resName_.assign(row.resName);
      nameId_ = names_.id(t_, row.resName);
      keepRun_ = true;
      if (opt_.altloc == ReadOptions::Altloc::first) {
        // Microheterogeneity: a later residue name at a place already taken is dropped.
        keepRun_ = claimPlace(row.num, row.icode) == nameId_;
        locations_.clear();
        runHasAltloc_ = false;
      }
    }
    started_ = true;
    if (!keepRun_) return;
    if (opt_.altloc == ReadOptions::Altloc::first && !firstLocation(row)) return;
    if (atoms_ == t_.atomCount()) resizeAtoms(t_, std::max<std::size_t>(1024, 2 * atoms_));
    writeAtomRow(t_, atoms_++, row.name, row.altloc, row.xyz, row.b, row.occupancy, row.serial, row.hetatm,
                 row.element, row.charge, row.model);
  }

  // The table's atom arrays sized ahead for about `atoms` atoms, so that adding writes in place
  // (any thread may do this before the first add). Memory is set aside for them all, but pages
  // are touched for at most kPresizeAtoms, so that a huge file of other lines costs little.
  // Touching the pages takes a while, so it goes in steps, each followed by a look for a
  // cancelled call and, from another thread, for `stop`.
  void presize(std::size_t atoms, const std::atomic<bool>* stop = nullptr) {
    t_.reserve(atoms);
    const std::size_t target = std::min(atoms, kPresizeAtoms);
    constexpr std::size_t kStep = std::size_t(1) << 16;
    for (std::size_t n = t_.atomCount(); n < target;) {
      n = std::min(target, n + kStep);
      resizeAtoms(t_, n);
      if (stop && stop->load(std::memory_order_relaxed)) return;
      checkCancelled();
    }
  }

  void finish() {
    closeResidue();
    closeChain();
    resizeAtoms(t_, atoms_);
  }

 private:
  // Equality of short texts (chain ids, residue names) without a call for the common sizes.
  static bool same(std::string_view a, const std::string& b) {
    if (a.size() != b.size()) return false;
    if (a.size() <= 4) {
      for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
      return true;
    }
    return a == std::string_view(b);
  }

  // The residue name id that first took the place (number, insertion code) in this chain. Places
  // usually come in increasing order: they are then kept in a sorted list that grows at its end,
  // and only a chain whose places go back is looked up in a hash map.
  uint32_t claimPlace(int32_t num, char icode) {
    const uint64_t place = static_cast<uint64_t>(static_cast<uint32_t>(num) ^ 0x80000000u) << 8 |
                           static_cast<unsigned char>(icode);
    if (placesSorted_) {
      if (places_.empty() || place > places_.back().first) {
        places_.emplace_back(place, nameId_);
        return nameId_;
      }
      if (place == places_.back().first) return places_.back().second;
      placesSorted_ = false;
      placeMap_.insert(places_.begin(), places_.end());
    }
    return placeMap_.emplace(place, nameId_).first->second;
  }

  // Per atom name the first location met in this residue; a blank is a location too.
  bool firstLocation(const Row& row) {
    const bool blank = isBlank(row.altloc);
    if (blank && !runHasAltloc_) return true;  // no alternates yet: nothing to compare
    if (!runHasAltloc_) {
      // The first alternate of the residue: the atoms kept so far are the blank locations.
      runHasAltloc_ = true;
      for (std::size_t i = t_.resAtomBegin.back(); i < atoms_; ++i)
        locations_.emplace(packedName(t_.name(i)), ' ');
    }
    const char loc = blank ? ' ' : row.altloc;
    return locations_.emplace(packedName(row.name), loc).first->second == loc;
  }

  void closeResidue() {
    if (atoms_ == t_.resAtomBegin.back()) return;
    t_.resNum.push_back(num_);
    t_.resIcode.push_back(icode_ == ' ' ? '\0' : icode_);
    char key[4] = {' ', ' ', ' ', ' '};
    const std::size_t n = std::min<std::size_t>(resName_.size(), 3);
    std::memcpy(key + 4 - n, resName_.data(), n);
    t_.resCode.push_back(resName_.size() <= 3 ? [&] {
      const std::string_view code = aaToSView(std::string_view(key, 4));
      return code.empty() ? '\0' : code[0];
    }() : '\0');
    t_.resName.insert(t_.resName.end(), key + 1, key + 4);
    t_.resNameId.push_back(nameId_);
    t_.resChain.push_back(static_cast<int32_t>(t_.chainId.size()));
    t_.resAtomBegin.push_back(static_cast<uint32_t>(atoms_));
  }

  void closeChain() {
    if (t_.residueCount() == t_.chainResBegin.back()) return;
    t_.chainId.push_back(chain_);
    t_.chainResBegin.push_back(static_cast<uint32_t>(t_.residueCount()));
  }

  AtomTable& t_;
  const ReadOptions& opt_;
  std::size_t atoms_ = 0;  // atoms written; the arrays may be sized past them until finish
  NameInterner names_;
  bool started_ = false;
  int32_t model_ = 0, num_ = 0;
  char icode_ = ' ';
  std::string chain_, resName_;
  uint32_t nameId_ = 0;
  bool keepRun_ = true, runHasAltloc_ = false;
  // (number, icode) -> residue name id, per chain: sorted while places increase, else the map.
  std::vector<std::pair<uint64_t, uint32_t>> places_;
  std::unordered_map<uint64_t, uint32_t> placeMap_;
  bool placesSorted_ = true;
  std::unordered_map<uint32_t, char> locations_;     // atom name -> first location, per residue
};

// The filters that need no grouping. Models are counted as their numbers change, so that the
// N-th model is the N-th block of the file whatever number it carries.
struct Filter {
  const ReadOptions& opt;
  int32_t ordinal = 0, last = 0;

  bool wantModel(int32_t model) {
    if (ordinal == 0 || model != last) {
      ++ordinal;
      last = model;
    }
    return wantOrdinal(ordinal);
  }
  // What wantModel(model) would answer, without counting the model.
  bool wouldWantModel(int32_t model) const {
    return wantOrdinal(ordinal == 0 || model != last ? ordinal + 1 : ordinal);
  }
  bool wantOrdinal(int32_t n) const {
    switch (opt.models) {
      case ReadOptions::Models::first: return n == 1;
      case ReadOptions::Models::number: return n == opt.modelNumber;
      case ReadOptions::Models::all: return true;
    }
    return true;
  }
  bool wantAtom(const Row& row) const {
    if (row.hetatm && !opt.hetatm) return false;
    if (!opt.hydrogens && (row.element[0] == 'H' || row.element[0] == 'D') && row.element[1] == '\0') return false;
    if (opt.altloc == ReadOptions::Altloc::letter && !isBlank(row.altloc) && row.altloc != opt.altlocLetter)
      return false;
    return true;
  }
};

std::string lineText(long line) { return "line " + std::to_string(line) + ": "; }

// Charge columns 79-80 of a PDB line ("2+", "1-"); 0 when blank or malformed.
int8_t pdbCharge(std::string_view f) {
  if (f.size() < 2 || !isDigitChar(f[0]) || (f[1] != '+' && f[1] != '-')) return 0;
  const int v = f[0] - '0';
  return static_cast<int8_t>(f[1] == '-' ? -v : v);
}

// One line of a PDB file as the faithful reading sees it, parsed without the reading's state (so
// that the lines of a large file can be parsed on several threads); apply() below then takes the
// items in file order.
struct PdbItem {
  enum Kind : uint8_t { other, model, endmdl, atom };
  // An atom record that cannot be read: too short, or coordinate x, y or z not a number.
  enum Fault : uint8_t { none, shortRecord, badX, badY, badZ };
  Kind kind = other;
  Fault fault = none;
  uint32_t line = 0;       // line number within the block (from 1)
  int32_t modelNumber = 0;  // of a MODEL record
  Row row;                 // of an atom record; its views are set by bind()
  char name[4], chain, resName[3];
  uint8_t resNameLen = 0;

  // Points the row's text fields at this item's copies.
  const Row& bind() {
    row.name = std::string_view(name, 4);
    row.chain = std::string_view(&chain, 1);
    row.resName = std::string_view(resName, resNameLen);
    return row;
  }
};

// Classifies one line; false (and nothing written) for a line the reading skips. The fields of an
// atom record long enough to hold its coordinates are left to convertPdbAtom.
bool classifyPdbLine(std::string_view line, std::size_t fullLength, PdbItem& item) {
  const bool atom = fieldIs(line, 0, "ATOM");
  const bool het = !atom && fieldIs(line, 0, "HETATM");
  if (!atom && !het) {
    if (fieldIs(line, 0, "MODEL") && (line.size() == 5 || line[5] == ' ')) {
      item.kind = PdbItem::model;
      item.modelNumber = static_cast<int32_t>(parseLong(fieldAt(line, 6, 14)));
      return true;
    }
    if (fieldIs(line, 0, "ENDMDL")) {
      item.kind = PdbItem::endmdl;
      return true;
    }
    return false;
  }
  item.kind = PdbItem::atom;
  item.fault = fullLength < 54 ? PdbItem::shortRecord : PdbItem::none;
  return true;
}

// The fields of an atom record that classifyPdbLine found long enough; a coordinate that is not a
// number sets the item's fault.
void convertPdbAtom(std::string_view line, PdbItem& item) {
  const bool het = line[0] == 'H';
  Row& row = item.row;
  row.hetatm = het;
  std::memcpy(item.name, line.data() + 12, 4);
  row.altloc = line[16];
  const std::string_view res = stripped(fieldAt(line, 17, 3));
  std::memcpy(item.resName, res.data(), res.size());
  item.resNameLen = static_cast<uint8_t>(res.size());
  item.chain = line[21];
  row.num = fieldInt(line, 22, 4);
  row.icode = line[26];
  for (int k = 0; k < 3; ++k) {
    float& v = row.xyz[k];
    if (!wholeNumber(fieldAt(line, 30 + 8 * k, 8), v) || !std::isfinite(v)) {
      item.fault = static_cast<PdbItem::Fault>(PdbItem::badX + k);
      return;
    }
  }
  const std::string_view occ = fieldAt(line, 54, 6);
  row.occupancy = stripped(occ).empty() ? 1.0f : columnFloat(line, 54, 6);
  row.b = columnFloat(line, 60, 6);
  row.serial = fieldInt(line, 6, 5);
  if (!elementSymbol(stripped(fieldAt(line, 76, 2)), row.element)) inferElement(item.bind().name, het, row.element);
  row.charge = pdbCharge(fieldAt(line, 78, 2));
}

// Both steps, for the parsing threads (which cannot know whether the record's model is read).
bool parsePdbLine(std::string_view line, std::size_t fullLength, PdbItem& item) {
  if (!classifyPdbLine(line, fullLength, item)) return false;
  if (item.kind == PdbItem::atom && item.fault == PdbItem::none) convertPdbAtom(line, item);
  return true;
}

// The state of the faithful PDB reading from item to item: models, the filters, the builder.
class PdbReading {
 public:
  PdbReading(const ReadOptions& opt, FaithfulBuilder& builder, std::string& reason, std::size_t& records)
      : filter_{opt}, builder_(builder), reason_(reason), records_(records) {}

  // Whether an atom record met now belongs to a model that is read.
  bool wouldRead() const { return filter_.wouldWantModel(model_); }
  // Takes the next item, on line `lineNo` of the file; false with the reason at a fault.
  bool apply(PdbItem& item, long lineNo) {
    if (item.kind == PdbItem::model) {
      if (inModel_) {
        reason_ = lineText(lineNo) + "MODEL record before the ENDMDL of the model begun on line " +
                  std::to_string(modelLine_);
        return false;
      }
      inModel_ = true;
      modelLine_ = lineNo;
      model_ = item.modelNumber;
      return true;
    }
    if (item.kind == PdbItem::endmdl) {
      inModel_ = false;
      return true;
    }
    ++records_;
    if (item.fault == PdbItem::shortRecord) {
      reason_ = lineText(lineNo) + "the atom record ends before its coordinates (columns 31-54)";
      return false;
    }
    if (!filter_.wantModel(model_)) return true;
    if (item.fault != PdbItem::none) {
      const int k = item.fault - PdbItem::badX;
      reason_ = lineText(lineNo) + "coordinate " + std::string(1, static_cast<char>('x' + k)) + " (columns " +
                std::to_string(31 + 8 * k) + "-" + std::to_string(38 + 8 * k) + ") is not a number";
      return false;
    }
    item.row.model = model_;
    const Row& row = item.bind();
    if (filter_.wantAtom(row)) builder_.add(row);
    return true;
  }

 private:
  Filter filter_;
  FaithfulBuilder& builder_;
  std::string& reason_;
  std::size_t& records_;
  bool inModel_ = false;
  int32_t model_ = 1;
  long modelLine_ = 0;
};

// The items of one block of lines, parsed on a worker thread.
struct PdbBlock {
  std::vector<PdbItem> items;
  uint32_t lines = 0;
};

void parsePdbBlock(const TextBlock& block, PdbBlock& out) {
  out.items.clear();
  out.items.reserve(block.size / 64 + 1);  // one item per standard line and some
  out.lines = 0;
  PdbItem item;
  forEachLine(block.text(), [&](std::string_view line) {
    ++out.lines;
    if (!parsePdbLine(line, line.size(), item)) return;
    item.line = out.lines;
    out.items.push_back(item);
  });
}

constexpr std::size_t kPdbMaxLine = 4096;

// The builder's presize run on a thread of its own (on the calling thread when none can be
// started), awaited before the first atom is added and at the latest on destruction.
// The wait looks for a cancelled call; a reading abandoned early stops the sizing thread.
class PresizeAhead {
 public:
  PresizeAhead(FaithfulBuilder& builder, std::size_t atoms) {
    try {
      thread_ = std::thread([this, &builder, atoms] {
        builder.presize(atoms, &stop_);
        done_.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      builder.presize(atoms);
    }
  }
  ~PresizeAhead() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }
  PresizeAhead(const PresizeAhead&) = delete;
  PresizeAhead& operator=(const PresizeAhead&) = delete;
  void wait() {
    if (!thread_.joinable()) return;
    while (!done_.load(std::memory_order_acquire)) {
      checkCancelled();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false}, done_{false};
  std::thread thread_;
};

// A large file on the library's threads: the same items as readPdb's loop, in the same order.
// The table's pages are touched for `expectedAtoms` while the first blocks are parsed, so that
// the in-order pass only writes.
bool readPdbInBlocks(InputFile& in, PdbReading& reading, FaithfulBuilder& builder, std::size_t expectedAtoms,
                     std::string& reason) {
  LineBlockReader blocks(in, parallelReadBlockBytes(), kPdbMaxLine);
  long linesBefore = 0;
  bool fault = false;
  PresizeAhead sizing(builder, expectedAtoms);
  parseBlocksInParallel<PdbBlock>(blocks, parsePdbBlock, [&](PdbBlock& b) {
    sizing.wait();
    for (PdbItem& item : b.items)
      if (!reading.apply(item, linesBefore + static_cast<long>(item.line))) {
        fault = true;
        return false;
      }
    linesBefore += b.lines;
    return true;
  });
  if (fault) return false;
  if (in.failed()) {
    reason = "the file could not be read to its end";
    return false;
  }
  return true;
}

bool readPdb(const char* path, const ReadOptions& opt, FaithfulBuilder& builder, std::size_t expectedAtoms,
             std::string& reason, std::size_t& records) {
  PdbReading reading(opt, builder, reason, records);
  if (parallelReadCandidate(path)) {
    InputFile in(path);
    if (parallelReadWorth(in, path)) return readPdbInBlocks(in, reading, builder, expectedAtoms, reason);
  }
  builder.presize(expectedAtoms);
  LineReader reader(path, kPdbMaxLine);
  if (!reader.ok()) {
    reason = reader.systemError() ? std::strerror(reader.systemError()) : "the file could not be opened";
    return false;
  }
  std::string_view line;
  long lineNo = 0;
  PdbItem item;
  while (reader.next(line)) {
    ++lineNo;
    if (!classifyPdbLine(line, reader.fullLength(), item)) continue;
    // The records of models that are not read are not converted (apply skips them unread).
    if (item.kind == PdbItem::atom && item.fault == PdbItem::none && reading.wouldRead()) convertPdbAtom(line, item);
    if (!reading.apply(item, lineNo)) return false;
  }
  if (reader.failed()) {
    reason = "the file could not be read to its end";
    return false;
  }
  return true;
}

bool readCif(const char* path, const ReadOptions& opt, FaithfulBuilder& builder, std::string& reason,
             std::size_t& records) {
  CifAtomSites rows(path, false, true);
  Filter filter{opt};
  AtomSite s;
  Row row;
  while (rows.next(s)) {
    ++records;
    const int32_t model = s.model.empty() ? 1 : static_cast<int32_t>(parseLong(s.model));
    if (!filter.wantModel(model)) continue;
    const std::string_view values[3] = {s.x, s.y, s.z};
    for (int k = 0; k < 3; ++k) {
      float& v = row.xyz[k];
      if (!wholeNumber(values[k], v) || !std::isfinite(v)) {
        reason = "mmCIF file: " + lineText(s.line) + "_atom_site.Cartn_" + std::string(1, static_cast<char>('x' + k)) +
                 " is not a number ('" + std::string(values[k].substr(0, 40)) + "')";
        return false;
      }
    }
    row.model = model;
    row.hetatm = s.group == "HETATM";
    row.name = s.name;
    row.altloc = s.altloc.empty() ? ' ' : s.altloc[0];
    row.resName = s.residueName;
    row.chain = s.chain;
    row.num = s.residueNumber;
    row.icode = s.icode.empty() ? ' ' : s.icode[0];
    row.occupancy = parseFloat(s.occupancy);
    row.b = parseFloat(s.B);
    row.serial = static_cast<int32_t>(parseLong(s.serial));
    if (!elementSymbol(s.element, row.element)) inferElement(row.name, row.hetatm, row.element);
    row.charge = static_cast<int8_t>(parseLong(s.charge));
    if (filter.wantAtom(row)) builder.add(row);
  }
  if (!rows.ok()) {
    reason = rows.unreadable() ? rows.error() : "mmCIF file: " + rows.error();
    return false;
  }
  if (!rows.hasAtomSite()) {
    reason = "mmCIF file without _atom_site records";
    return false;
  }
  return true;
}

}  // namespace

bool parseAltlocOption(std::string_view text, ReadOptions& options) {
  if (text == "first") {
    options.altloc = ReadOptions::Altloc::first;
  } else if (text == "all") {
    options.altloc = ReadOptions::Altloc::all;
  } else if (text.size() == 1 && text[0] != ' ') {
    options.altloc = ReadOptions::Altloc::letter;
    options.altlocLetter = text[0];
  } else {
    return false;
  }
  return true;
}

void inferElement(std::string_view name, bool hetatm, char out[2]) {
  out[0] = out[1] = '\0';
  const char c0 = name.size() > 0 ? name[0] : ' ';
  const char c1 = name.size() > 1 ? name[1] : ' ';
  const char c2 = name.size() > 2 ? name[2] : ' ';
  if (isBlank(c0) || isDigitChar(c0)) {
    if (isLetter(c1)) out[0] = upper(c1);
    return;
  }
  if (!isLetter(c0)) return;
  if (hetatm && isLetter(c1)) {
    const char pair[2] = {upper(c0), upper(c1)};
    for (const char* e : kHetatmElements)
      if (e[0] == pair[0] && e[1] == pair[1]) {
        out[0] = pair[0];
        out[1] = pair[1];
        return;
      }
  }
  if (!isLetter(c1) || !isBlank(c2)) out[0] = upper(c0);
}

bool readFaithfulTable(const char* path, const ReadOptions& options, AtomTable& table, std::string& reason) {
  table.clear();
  const StructureFileKind kind = detectStructureFile(path);
  if (kind.format == StructureFormat::unreadable) {
    reason = unreadableReason(kind);
    return false;
  }
  if (kind.format == StructureFormat::empty) {
    reason = "empty file";
    return false;
  }
  const std::size_t expectedAtoms = atomsForFileSize(path);
  FaithfulBuilder builder(table, options);
  std::size_t records = 0;
  bool ok;
  if (kind.format == StructureFormat::mmcif) {
    builder.presize(expectedAtoms);
    ok = readCif(path, options, builder, reason, records);
  } else {
    ok = readPdb(path, options, builder, expectedAtoms, reason, records);
  }
  if (!ok) {
    table.clear();
    return false;
  }
  builder.finish();
  if (table.atomCount() == 0) {
    if (records == 0)
      reason = kind.format == StructureFormat::mmcif ? "mmCIF file whose _atom_site records hold no atoms"
                                                     : "not a PDB or mmCIF file (no ATOM or HETATM records)";
    else if (options.models == ReadOptions::Models::number)
      reason = "no atoms of model " + std::to_string(options.modelNumber) + " are kept by the reading options";
    else
      reason = "no atoms are kept by the reading options";
    table.clear();
    return false;
  }
  return true;
}

}  // namespace vornask
