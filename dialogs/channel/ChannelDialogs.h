#pragma once
// The dialogs of a channel's sweep and look: Stimulus, the segment table editor, Scale, Average
// and Display, joined to the main window's factory under their class names, and what they share
// to reach the engine and to write values.
#include <string>

class TMainFrm;

// Registers "TStimulusFrm", "TSegmentListFrm", "TMeasViewFrm", "TAveragingFrm" and "TDisplayFrm".
void RegisterChannelDialogs();

// The main window while it is up: null before it exists and after its shut-down, so that
// handlers, closures and repeat ticks do nothing then.
TMainFrm* LiveMainFrm();

// A value in the base unit of a unit kind (Hz, s, m, ft), written with its most readable unit
// from the main window's tables (English tables without a main window). A value held in a
// multiple of the base unit gives that multiple as scale (1e6 for MHz) instead of being
// multiplied out, which could leave the range of a double.
std::string FormatKindValue(double value, int unitKind, double scale = 1.0);
// Translate("ON") or Translate("OFF").
std::string OnOffWord(bool on);
