// The interpreter's words, for Tab completion at the LPCI> prompt.
#pragma once

#include "console/line_editor.h"

namespace quorvel {

CompletionWords completion_words();

}  // namespace quorvel
