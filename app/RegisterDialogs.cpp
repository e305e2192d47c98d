/*
 * Registers the pick-list, channel, shell, marker, trace and print dialog groups in turn, each
 * through its own registration call.
 */
#include "app/RegisterDialogs.h"

#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/PrintFrm.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "dialogs/traces/TraceDialogs.h"

void RegisterDialogs() {
  RegisterPickLists();
  RegisterChannelDialogs();
  RegisterShellDialogs();
  RegisterMarkerDialogs();
  RegisterTraceDialogs();
  RegisterPrintDialogs();
}
