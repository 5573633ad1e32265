// The automation class "VEXAModel.Server": the add-in workbook creates it, initialises the program through
// it, attaches it to the add-in's engine instance and the spreadsheet, and drives the model window with it.
// Every member works on the program-wide state.
#pragma once

#include <span>
#include <string_view>

#include <vexa/automation/dispatch.h>

namespace vxkmodel {

struct ModelProgram;

inline constexpr char kServerProgId[] = "VEXAModel.Server";

// Serves the class on the bus; false when another process serves it already.
bool ServeModelClasses(ModelProgram& program);
void StopServingModelClasses();

class Server : public vexa::automation::Dispatch {
 public:
  explicit Server(ModelProgram& program) : program_(program) {}

  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

 private:
  ModelProgram& program_;
};

}  // namespace vxkmodel
