// The Python Model: an atom table, with the library's Model built from it only when needed.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common.hpp"
#include "structure/atom_table.hpp"
#include "structure/model.hpp"
#include "structure/table_model.hpp"

namespace vornask::python {

// Shared by a Model and every Chain, Residue and Atom taken from it.
struct ModelData {
  AtomTable table;
  std::string source;  // file it was read from, for messages and repr

  // The library's Model of the table (one residue per number and insertion code, hydrogens left
  // out), built on first use and kept until the table changes. Safe to call without the
  // interpreter lock.
  std::shared_ptr<const Model> model();
  // The same with the model-density atoms (elements of the table) and the residue names.
  std::shared_ptr<const TableModel> parts();
  // Call after changing the table.
  void changed();

 private:
  std::mutex mutex_;
  std::shared_ptr<const TableModel> parts_;
};

struct PyModel {
  std::shared_ptr<ModelData> d = std::make_shared<ModelData>();
};

// The library Model of a Python Model argument, built without the interpreter lock.
std::shared_ptr<const Model> libraryModel(const PyModel& m);
// The same with the model-density atoms and residue names (see ModelData::parts).
std::shared_ptr<const TableModel> libraryParts(const PyModel& m);

}  // namespace vornask::python
