// Vornask: the whole public API in one include.
#pragma once

#include "structure/append_moved.hpp"
#include "structure/atom_site.hpp"
#include "structure/atom_table.hpp"
#include "structure/atomic_file.hpp"
#include "structure/coord_records.hpp"
#include "structure/fields.hpp"
#include "structure/fragments.hpp"
#include "structure/input_file.hpp"
#include "structure/line_reader.hpp"
#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/pose_files.hpp"
#include "structure/record_motion.hpp"

#include "chemistry/naming.hpp"
#include "chemistry/scattering.hpp"
#include "chemistry/vdw.hpp"

#include "geometry/constants.hpp"
#include "geometry/gaussian.hpp"
#include "geometry/point3.hpp"
#include "geometry/random.hpp"
#include "geometry/rotations.hpp"
#include "geometry/vector_algebra.hpp"

#include "arrays/farray.hpp"

#include "transforms/fourier.hpp"

#include "density/agreement.hpp"
#include "density/bspline.hpp"
#include "density/electron_density.hpp"
#include "density/expansion.hpp"
#include "density/grid_limits.hpp"
#include "density/model_density.hpp"
#include "density/mrc_reader.hpp"
#include "density/mrc_writer.hpp"
#include "density/resampling.hpp"

#include "sidechain/rotamer.hpp"
#include "sidechain/templates.hpp"

#include "backbone/bond_angle_energy.hpp"
#include "backbone/gap_closing.hpp"
#include "backbone/hbond_energy.hpp"
#include "backbone/model_chain.hpp"
#include "backbone/moves.hpp"
#include "backbone/secondary_structure.hpp"
