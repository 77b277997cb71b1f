/*
 * Opens the name, then checks the stream it got, not the name again.
 */
#include "base/open_file.h"

#include <sys/stat.h>

namespace quorvel {

std::FILE* open_for_reading(const std::string& name) {
  std::FILE* fp = std::fopen(name.c_str(), "r");
  struct stat info {};
  // On Linux "r" opens even a folder; only reading it would fail.
  if (fp && (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(fp);
    fp = nullptr;
  }
  return fp;
}

}  // namespace quorvel
