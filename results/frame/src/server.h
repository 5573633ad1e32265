// The automation class "VexaResults.Server": the add-in workbooks initialise the program through it, attach
// it to the add-in's engine instance, tell it the spreadsheet and report every run; the model program saves,
// loads, clears and queries results. Every member works on the program-wide state.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <vexa/automation/dispatch.h>

namespace vxkrslts {

struct ResultsProgram;

inline constexpr char kServerProgId[] = "VexaResults.Server";

// Serves the program's automation classes ("VexaResults.Server" and "VexaResults.graphServer") on the bus;
// false when another process serves them already. The stop gives them up again.
bool ServeResultsClasses(ResultsProgram& program);
void StopServingResultsClasses();

// The answer of Ping: the value + 1; an overflow error for the largest value.
int16_t PingAnswer(int16_t value);

class Server : public vexa::automation::Dispatch {
 public:
  explicit Server(ResultsProgram& program) : program_(program) {}

  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

  int16_t init();
  void setInstanceID(int32_t instanceId);
  void simIsStarting(int32_t updateFreq, bool autoStop, double autoStopPerc, bool monitorConvergence,
                     bool realTimeUpdate);
  void simIsEnding();
  void newSimulationResultsAvailable(bool displayResultsWindow);
  void showWindow();
  void save(const std::string& file);
  void load(const std::string& file);
  // A results file of version 3.5; a file of another version is refused with the user's message.
  void load35(const std::string& file);

 private:
  void readRunCounters();
  void findSpreadsheetUnlessShown();

  ResultsProgram& program_;
};

}  // namespace vxkrslts
