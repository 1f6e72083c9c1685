// Structure files read whole and checked: the faithful reading into a Model and its parts, with
// coordinates that are finite numbers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "faithful_reading.hpp"
#include "model.hpp"
#include "table_model.hpp"

namespace vornask {

// Reads a structure file (PDB or mmCIF, plain or gzip-compressed) as the file records it
// (readFaithfulTable with `options`) into `parts`: the Model, the model-density atoms with their
// elements, the residue names. False with the reason (naming the line at fault where there is
// one) when nothing could be read.
bool readStructureParts(const std::string& path, const ReadOptions& options, TableModel& parts, std::string& reason);
// The Model of readStructureParts (`model` is replaced); also false when an atom's coordinates
// are not finite numbers.
bool readStructureFile(const std::string& path, const ReadOptions& options, Model& model, std::string& reason);
// The model `options` choose, or with `allModels` every model of the file (PDB MODEL blocks,
// mmCIF model numbers) in file order, into `models` (replaced).
bool readStructureModels(const std::string& path, const ReadOptions& options, bool allModels,
                         std::vector<Model>& models, std::string& reason);

// What a reading of several files hands on: the index of the path, whether it was read, its
// models (readStructureModels'; the callee may take them) and the reason when it was not read.
// Returning false stops the reading.
using StructureFileUse = std::function<bool(std::size_t index, bool ok, std::vector<Model>& models,
                                            const std::string& reason)>;

// What a reading of several files does with a file's models on the thread that read it, before
// `use` gets them (several files at once on different threads).
using StructureFilePrepare = std::function<void(std::size_t index, std::vector<Model>& models)>;

// Reads `paths` with readStructureModels on up to `threads` threads, each file whole on one, a
// few files ahead of the caller, and calls `use` on the calling thread for each file in path
// order; the library messages of each reading are emitted just before its call, so they come
// out in path order as when the files are read one after another. `prepare`, when given, is
// called on the reading thread after each file read (its messages join the file's).
void readStructureFilesInOrder(const std::vector<std::string>& paths, const ReadOptions& options, bool allModels,
                               int threads, const StructureFileUse& use, const StructureFilePrepare& prepare = {});

}  // namespace vornask
