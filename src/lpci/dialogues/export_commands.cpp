// The interpreter's "export onnx FILE", "export c FILE" and "export dot
// FILE": the network in memory, with the transfer function as the menus
// set it, written through the safe replace.
#include <new>

#include "base/safe_replace.h"
#include "export/c_export.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// There is no default case, so a compiler can warn when a new format lacks its name; the return
// after the switch covers values outside the enumeration.
const char* format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::onnx:
      return "ONNX";
    case ExportFormat::c:
      return "C";
    case ExportFormat::dot:
      return "DOT";
  }
  return "";
}

}  // namespace

void export_command(Simulator& sim, CommandLine& line, ExportFormat format) {
  Console& con = sim.con;
  const char* what = format_name(format);
  std::optional<std::string> name = line.words.next_word();
  if (!name) {
    con.printf("No file name for 'export %s' specified\n", export_format_word(format));
    return;
  }
  ExportOutput out;
  try {
    // The export is complete in memory before the disk is touched, so a lack of memory or a
    // network the format can't hold leaves an existing file alone.
    out = export_network(format, sim.net, sim.transfer(), *name, sim.network_name);
  } catch (const std::bad_alloc&) {
    con.print("Not enough memory to export the network\n");
    return;
  }
  if (!out.status) {
    con.printf("Can't export the network as %s: %s\n", what, out.status.message().c_str());
    return;
  }
  // The contents go to the descriptor through a callback, so they need not be joined into one
  // string first as replace_file would want.
  const Status written = replace_file_with(*name, [&](int fd) { return out.contents.write(fd); });
  if (!written) {
    con.printf("Can't export the network: %s; nothing was written\n", replace_failure(*name, written).c_str());
    return;
  }
  switch (format) {
    case ExportFormat::onnx:
      con.printf("Network written to %s as an ONNX model\n", name->c_str());
      break;
    case ExportFormat::c:
      // The message also names the function to call, with its prefix derived from the file name.
      con.printf("Network written to %s as C source: %s_forward\n", name->c_str(), c_identifier_for(*name).c_str());
      break;
    case ExportFormat::dot:
      con.printf("Network written to %s as a DOT diagram\n", name->c_str());
      break;
  }
}

}  // namespace quorvel
