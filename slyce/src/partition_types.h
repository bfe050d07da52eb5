// Names shown for partition system ids.
#pragma once

#include <cstdint>

namespace slyce {

// The name for a system id, or nullptr when the table has no row for it.
const char* partition_type_name(uint8_t system_id);

}  // namespace slyce
