// The dialogues the main menu dispatches to, one per command letter.
#pragma once

#include "edit/dialogues/edit.h"
#include "lpci/dialogues/lpci.h"
#include "network/dialogues/network_dialogues.h"
#include "productions/dialogues/productions.h"
#include "training/dialogues/training_dialogues.h"
