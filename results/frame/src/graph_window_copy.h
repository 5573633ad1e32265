// The copy of a graph window that goes with moving a graph window to another sheet tab: a second window that
// shows the same graph (variable, simulation, type, overlays, scales, titles, options, curve points, chart
// data, size, place and caption), made current; the source window is hidden for the caller to move.
#pragma once

#include <cstdint>

#include <vxkrslts/graphs/graph_record.h>

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;

// Copies the definition of a graph into `to`, a record that its window's creation has just set up. Left as
// `to` has them: the sheet tab, the window's bookkeeping, the summary X tick texts and step, the date axis,
// the automatic Y range, the kind of sensitivity measure, four layout options and what drawing stores.
// Overlay entries keep their variable everywhere and their display settings up to the overlay count; the
// curve points go with distribution graphs only.
void CopyGraphDefinition(const graphs::ResultGraphRecord& from, graphs::ResultGraphRecord& to);

// Copies a graph window (the main window's active one when `source` is null) into a new graph index, which it
// returns; the new window is shown and current, the source hidden. -1 when the window is no graph window.
int32_t CopyGraphDataAndDisplayNewGraph(ResultsProgram& program, ResultWindow* source = nullptr);

}  // namespace vxkrslts
