// A core file that stays in its layer.
#include <vector>
#include "network/records.h"
