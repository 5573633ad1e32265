#include "fit_commands.h"

#include <memory>
#include <string>

#include "model_commands.h"
#include "suite_programs.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/win/ini.h"
#include "vexa/win/library.h"
#include "vexa/win/message_box.h"

namespace vexa::addins {
namespace {

using FindAndUpdateEntry = int16_t();

// The range question's answer is a reference (InputBox Type 8); the data are sampled values, unfiltered.
constexpr int16_t kReferenceAnswer = 8;
constexpr int16_t kSampledValues = 0;
constexpr int32_t kNoFiltering = 0;
constexpr double kNotSet = 1.01e300;

// The running model program's fit server; null when no model program runs. Never starts one: a link is
// only told to the program that made it.
std::shared_ptr<automation::Dispatch> RunningFitServer() {
  const std::shared_ptr<automation::Dispatch> server = RunningModelServer();
  if (!server) return nullptr;
  try {
    return automation::get(*server, "Fit").toObject();
  } catch (const automation::AutomationError&) {
    return nullptr;  // its program has ended
  }
}

// A new fit of the cells the user chooses in answer to the range question, which offers the cells selected.
// Anything but a range (Cancel, no workbook to choose in) ends without a fit, and the model program is told so
// that a window waiting for the fit stops waiting.
void FitChosenRange(automation::Dispatch& fit) {
  try {
    automation::Variant range;
    try {
      const auto excel = automation::getObject("Excel.Application");
      const automation::Variant missing = automation::Variant::missing();
      range = automation::call(*excel, "InputBox",
                               {"Select the cells of the data to fit:", "New Fit", automation::get(*excel, "Selection"),
                                missing, missing, missing, missing, kReferenceAnswer});
    } catch (const automation::AutomationError&) {
      // No sheet to choose cells on.
    }
    if (range.type() != automation::VariantType::Object) {
      automation::call(fit, "DlgClosed");
      return;
    }
    automation::call(fit, "FitFromExcel",
                     {automation::get(fit, "DefaultNewFitTabName"), range, kSampledValues, false, false, true,
                      kNoFiltering, kNotSet, kNotSet, 1.0, false});
  } catch (const automation::AutomationError&) {
    // The model program has ended: nobody waits for the fit.
  }
}

double Number(std::span<host::Value> args, std::size_t i) {
  return i < args.size() && args[i].isNumber() ? args[i].number() : 0.0;
}

}  // namespace

void defineFitCommands(xll::Application& application, host::Workbook& book, host::Sheet& pub) {
  application.defineMacro(book, "Pub!FitLink2", [&pub](xll::Application&, std::span<host::Value> args) {
    for (uint16_t column = 0; column < 4; ++column)
      pub.setValue(0, column, column < args.size() ? args[column] : host::Value());
    if (auto fit = RunningFitServer()) {
      try {
        automation::call(*fit, "Recalc",
                         {static_cast<int32_t>(Number(args, 0)), static_cast<int32_t>(Number(args, 1)),
                          static_cast<int32_t>(Number(args, 2)), Number(args, 3)});
      } catch (const automation::AutomationError&) {
        // The program ended during the recalculation: nobody waits for this link.
      }
    }
    return host::Value(0.0);
  });
  // Answers 0 once the model program has handed the function back (unchanged when it could not update it);
  // anything else makes the add-in stop the update with its message.
  application.defineMacro(book, "Pub!UpdateVexaFit", [](xll::Application&, std::span<host::Value>) {
    auto fit = RunningFitServer();
    if (!fit) return host::Value(false);
    try {
      automation::call(*fit, "UpdateVexaFit");
      return host::Value(0.0);
    } catch (const automation::AutomationError&) {
      return host::Value(false);
    }
  });
  // A distribution window's request for a new fit. Returns at once: the question runs from the host's event
  // loop, and the model program is waiting for its answer.
  application.defineMacro(book, "Pub!VexaModelEvent_NewFit_Async", [](xll::Application&, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    automation::post([] {
      if (auto fit = RunningFitServer()) FitChosenRange(*fit);
    });
    return host::Value(true);
  });
  // The add-in's New Fit: the same question, with the model program started when it does not run.
  application.defineMacro(book, "Pub!VexaCommand_NewFit", [](xll::Application& app, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    whenProgramsStarted([&app] {
      std::shared_ptr<automation::Dispatch> fit;
      try {
        fit = automation::get(ModelServer(app), "Fit").toObject();
      } catch (const std::exception& problem) {
        win::messageBox(problem.what(), "VEXA", win::MB_OK | win::MB_ICONWARNING);
        return;
      }
      FitChosenRange(*fit);
    });
    return host::Value(true);
  });
  // Returns at once: the update runs from the host's event loop, as the model program calls back into this
  // host for every fit function, and ends by giving the model program its focus back.
  application.defineMacro(book, "Pub!FindAndUpdateVexaFitFunctions_Async", [](xll::Application&, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    automation::post([] {
      try {
        const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
        const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
        (void)addin.bind<FindAndUpdateEntry>("VexaFindAndUpdateVexaFits")();
        if (auto fit = RunningFitServer()) automation::call(*fit, "UpdateVexaFitCompleted");
      } catch (const std::exception&) {
        // No add-in to update with, or no model program to tell.
      }
    });
    return host::Value(true);
  });
}

}  // namespace vexa::addins
