/*
 * Turns a saved network file into one of the export formats straight from the command line. The
 * arguments are checked before any file is opened; the network is then parsed, its status
 * examined, and the export produced. The output file is replaced only after all of that has
 * succeeded, and a failed stage returns its own exit status at once with a message on `err`.
 */
#include "shell/command_line_export.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "base/memory.h"
#include "base/open_file.h"
#include "base/safe_replace.h"
#include "base/scan.h"
#include "export/export.h"
#include "network/network_file.h"
#include "shell/options.h"

namespace quorvel {

namespace {

struct ExportRequest {
  std::string format;
  std::string network;
  std::string output;
};

// The growth check is built on the source, so the source is declared first and outlives it.
// Closing `fp` stays with the caller.
NetworkFile read_network(std::FILE* fp) {
  CharSource in = CharSource::of_file_blocks(fp);
  memory::GrowthCheck growth(in);
  return parse_network(in, NetworkHeader{}, &growth);
}

}  // namespace

// Looks at the first argument alone, so --export in a later place does not count.
bool is_export_command(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--export") == 0; }

int run_export_command(int argc, char** argv, std::FILE* err) {
  // Five counts the program name and --export as well as the three values.
  if (argc != 5) {
    std::fprintf(err, "quorvel: --export takes FORMAT NETWORK-FILE OUTPUT-FILE and nothing else\n");
    print_usage(err);
    return 2;
  }
  const std::optional<ExportFormat> format = export_format(argv[2]);
  if (!format) {
    std::fprintf(err, "quorvel: unknown export format %s (onnx, c or dot)\n", argv[2]);
    print_usage(err);
    return 2;
  }
  // Owns copies of the arguments; `network` below points into it, so it must stay alive and
  // unchanged until the last message.
  const ExportRequest request{argv[2], argv[3], argv[4]};
  const char* network = request.network.c_str();
  try {
    std::FILE* fp = open_for_reading(request.network);
    if (!fp) {
      std::fprintf(err, "quorvel: cannot open the network file %s\n", network);
      return 1;
    }
    NetworkFile file;
    try {
      // The parse may throw, for instance when memory runs out; the handler closes the file and
      // passes the exception on to the outer one.
      file = read_network(fp);
    } catch (...) {
      std::fclose(fp);
      throw;
    }
    std::fclose(fp);
    switch (file.status.kind()) {
      case Status::Kind::ok:
        break;
      case Status::Kind::no_number:
        std::fprintf(err, "quorvel: %s is not a network file: it does not begin with the number of layers\n", network);
        return 1;
      case Status::Kind::no_memory:
        std::fprintf(err, "quorvel: %s: %s\n", network, file.status.message().c_str());
        return 1;
      default:
        std::fprintf(err, "quorvel: %s: format error in the network file\n", network);
        return 1;
    }
    // The file holds M and the symmetry; T is not stored, and starts at 1.
    const Transfer tf{file.header.amplitude, 1.0f, file.header.symmetric};
    const ExportOutput out =
        export_network(*format, file.net, tf, request.output, request.network);
    if (!out.status) {
      std::fprintf(err, "quorvel: cannot export %s as %s: %s\n", network, request.format.c_str(),
                   out.status.message().c_str());
      return 1;
    }
    // The callback hands back whether the contents went out, and a failure there comes back in
    // `written`.
    const Status written = replace_file_with(request.output, [&](int fd) { return out.contents.write(fd); });
    if (!written) {
      std::fprintf(err, "quorvel: %s; nothing was written\n", replace_failure(request.output, written).c_str());
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "quorvel: not enough memory to export %s\n", network);
    return 1;
  }
  return 0;
}

}  // namespace quorvel
