// A results file of version 3.5 made field by field from a program's results, as that version wrote it:
// simulation and output counts as Integers, bare scenario texts, graph definitions with Integer indexes and
// without their last two passes, and a window state that ends after its second free Integer.
#pragma once

#include <string>
#include <string_view>

#include "byte_fields.h"
#include "results_program.h"

namespace vxkrslts::testing {

// Zeros for the kinds of `fields`: i Integer, l Long, f Single, d Double, s empty text.
inline void PutZeros(FieldWriter& out, std::string_view fields) {
  for (const char kind : fields) switch (kind) {
      case 'i': out.put(int16_t{0}); break;
      case 'l': out.put(int32_t{0}); break;
      case 'f': out.put(float{0}); break;
      case 'd': out.put(double{0}); break;
      case 's': out.putText(""); break;
    }
}

// One graph record (graphCount 0) of the version-3.5 graph block: one set of two points, one overlay.
inline void PutVersion35GraphBlock(FieldWriter& out) {
  out.put(int16_t{0});  // graphCount
  PutZeros(out,
           "iiiiii"
           "fffff"
           "ii");       // indexes, kind, view, type, line, bounds, style, classes
  out.put(int16_t{1});  // overlayCount
  PutZeros(out,
           "iiiiiii"
           "i"
           "lllll"
           "ii"
           "iii"
           "iiiiiiiii"
           "s"
           "iif"
           "ss"
           "fffff"
           "ssss");
  out.put(int16_t{1});  // sets
  out.put(int16_t{2});  // points per set
  for (const float value : {1.0F, 0.25F, 2.0F, 0.75F}) out.put(value);
  PutZeros(out, "iffff");
  for (int entry = 0; entry < 10; ++entry) PutZeros(out, "iii");
}

inline std::string Version35FileBytes(const ResultsProgram& p, int16_t version = 3500) {
  FieldWriter out;
  const RunSettings& r = p.settings;
  const DisplayDefaults& d = p.defaults;
  const ResultLists& l = p.lists;
  out.put(version);
  PutZeros(out, "ffiiiill");
  out.putBytes(d.ScenarioText1 + d.ScenarioText2 + d.ScenarioText3);
  PutZeros(out,
           "ii"
           "iiiiiii"
           "iii"
           "llll"
           "iiii"
           "i"
           "ii"
           "iiii");
  for (const int16_t value :
       {d.DefaultBins, d.DefaultGraphType, d.DefaultHistogramStyle, d.reserved1, d.DefaultCumulativeStyle})
    out.put(value);
  out.put(d.GraphColour[0]);
  out.put(int32_t{9});  // the foreground colour, which the reader drops
  out.put(d.GraphColour[2]);
  out.put(d.GraphColour[3]);
  PutZeros(out, "ii");
  out.put(static_cast<int16_t>(r.Simulations));
  out.put(r.Iterations);
  out.put(static_cast<int16_t>(p.SimulationCount));
  out.put(p.IterationCount);
  for (const int16_t value : {r.SamplingType, r.Seed, r.RecalcMode, r.PauseOnError, r.UpdateDisplay, r.RunMacro})
    out.put(value);
  out.putText("");
  PutZeros(out,
           "i"
           "ii"
           "ii");
  out.put(r.CollectInputSamples);
  PutZeros(out, "ii");
  out.put(r.MacroTiming);
  out.putText(r.MacroName);
  PutZeros(out,
           "i"
           "iii");
  out.put(p.ResultsStamp);
  out.put(p.resultsAvailable);
  out.put(static_cast<int16_t>(l.OutputCount));
  out.put(static_cast<int32_t>(l.inputFunctions.size() - 1));
  out.put(l.InputCount);
  PutZeros(out,
           "i"
           "ii"
           "lll"
           "i"
           "l");
  out.put(int16_t{0});  // output ranges
  for (std::size_t i = 1; i < l.inputFunctions.size(); ++i) {
    const InputFunctionRecord& f = l.inputFunctions[i];
    out.putText(f.functionText);
    PutZeros(out, "ii");
    for (int k = 0; k < 25; ++k) PutZeros(out, "si");
    PutZeros(out, "fff");
    out.putText(f.inputCell);
    PutZeros(out,
             "s"
             "i");
    for (const std::string* text : {&f.workbookFile, &f.projectFile, &f.formulaText, &f.inputName}) out.putText(*text);
    out.put(f.functionMode);
    out.putText(f.correlationText);
    for (const int16_t flag : f.correlationFlags) out.put(flag);
  }
  for (int32_t i = 1; i <= l.InputCount; ++i) {
    const InputResultRecord& in = l.inputs[static_cast<std::size_t>(i)];
    for (const std::string* text : {&in.FunctionText, &in.Cell, &in.dateFlagText, &in.WorkbookName, &in.Name})
      out.putText(*text);
    PutZeros(out,
             "ff"
             "i"
             "l");
    for (int n = 0; n < 10; ++n) PutZeros(out, "df");
  }
  for (int32_t i = 1; i <= l.OutputCount; ++i) {
    const OutputResultRecord& o = l.outputs[static_cast<std::size_t>(i)];
    for (const std::string* text : {&o.Cell, &o.Description, &o.WorkbookName, &o.Name, &o.unusedText})
      out.putText(*text);
    out.put(o.RangeNumber);
    PutZeros(out,
             "ff"
             "i"
             "l"
             "sss");
    for (int n = 0; n < 10; ++n) PutZeros(out, "df");
  }
  if (p.resultsAvailable == 1) PutVersion35GraphBlock(out);

  out.put(r.monitorConvergence);
  out.put(r.convergenceInterval);
  out.put(r.autoStop);
  out.put(r.convergencePercent);
  PutZeros(out,
           "i"
           "ll");
  for (int32_t i = 1; i <= l.InputCount; ++i) PutZeros(out, "il");
  for (const int16_t input : p.stored.inputSelection) out.put(input);
  out.put(int16_t{0});  // the flag of graph record 0
  for (std::size_t i = 1; i < l.inputFunctions.size(); ++i) PutZeros(out, "iss");
  for (int32_t i = 1; i <= l.InputCount; ++i) PutZeros(out, "i");
  for (int32_t i = 1; i <= l.OutputCount; ++i) {
    out.put(int16_t{0});
    out.putText(l.outputs[static_cast<std::size_t>(i)].RangeName);
  }
  for (int32_t i = 1; i <= l.InputCount; ++i) PutZeros(out, "l");
  out.put(int16_t{0});
  return out.bytes();
}

}  // namespace vxkrslts::testing
