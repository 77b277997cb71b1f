// The user's pager for a text file at the terminal, as man and git use it.
#pragma once

#include <string>

namespace quorvel {

// Shows `path` in $PAGER, else in less. False when neither could be run,
// so that the caller pages the text itself.
bool show_in_pager(const std::string& path);

}  // namespace quorvel
