// Replacing a file safely: the new contents go to a temporary file in the
// same folder, which is synced and then renamed over the old one, so that a
// write that fails part-way leaves the earlier file as it was.
#pragma once

#include <string>

namespace quorvel {

// Replaces `path` with `contents`. Returns false on any failure, leaving an
// earlier file of that name as it was; `open_failed` tells whether the file
// could not even be created.
bool replace_file(const std::string& path, const std::string& contents, bool& open_failed);

}  // namespace quorvel
