// The three exports behind one call: the format's word, the network and
// its transfer function in, the file's contents (or why not) out.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/safe_replace.h"
#include "network/forward.h"

namespace quorvel {

class Network;

enum class ExportFormat { onnx, c, dot };

// "onnx", "c" or "dot"; nothing for any other word.
std::optional<ExportFormat> export_format(const std::string& word);
// The word of a format: "onnx", "c" or "dot".
const char* export_format_word(ExportFormat format);

// A file's text: `main`, with each of `inserts` standing at its offset in
// `main` (offsets in order). The large arrays of a C export are made in
// pieces apart and written where they stand, never copied together.
struct PiecedText {
  std::string main;
  std::vector<std::pair<std::size_t, std::string>> inserts;

  bool empty() const { return main.empty() && inserts.empty(); }
  std::string joined() const;
  // Writes the whole text to `fd`; false on an error (errno set).
  bool write(int fd) const;
};

struct ExportOutput {
  PiecedText contents;  // the file, when `status` is ok
  Status status;        // a format failure: why the network cannot be exported so
};

// The export of `net` (at least one layer) in `format`. `output_path`
// names the C function; `network_name` names the graph and the diagram.
ExportOutput export_network(ExportFormat format, const Network& net, const Transfer& tf,
                            const std::string& output_path, const std::string& network_name);

// Why writing the export to `path` failed, for a message: "cannot create
// PATH: No such file or directory", and the like.
std::string replace_failure(const std::string& path, const Status& failed);

}  // namespace quorvel
