// A core file that reaches up into the state.
#include "network/records.h"
#include "state/simulator.h"
