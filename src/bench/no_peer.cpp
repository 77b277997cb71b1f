// Built when no peer library is installed: the table has no peer column.
#include "bench/commands.h"

namespace quorvel::bench {

std::unique_ptr<PeerCommands> make_peer(const CommandSetup&) { return nullptr; }

}  // namespace quorvel::bench
