/*
 * Registers one window message per product and broadcasts the one picked by the add-in's current
 * product index, so registration has to come before the first broadcast.
 */
#include "communication_messages.h"

#include <vexa/automation/window_messages.h>

#include "addin_state.h"
#include "exports.h"

namespace kestra {

void RegisterCommunicationMessages() {
  AddinState& addin = Addin();
  for (int i = 0; i < 3; ++i)
    addin.communicationMessageIds[i] = vexa::automation::registerWindowMessage(kCommunicationMessageNames[i]);
}

bool BroadcastCommunicationMessage(uint32_t code, int32_t secondParameter) {
  const AddinState& addin = Addin();
  // The index selects one of three registered numbers; with 3 or more there is none to select, so
  // nothing is sent.
  if (addin.productIndex >= 3) return false;
  return vexa::automation::broadcastWindowMessage(addin.communicationMessageIds[addin.productIndex], code,
                                                  secondParameter);
}

}  // namespace kestra

// xVexaButton: tells the current product's front end that a toolbar button was pressed.
int16_t VexaButton(int16_t code) {
  kestra::BroadcastCommunicationMessage(static_cast<uint32_t>(code), 0);
  return 0;
}
