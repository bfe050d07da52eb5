// The property-list text writers: the quoted form of strings
// (-stringRepresentation) and the layout of arrays and dictionaries
// (-descriptionWithIndent:, which -description and -stringRepresentation
// call with level 0). A layout is one line when it fits in 79 characters,
// else one element per line, indented by _KRIndentSpace of the next level.
#pragma once
#include "ondrel/collections/KRCollectionMessages.h"

namespace kr {
KR_MESSAGE(id, descriptionInStringsFileFormat);
}  // namespace kr
