#include "network/dialogues/network_dialogues.h"

#include <new>
#include <vector>

#include "base/format.h"
#include "base/memory.h"
#include "base/open_file.h"
#include "base/safe_replace.h"
#include "network/construction.h"
#include "network/footprint.h"
#include "state/simulator.h"

namespace quorvel {

NetworkHeader network_header(const Simulator& sim) {
  return NetworkHeader{sim.rates.eta,   sim.rates.alpha,    sim.epochs_run,     sim.symmetric,
                       sim.amplitude, sim.rates.eta_rate, sim.rates.eta_bound};
}

namespace {

void apply_header(Simulator& sim, const NetworkHeader& h) {
  sim.rates.eta = h.eta;
  sim.rates.alpha = h.alpha;
  sim.epochs_run = h.epochs_run;
  sim.symmetric = h.symmetric;
  sim.amplitude = h.amplitude;
  sim.rates.eta_rate = h.eta_rate;
  sim.rates.eta_bound = h.eta_bound;
}

}  // namespace

namespace {

// A test set read for other sizes than the new network's goes, said in a
// line; at a terminal the main menu drawn next would hide it at once.
void drop_unfit_test_set(Simulator& sim) {
  if (!sim.drop_unfit_test_set()) return;
  sim.con.print(fit_lines("The test set " + sim.test_file +
                          " does not fit the new network's first and last layers; it was dropped.\n"));
  if (sim.con.interactive()) sim.con.pause_after_reply();
}

}  // namespace

bool read_network_file(Simulator& sim, std::FILE* fp) {
  CharSource in = CharSource::of_file_blocks(fp);
  return read_network(sim, in);
}

void show_memory_refusal(Simulator& sim, const std::string& message) {
  Console& con = sim.con;
  con.print("\n" + message + "\n");
  con.pause_after_reply(22);
}

bool read_network(Simulator& sim, CharSource& in) {
  memory::GrowthCheck growth(in);
  NetworkFile file = parse_network(in, network_header(sim), &growth);
  // The values read before a refusal stay, as they were read into the state.
  apply_header(sim, file.header);
  if (file.status.ok()) {
    sim.install_network(std::move(file.net), sim.network_name);
    drop_unfit_test_set(sim);
    return true;
  }
  Console& con = sim.con;
  if (file.status.kind() == Status::Kind::no_memory) {
    con.print(file.status.message() + "\n");
  } else {
    con.print(file.status.kind() == Status::Kind::no_number ? "Unexpected number of layers \n"
                                                            : "Format error in file\n");
  }
  con.pause_after_reply(0, Console::kPressEnterOneSpace);
  sim.drop_network("empty");
  return false;
}

void load_network(Simulator& sim) {
  Console& con = sim.con;
  con.print("\nEnter name of file with the network:  ");
  sim.network_name = con.read_word();
  std::FILE* fp = open_for_reading(sim.network_name);
  if (!fp) {
    con.printf("Unable to open %s, try again.\n", sim.network_name.c_str());
    sim.drop_network("empty");
    sim.epochs_run = 0;
    con.pause_after_reply(22);
    return;
  }
  try {
    read_network_file(sim, fp);
  } catch (...) {
    // A read cut short (by a failed allocation) leaves no network.
    std::fclose(fp);
    sim.drop_network("EMPTY");
    throw;
  }
  std::fclose(fp);
}

std::string network_file_text(const Simulator& sim) {
  return network_file_text(sim.net, network_header(sim));
}

bool write_network_file(Simulator& sim, const std::string& name) {
  Console& con = sim.con;
  Status saved;
  {
    // Ctrl-C and the like wait until the file is written.
    const HoldEndingSignals hold;
    try {
      // The text is made a piece at a time as it is written.
      saved = replace_file_with(name, [&](int fd) {
        return write_network_text(sim.net, network_header(sim), [fd](std::string_view piece) {
          return write_all(fd, piece.data(), piece.size());
        });
      });
    } catch (const std::bad_alloc&) {
      // The network stays in memory, and an earlier file of that name on disk.
      con.print(fit_lines("Not enough memory to write the file " + name + "; it was not saved."));
      con.pause(22);
      return false;
    }
  }
  if (saved) {
    sim.unsaved_changes = false;
    return true;
  }
  switch (saved.kind()) {
    case Status::Kind::cannot_open:
      con.print("Error in openning the file, try again");
      break;
    case Status::Kind::folder_closed:
      con.print(fit_lines("The folder of " + name + " takes no new file, and writing over the file\n"
                          "in place could destroy it; it was not saved."));
      break;
    default:
      con.print(fit_lines("Error in writing the file " + name + "; it was not saved."));
      break;
  }
  con.pause(22);
  return false;
}

void save_network(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.network_defined()) {
    con.print("a network has to be defined before saving it.\n");
    con.pause(20);
    return;
  }
  con.print("Enter name for file to save network:  ");
  sim.network_name = con.read_word();
  con.wait_for_enter();
  write_network_file(sim, sim.network_name);
}

void ask_random_interval(Simulator& sim) {
  Console& con = sim.con;
  con.print("\nGive lower limit of random interval: ");
  con.read_float(sim.rand_lower);
  con.print("Give upper limit of random interval: ");
  con.read_float(sim.rand_upper);
  con.print("\n");
}

bool enter_layers(Simulator& sim, Network& net, bool connected) {
  Console& con = sim.con;
  con.print("\n\nEnter number of layers:  ");
  int16_t layer_count = 0;
  if (!con.read_int16(layer_count)) {
    // A reply that is not a number builds nothing: drop it and abort.
    con.discard_word();
    layer_count = 0;
  }
  con.print_newlines(1);
  if (layer_count <= 0) {
    con.print("\nThere should be at least one layer, ABORTED.\n");
    con.pause_after_reply(22);
    return false;
  }
  make_layers(net, layer_count);
  // Every count is asked before any node is made, so that the whole need
  // is known, and refused, before the build starts.
  std::vector<int16_t> sizes;
  sizes.reserve(static_cast<std::size_t>(layer_count));
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (;;) {
      con.printf("Number of nodes for layer No. %d:  ", layer->number);
      int16_t count = 0;
      if (!con.read_int16(count)) {
        // Not a number: drop the word so the question is not asked forever
        // on the same unread text.
        con.discard_word();
      }
      if (count < 1) {
        con.print("\nThere must be at least one node.\n\n");
        continue;
      }
      sizes.push_back(count);
      break;
    }
  }
  std::uint64_t need = 0;
  for (int16_t size : sizes) need += static_cast<std::uint64_t>(size) * node_bytes();
  if (connected) need += full_connection_edges(sizes) * edge_bytes();
  if (const Status room = memory::fits(need); !room) {
    net.clear();
    show_memory_refusal(sim, room.message());
    return false;
  }
  std::size_t k = 0;
  for (Layer* layer = net.first_layer; layer; layer = layer->next) add_nodes(net, layer, sizes[k++]);
  return true;
}

void build_or_load_network(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (sim.network_defined()) {
    con.printf("%s is in memory, do you want to save it? ", sim.network_name.c_str());
    // A failed save keeps the network, and the dialogue ends.
    if (con.ask_yes_no() && !write_network_file(sim, sim.network_name)) return;
  }
  // Until a new network is installed whole, none is shown.
  sim.drop_network("EMPTY");
  // A new network (or none): nothing unsaved, no error curve yet.
  sim.unsaved_changes = false;
  sim.error_curve.clear();
  con.clear_screen();
  con.print("Do you want to load network from file? ");
  if (con.ask_yes_no()) {
    load_network(sim);
    return;
  }
  con.print("\nDo you want random weights? ");
  const bool random = con.ask_yes_no();
  if (random) ask_random_interval(sim);
  Network net;
  const bool built = enter_layers(sim, net, random);
  if (built && random) connect_all(net, [&] { return sim.random_weight(); });
  if (built) {
    sim.install_network(std::move(net), "unnamed");
    drop_unfit_test_set(sim);
  } else {
    sim.drop_network("EMPTY");
  }
  sim.epochs_run = 0;
}

}  // namespace quorvel
