// The table when the build generates no assets: no embedded pictures.
#include "resources/PngTable.h"

namespace resources::detail {

const PngEntry* const PngTable = nullptr;
const size_t PngTableSize = 0;

}  // namespace resources::detail
