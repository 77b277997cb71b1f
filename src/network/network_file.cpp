#include "network/network_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "network/forward.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "console/format.h"
#include "console/scan.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

void refuse_file(Simulator& sim, const char* message) {
  Console& con = sim.con;
  con.print(message);
  con.print("Press 'enter' to continue: ");
  con.wait_for_enter();
  con.wait_for_enter();
  sim.network_name = "empty";
  sim.net = Network();
}

// Reads one node line: layer, number, activation, threshold. A line that
// places the node in another layer than the one being read is refused: the
// network would be saved with edges naming that other layer, and so could
// not be read back.
bool read_node_line(CharSource& in, Node* node, int16_t layer_number) {
  int16_t layer = 0;
  int16_t number = 0;
  float activation = 0.0f;
  float threshold = 0.0f;
  if (scan_int16(in, layer) != Scan::ok || scan_int16(in, number) != Scan::ok ||
      scan_float(in, activation) != Scan::ok || scan_float(in, threshold) != Scan::ok ||
      layer != layer_number) {
    return false;
  }
  node->layer = layer;
  node->number = number;
  node->activation = activation;
  node->threshold = threshold;
  skip_to_newline(in);
  return true;
}

enum class EdgeLine { made, end_of_file, bad };

EdgeLine read_edge_line(Simulator& sim, CharSource& in) {
  int16_t source_layer = 0, source_number = 0, target_number = 0, target_layer = 0;
  float weight = 0.0f;
  Scan first = scan_int16(in, source_layer);
  if (first == Scan::end) return EdgeLine::end_of_file;
  if (first != Scan::ok || scan_int16(in, source_number) != Scan::ok ||
      scan_float(in, weight) != Scan::ok || scan_int16(in, target_number) != Scan::ok ||
      scan_int16(in, target_layer) != Scan::ok) {
    return EdgeLine::bad;
  }
  Node* source = find_node(sim.net, source_layer, source_number);
  Node* target = find_node(sim.net, target_layer, target_number);
  if (!source || !target) return EdgeLine::bad;
  Edge* edge = make_edge(sim.net, source, target);
  edge->weight = weight;
  skip_to_newline(in);
  return EdgeLine::made;
}

}  // namespace

bool read_network_file(Simulator& sim, std::FILE* fp) {
  CharSource in = CharSource::of_file(fp);
  if (scan_int16(in, sim.layer_count) != Scan::ok) {
    refuse_file(sim, "Unexpected number of layers \n");
    return false;
  }
  constexpr const char* kFormatError = "Format error in file\n";
  if (sim.layer_count < 1) {
    refuse_file(sim, kFormatError);
    return false;
  }
  make_layers(sim.net, sim.layer_count);
  if (scan_float(in, sim.eta) != Scan::ok || scan_float(in, sim.alpha) != Scan::ok ||
      scan_int16(in, sim.epochs_run) != Scan::ok || scan_int16(in, sim.symmetric) != Scan::ok ||
      scan_float(in, sim.amplitude) != Scan::ok || scan_float(in, sim.eta_rate) != Scan::ok ||
      scan_float(in, sim.eta_bound) != Scan::ok) {
    refuse_file(sim, kFormatError);
    return false;
  }
  skip_to_newline(in);
  sim.symmetry_label = sim.symmetric ? "ON" : "OFF";
  // The amplitude divides every net input: a file with M = 0 (or one that
  // is no finite number, or that this file format would save as 0) cannot
  // be used.
  if (!usable_amplitude(sim.amplitude)) {
    refuse_file(sim, kFormatError);
    return false;
  }
  sim.layer_sizes.assign(static_cast<std::size_t>(sim.layer_count), 0);
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    int16_t n = 0;
    if (scan_int16(in, n) != Scan::ok || n < 0) {
      refuse_file(sim, kFormatError);
      return false;
    }
    sim.layer_sizes[static_cast<std::size_t>(layer->number - 1)] = n;
    add_nodes(sim.net, layer, n);
    skip_to_newline(in);
    for (Node* node = layer->first_node; node; node = node->next) {
      if (!read_node_line(in, node, layer->number)) {
        refuse_file(sim, kFormatError);
        return false;
      }
    }
  }
  skip_to_newline(in);
  for (;;) {
    EdgeLine line = read_edge_line(sim, in);
    if (line == EdgeLine::end_of_file) break;
    if (line == EdgeLine::bad) {
      refuse_file(sim, kFormatError);
      return false;
    }
  }
  return true;
}

void load_network(Simulator& sim) {
  Console& con = sim.con;
  con.print("\nEnter name of file with the network:  ");
  sim.network_name = con.read_word();
  std::FILE* fp = std::fopen(sim.network_name.c_str(), "r");
  struct stat info {};
  if (fp && (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(fp);
    fp = nullptr;
  }
  if (!fp) {
    con.printf("Unable to open %s, try again.\n", sim.network_name.c_str());
    sim.network_name = "empty";
    sim.epochs_run = 0;
    sim.network_defined = 0;
    con.print_newlines(22);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    con.wait_for_enter();
    return;
  }
  bool ok = false;
  try {
    ok = read_network_file(sim, fp);
  } catch (...) {
    std::fclose(fp);
    throw;
  }
  std::fclose(fp);
  sim.network_defined = ok ? 1 : 0;
}

std::string network_file_text(const Simulator& sim) {
  std::string out;
  appendf(out, "%d ", sim.layer_count);
  appendf(out, "%f %f %d %d %f %f %f\n", static_cast<double>(sim.eta),
          static_cast<double>(sim.alpha), sim.epochs_run, sim.symmetric,
          static_cast<double>(sim.amplitude), static_cast<double>(sim.eta_rate),
          static_cast<double>(sim.eta_bound));
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    appendf(out, "%d\n", count_nodes(layer->first_node));
    for (Node* node = layer->first_node; node; node = node->next) {
      appendf(out, "%d  %d  %10.6f  %10.6f\n", node->layer, node->number,
              static_cast<double>(node->activation), static_cast<double>(node->threshold));
    }
  }
  // A node removed by the editor may still be the target of an edge left
  // in its source's list. Such an edge is not written: on reading it would
  // name a node that is not there, or one added later under that number.
  std::unordered_set<const Node*> in_network;
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) in_network.insert(node);
  }
  for (Layer* layer = sim.net.first_layer; layer && layer->next; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        if (!in_network.count(e->target)) continue;
        appendf(out, "%d  %d  %f  %d  %d\n", layer->number, e->source->number,
                static_cast<double>(e->weight), e->target->number, e->target->layer);
      }
    }
  }
  return out;
}

namespace {

bool write_all(int fd, const std::string& contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens `path` with `flags` and writes all of `contents` to it in place.
bool write_in_place(const std::string& path, int flags, const std::string& contents, bool& open_failed) {
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    open_failed = true;
    return false;
  }
  bool ok = write_all(fd, contents);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

}  // namespace

bool replace_file(const std::string& path_in, const std::string& contents, bool& open_failed) {
  open_failed = false;
  std::string path = path_in;
  // Follow a symbolic link, so the file it points to is the one replaced.
  struct stat link_info {};
  if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) path = resolved;
  }
  struct stat info {};
  bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    open_failed = true;
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe is written in place: there is no earlier file to keep.
    return write_in_place(path, O_WRONLY | O_TRUNC, contents, open_failed);
  }
  std::string folder = ".";
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = folder + "/.quorvel-save-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    // The folder cannot take a new file; try the file itself, so that a
    // writable file in a read-only folder can still be saved.
    return write_in_place(path, O_WRONLY | O_CREAT | O_TRUNC, contents, open_failed);
  }
  mode_t mode = 0666;
  if (exists) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  bool ok = write_all(fd, contents);
  ok = (fsync(fd) == 0 || errno == EINVAL) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void write_network_file(Simulator& sim, const std::string& name) {
  Console& con = sim.con;
  bool open_failed = false;
  if (replace_file(name, network_file_text(sim), open_failed)) {
    sim.unsaved_changes = false;
    return;
  }
  if (open_failed) {
    con.print("Error in openning the file, try again");
  } else {
    con.printf("Error in writing the file %s; it was not saved.", name.c_str());
  }
  con.print_newlines(22);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
}

void save_network(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.network_defined) {
    con.print("a network has to be defined before saving it.\n");
    con.print_newlines(20);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    return;
  }
  con.print("Enter name for file to save network:  ");
  sim.network_name = con.read_word();
  con.wait_for_enter();
  write_network_file(sim, sim.network_name);
}

}  // namespace quorvel
