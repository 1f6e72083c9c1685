// Vornask: the whole public API in one include.
#pragma once

#include "structure/model.hpp"
#include "structure/fields.hpp"
#include "structure/line_reader.hpp"
#include "structure/pdb_reader.hpp"
