// A core file that reaches up into the state.
#include "network/records.h"
#include "shell/simulator.h"
