#include "shell/out_of_memory.h"

#include <cstdio>
#include <new>
#include <string>

#include "base/memory.h"
#include "state/simulator.h"

namespace quorvel {

void recover_from_bad_alloc(Simulator& sim) {
  // Nothing half made is left to drop. Memory may still be short: the
  // message goes without the figure when even that cannot be had.
  std::string available;
  try {
    available = memory::size_text(memory::available_bytes());
  } catch (const std::bad_alloc&) {
    available.clear();
  }
  Console& con = sim.con;
  con.print("\nNot enough memory to finish this command");
  if (!available.empty()) {
    con.print("; ");
    con.print(available);
    con.print(" are available");
  }
  con.print(".\n");
  con.pause(22);
}

void report_bad_alloc_at_end() {
  std::fprintf(stderr, "Not enough memory to go on; the program ends.\n");
}

}  // namespace quorvel
