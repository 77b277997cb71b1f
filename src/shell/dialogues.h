// The dialogues the main menu dispatches to, one per command letter.
#pragma once

#include "edit/edit.h"
#include "lpci/lpci.h"
#include "network/network_dialogues.h"
#include "productions/productions.h"
#include "training/training_dialogues.h"
