/*
 * Runs the console dialogues that build, load and save the simulator's network, and moves the
 * learning parameters between the simulator and the file header. Loading parses into a separate
 * network and installs it only on success; a refusal leaves the simulator with its network
 * dropped. Building likewise fills a local network first. Saving turns the network and header into
 * text and hands that to replace_file.
 */
#include "network/network_dialogues.h"

#include <sys/stat.h>

#include "network/construction.h"
#include "network/safe_replace.h"
#include "shell/simulator.h"

namespace quorvel {

// The initializer is positional, so its order must match the fields of NetworkHeader: amplitude
// comes before eta_rate and eta_bound.
NetworkHeader network_header(const Simulator& sim) {
  return NetworkHeader{sim.rates.eta,   sim.rates.alpha,    sim.epochs_run,     sim.symmetric,
                       sim.amplitude, sim.rates.eta_rate, sim.rates.eta_bound};
}

namespace {

// The inverse of network_header: a field added to one must be added to the other, or it is lost on
// saving or loading.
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

bool read_network_file(Simulator& sim, std::FILE* fp) {
  CharSource in = CharSource::of_file_blocks(fp);
  return read_network(sim, in);
}

bool read_network(Simulator& sim, CharSource& in) {
  // The current settings go in as starting values, so a header that breaks off early leaves the
  // remaining ones unchanged.
  NetworkFile file = parse_network(in, network_header(sim));
  // The values read before a refusal stay, as they were read into the state.
  apply_header(sim, file.header);
  if (file.status == NetworkRead::ok) {
    sim.install_network(std::move(file.net), sim.network_name);
    return true;
  }
  Console& con = sim.con;
  con.print(file.status == NetworkRead::no_layer_count ? "Unexpected number of layers \n"
                                                       : "Format error in file\n");
  con.pause_after_reply(0, Console::kPressEnterOneSpace);
  sim.drop_network("empty");
  return false;
}

void load_network(Simulator& sim) {
  Console& con = sim.con;
  con.print("\nEnter name of file with the network:  ");
  sim.network_name = con.read_word();
  std::FILE* fp = std::fopen(sim.network_name.c_str(), "r");
  struct stat info {};
  // On some systems fopen opens a directory for reading, so a directory, or a file that cannot be
  // examined, is treated as one that did not open.
  if (fp && (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(fp);
    fp = nullptr;
  }
  if (!fp) {
    con.printf("Unable to open %s, try again.\n", sim.network_name.c_str());
    sim.drop_network("empty");
    // Only a failed open resets the count here; after a refused file it keeps what apply_header
    // stored.
    sim.epochs_run = 0;
    con.pause_after_reply(22);
    return;
  }
  // The parse can throw, for instance when memory runs out, so the file is closed before the
  // exception passes on.
  try {
    read_network_file(sim, fp);
  } catch (...) {
    std::fclose(fp);
    throw;
  }
  std::fclose(fp);
}

std::string network_file_text(const Simulator& sim) {
  return network_file_text(sim.net, network_header(sim));
}

void write_network_file(Simulator& sim, const std::string& name) {
  Console& con = sim.con;
  bool open_failed = false;
  // The whole text is built before replace_file is called, so running out of memory while building
  // it leaves the existing file untouched.
  if (replace_file(name, network_file_text(sim), open_failed)) return;
  if (open_failed) {
    con.print("Error in openning the file, try again");
  } else {
    con.printf("Error in writing the file %s; it was not saved.", name.c_str());
  }
  con.pause(22);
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
  // The name entered becomes the network's name even if the write then fails.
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

// Returns false only for a bad layer count, before anything is added to net; a bad node count is
// asked again.
bool enter_layers(Simulator& sim, Network& net) {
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
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (;;) {
      con.printf("Number of nodes for layer No. %d:  ", layer->number);
      int16_t count = 0;
      if (!con.read_int16(count)) {
        // Not a number: drop the word so the question is not asked forever
        // on the same unread text.
        con.discard_word();
      }
      // An unread reply leaves count at 0, so it takes the same path as a number that is too
      // small.
      if (count < 1) {
        con.print("\nThere must be at least one node.\n\n");
        continue;
      }
      add_nodes(net, layer, count);
      break;
    }
  }
  return true;
}

void build_or_load_network(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (sim.network_defined()) {
    con.printf("%s is in memory, do you want to save it? ", sim.network_name.c_str());
    if (con.ask_yes_no()) write_network_file(sim, sim.network_name);
  }
  // The old network goes before the load question, so a later failed load or aborted build does
  // not bring it back.
  sim.drop_network(sim.network_name);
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
  const bool built = enter_layers(sim, net);
  // Connecting waits until all layers have their nodes. Without random weights no edges are made
  // here.
  if (built && random) connect_all(net, [&] { return sim.random_weight(); });
  if (built) {
    sim.install_network(std::move(net), "unnamed");
  } else {
    sim.drop_network("EMPTY");
  }
  // A network from the keyboard starts untrained; the load path returned earlier and keeps the
  // count from its file.
  sim.epochs_run = 0;
}

}  // namespace quorvel
