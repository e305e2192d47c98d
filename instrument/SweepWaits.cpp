/*
 * Gives the sweep wait box's failure flag its storage, false at start.
 */
#include "instrument/SweepWaits.h"

bool TSweepWaits::LastBoxFailed = false;
