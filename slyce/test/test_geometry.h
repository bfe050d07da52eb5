// A disk geometry for unit tests: BIOS, device and usable sizes all equal.
#pragma once
#include "slyce/src/partition_model.h"

namespace slyce::testing {

inline DiskGeometry make_geometry(int64_t cylinders, int64_t heads, int64_t sectors) {
  DiskGeometry g;
  g.cylinders = cylinders;
  g.heads = heads;
  g.sectors_per_track = sectors;
  g.sectors_per_cylinder = heads * sectors;
  g.bios_sectors = g.device_sectors = g.usable_sectors = cylinders * g.sectors_per_cylinder;
  return g;
}

}  // namespace slyce::testing
