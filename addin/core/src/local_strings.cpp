/*
 * Looks up the add-in's message texts by number in the user's language and hands them out through
 * one shared buffer. A lookup takes the language index, from the calling thread's held value if
 * there is one and otherwise from the KESTRA.INI profile, and combines it with the message number
 * to form the table key. A text with no translation falls back to the entry under the bare number.
 * Each load overwrites the buffer, so a caller must use or copy a text before the next load,
 * whichever thread makes it.
 */
#include "local_strings.h"

#include <strings.h>
#include <cstring>
#include <string>
#include <unordered_map>

#include <vexa/win/ini.h>

namespace kestra {
namespace {

// Message id + 1000 x language index.
const std::unordered_map<int, const char*>& StringTable() {
  // Built once, at the first lookup. The values point to string literals, so they stay valid for
  // the life of the program. Texts are stored with their % markers unfilled, so a translation has
  // to keep the same markers in the same order as the entry under the bare number: 14 and 2014
  // both take two %s.
  static const std::unordered_map<int, const char*> table = {
      {1, "Error"},
      {2, "Warning"},
      {3, "Cancel"},
      {10, "ERR in output cell.  Keep reporting ERRs?"},
      {11, "Halt simulation?"},
      {12, "Halt What-If?"},
      {13, "Cannot get cell contents for %s.\nProbably cell contents are too long."},
      {22, "Found %ld functions"},
      {23, "Found %ld Vexa functions, press Esc to use the current function list"},
      {24, "Found %ld Vexa functions"},
      {25, "%s: %u of %u precedents processed.  Press DEL to abort."},
      {26, "%s: %u of %u precedents saved."},
      {27, "%s: %u of %u precedents processed, adding %ld VexaAutoVarys."},
      {45, "The correlation matrix %s "},
      {46, "is not square."},
      {47, "specifies an invalid column (%ld)."},
      {48, "has a non-numeric value at %s."},
      {49, "has an invalid diagonal value at %s."},
      {50, "has an invalid value at %s."},
      {51, "is not symmetric at %s."},
      {14, "The function %s could not be found in %s"},
      {1014, "La fonction %s est introuvable dans %s"},
      {2014, "Funktion %s in %s nicht zu finden"},
      {3014, "No se pudo encontrar la función %s en %s"},
      {15, "Could not load %s"},
      {1015, "Impossible de charger %s"},
      {2015, "%s konnte nicht geladen werden"},
      {3015, "No se pudo cargar %s"},
      {16, "Not enough memory to run simulation"},
      {17, "%s is an invalid range name"},
      {18, "Finding functions..."},
      {19, "What-Ifs..."},
      {20, "Simulating..."},
      {21, "Multi-Way..."},
      {28, "Value"},
      {29, "Probability"},
      {30, "Recalculating tree %d..."},
      {31, "Exponential"},
      {32, "Logarithmic"},
      {33, "BRANCHVAL"},
      {34, "BRANCHPROB"},
      {35, "BRANCHNUM"},
      {36, "TOTALBRANCHES"},
      {37, "# Nodes:"},
      {38, "Node #:"},
      {43, "Recalculating Influence Diagram %d..."},
      {44, "Value when skipped"},
      {39, "# Runs:"},
      {40, "Run #:"},
      {41, "# Sims:"},
      {42, "Sim #:"},
      {60, "The formula in %s cannot be read:\n%s"},
      {100, "Expected value, Low range, High range, Range type, # steps, Distribution"},
      {101, "Expected value, Table"},
      {102, "Cell ref 1, Distribution 1 #, Correlation coeff, Cell ref 2, Distribution 2 #"},
      {103, "Cell/range ref, Delete outputs"},
      {104, "\"Name\", Cell ref, Distribution #"},
      {105,
       "# simulations, # iterations, Sampling type, Collect samples, Auto stop, Monitor converg., "
       "Converg. threshold, Seed, Update display, Execute macro, \"Macro name\", Allow multi-tasking, "
       "Pause on ERR"},
      {106, "Cell ref, Distribution #, Result type, Simulation #"},
      {107,
       "\"Window name\", Type, # classes, x Minimum, x Maximum, x Scale, y Minimum, y Maximum, Title, "
       "x Legend, y Legend, Pattern, Bar color, Bkg color, Surr color, Text color, Text bkg color"},
      {108,
       "\"Window name\", Inner type, Inner top, Inner bottom, Outer type, Outer top, Outer bottom, "
       "x minimum, x maximum, y minimum, y maximum, y Scale, Title, x Legend, y Legen, Pattern, Bar color, "
       "Bkg color, Surr color, Text color, Text bkg color"},
      {109, "Output cell ref, Scenario, Simulation #"},
      {110, "Cell ref, Distribution #, Filter minimum, Filter maximum, Filter type, Simulation #"},
      {111, "\"Window name\""},
      {112, "\"File name\""},
      {113, "\"File name\""},
      {114, "Output cell ref, Distribution #, Target, Simulation #"},
      {115,
       "Statistics, Data, Sensitivity, Scenario, Output graphs, Input graphs, Tornado graphs, "
       "Input/Output list, Distribution graphs, Auto end run"},
      {116, "# steps, # multi-way steps, Multi group size, Distribution, # runs, Update display, Pause on ERR"},
      {117,
       "\"Window name\", x Minimum, x Maximum, x Scale, y Minimum, y Maximum, Title, x Legend, y Legend, "
       "Pattern, Bar color, Bkg color, Surr color, Text color, Text bkg color"},
      {118,
       "Summary, Detail by input, Detail ranking, Multi-way, Spider graphs, Tornado graphs, "
       "Sensitivity graphs, Input/Output list, Auto end run"},
      {119, "Cell ref, Distribution #, Result type, Run #"},
      {120, "a1, a2, min, max"},
      {121, "minimum, most likely, mean, maximum"},
      {122, "minimum, maximum, {x}, {p}"},
      {123, "Indep string, Coefficient"},
      {124, "minimum, maximum, {x}, {p}"},
      {125, "minimum, maximum, {p}"},
      {126, "Indep string"},
      {127, "mean, std. dev."},
      {128, "minimum, most likely, maximum"},
      {129, "{Values by sim}"},
      {130, "beta, minimum, maximum"},
      {131, "mean, std. dev., minimum, maximum"},
      {132, "minimum, most likely, maximum"},
      {133, "left x, middle x, right x, bottom %, top %"},
      {134, "minimum, maximum"},
      {135, "{matrix}, column, matrix instance"},
  };
  return table;
}

// One buffer for the whole process, not one per thread, and no lock guards it here.
char buffer[4098];
// The language index held for this thread, or -1 when none is held and the profile decides.
thread_local int heldLanguage = -1;

int ReadLanguageIndex() {
  std::string language = vexa::win::getProfileString("INTL", "Language", "english", "KESTRA.INI");
  // The longest known name has seven letters, so a value cut to 32 characters still matches none
  // of them.
  if (language.size() > 32) language.resize(32);
  // The order is part of the table's key scheme: german is at index 2, so its texts lie at 2000
  // and up. A new language goes at the end, and the loop's bound of 4 must grow with it.
  static constexpr const char* kLanguages[] = {"english", "french", "german", "spanish"};
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(language.c_str(), kLanguages[i]) == 0) return i;
  // An unknown language name counts as english.
  return 0;
}

}  // namespace

// Without a hold, the profile is asked again at every call.
int GetLanguageIndex() { return heldLanguage >= 0 ? heldLanguage : ReadLanguageIndex(); }

// The previous value is saved before the new one is set. Inside another hold, GetLanguageIndex
// returns the value already held, so a nested hold keeps the outer language even if the profile
// has changed since.
LanguageHeld::LanguageHeld() : outer_(heldLanguage) { heldLanguage = GetLanguageIndex(); }
// Puts back the outer hold's index, or -1 after the outermost. Holds must therefore end in reverse
// order, on the thread that began them.
LanguageHeld::~LanguageHeld() { heldLanguage = outer_; }

int LoadLocalString(uint16_t id) {
  const auto& table = StringTable();
  // With german (index 2), id 14 gives key 2014, which has its own text; id 16 gives 2016, which
  // is not in the table, so the next line finds 16 instead.
  auto found = table.find(id + 1000 * GetLanguageIndex());
  if (found == table.end()) found = table.find(id);
  if (found == table.end()) {
    // Empties the buffer so that an unknown id does not leave the previous message to be read as
    // its text.
    buffer[0] = '\0';
    return 0;
  }
  std::strncpy(buffer, found->second, sizeof buffer - 1);
  // strncpy writes no terminator when the text fills the count it is given, so the last byte is
  // set here.
  buffer[sizeof buffer - 1] = '\0';
  return static_cast<int>(std::strlen(buffer));
}

const char* LocalStringBuffer() { return buffer; }

const char* LocalString(uint16_t id) {
  // The returned length is dropped: an unknown id shows up as an empty string, never as a null
  // pointer.
  LoadLocalString(id);
  return buffer;
}

}  // namespace kestra
