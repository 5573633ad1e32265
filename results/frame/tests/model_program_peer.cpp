// A program that plays the model program for the tests of the fit request: started with the automation
// flag it serves "VexaModel.ResultsServer", whose FitSimResult writes one line per call into
// $VEXA_WINDIR/fit_requests.log ("kind sim cell first last filter tab -> code") and answers as the model
// program does: too many iterations are refused with their code, anything else is taken (0). It ends once
// no client has held an object of it for two seconds.
#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <vexa/automation/member_table.h>
#include <vexa/automation/server.h>

#include "fit_request.h"

namespace {

using vexa::automation::Arguments;
using vexa::automation::Variant;

class ModelResultsServer : public vexa::automation::Dispatch {
 public:
  Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                 std::span<vexa::automation::Argument> args) override {
    static const auto table = vexa::automation::MemberTable<ModelResultsServer>().method(
        "FitSimResult", [](ModelResultsServer&, Arguments& a) {
          a.expectCount(7);
          const int32_t first = a.int32(3), last = a.int32(4);
          const int16_t code = last - first + 1 > vxkrslts::kFitIterationLimit ? vxkrslts::kFitTooManyIterations : 0;
          const char* windir = std::getenv("VEXA_WINDIR");
          std::ofstream(std::filesystem::path(windir ? windir : ".") / "fit_requests.log", std::ios::app)
              << a.int16(0) << ' ' << a.int32(1) << ' ' << a.int32(2) << ' ' << first << ' ' << last << ' '
              << a.int16(5) << ' ' << a.text(6) << " -> " << code << '\n';
          return Variant(code);
        });
    return table.invoke(*this, member, kind, args);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (!vexa::automation::startedForAutomation(argc, argv)) return 2;
  if (!vexa::automation::serveClass(vxkrslts::kModelResultsProgId,
                                    [] { return std::make_shared<ModelResultsServer>(); }))
    return 1;
  int idleTicks = 0;
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, [&] {
    idleTicks = vexa::automation::exportedObjectCount() == 0 ? idleTicks + 1 : 0;
    if (idleTicks >= 20) QCoreApplication::exit(0);
  });
  idle.start(100);
  const int result = QCoreApplication::exec();
  vexa::automation::stopServingClass(vxkrslts::kModelResultsProgId);
  return result;
}
