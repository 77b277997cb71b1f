/*
 * Takes a network to the contents of an export file, or to the reason there is none.
 * export_network builds one plan, which the chosen format's writer reads, and returns contents
 * together with a status; the caller must check the status before using the contents. PiecedText
 * then either streams the result to a descriptor or joins it in memory, and replace_failure words
 * a failed write for the user.
 */
#include "export/export.h"

#include <cassert>
#include <cstring>

#include "export/c_export.h"
#include "export/dot_export.h"
#include "export/export_plan.h"
#include "export/onnx_export.h"

namespace quorvel {

std::optional<ExportFormat> export_format(const std::string& word) {
  if (word == "onnx") return ExportFormat::onnx;
  if (word == "c") return ExportFormat::c;
  if (word == "dot") return ExportFormat::dot;
  return std::nullopt;
}

const char* export_format_word(ExportFormat format) {
  switch (format) {
    case ExportFormat::onnx:
      return "onnx";
    case ExportFormat::c:
      return "c";
    case ExportFormat::dot:
      return "dot";
  }
  return "";
}

// Offsets count in main, not in the output, so `at` advances only over main: "abcd" with "X" at 2
// gives "abXcd". Pieces with equal offsets follow each other in list order.
std::string PiecedText::joined() const {
  std::string out;
  std::size_t at = 0;
  for (const auto& [offset, piece] : inserts) {
    out.append(main, at, offset - at);
    out += piece;
    at = offset;
  }
  out.append(main, at, std::string::npos);
  return out;
}

bool PiecedText::write(int fd) const {
  std::size_t at = 0;
  for (const auto& [offset, piece] : inserts) {
    assert(offset >= at && offset <= main.size());
    // Stops at the first failed write, so the descriptor may already hold part of the text when
    // this returns false.
    if (!write_all(fd, main.data() + at, offset - at) || !write_all(fd, piece.data(), piece.size())) return false;
    at = offset;
  }
  return write_all(fd, main.data() + at, main.size() - at);
}

std::string replace_failure(const std::string& path, const Status& failed) {
  const std::string reason = failed.error() ? std::string(": ") + std::strerror(failed.error()) : "";
  switch (failed.kind()) {
    case Status::Kind::cannot_open:
      return "cannot create " + path + reason;
    case Status::Kind::folder_closed:
      return "the folder of " + path + " takes no new file, and writing over the file in place could destroy it";
    default:
      break;
  }
  return "cannot write " + path + reason;
}

ExportOutput export_network(ExportFormat format, const Network& net, const Transfer& tf,
                            const std::string& output_path, const std::string& network_name) {
  const ExportPlan plan = plan_export(net, tf);
  ExportOutput out;
  switch (format) {
    case ExportFormat::onnx: {
      OnnxResult model = onnx_model(plan, network_name);
      out.contents.main = std::move(model.bytes);
      out.status = std::move(model.status);
      break;
    }
    case ExportFormat::c:
      // Inputs and outputs it must have; edges that read the last input's
      // activations it keeps as state.
      if (plan.inputs() == 0 || plan.outputs() == 0) {
        // as_a_function tests for missing inputs and outputs before state edges, so here it
        // returns the failure that names the empty layer.
        out.status = as_a_function(plan);
      } else {
        out.contents = c_source_text(plan, c_identifier_for(output_path), network_name);
      }
      break;
    case ExportFormat::dot:
      out.contents.main = dot_diagram(plan, network_name);
      break;
  }
  return out;
}

}  // namespace quorvel
