// The spreadsheet formulas an evaluation builds: end formulas with their branch references, the branch-value
// template, the draw of a chance branch.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "local_strings.h"
#include "node_values.h"
#include "spreadsheet_calls.h"
#include "tree_evaluation.h"
#include "tree_table.h"
#include "value_conversion.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"

namespace kestra {
namespace {

// Builds formula texts from a tree record and has the spreadsheet work them out, with
// EvaluateFormulaNumber turning each result into a number or a non-numeric mark. End formulas have
// their branch calls replaced by numbers first; those calls run back into the add-in, which reads
// the current workbook, slot and walk node from Trees(), so these must be set beforehand. A
// template cell's formula comes back through the two strings below, because DendGetCellFormula
// runs inside a spreadsheet evaluation.
constexpr int16_t kMonteCarlo = 2;

std::string cellReference;  // the cell DendGetCellFormula reads
std::string cellFormula;    // what it read

std::string NumberText(double x) { return FormatFormulaNumber(x); }

std::string WithoutEquals(const std::string& formula) {
  return !formula.empty() && formula[0] == '=' ? formula.substr(1) : formula;
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& by) {
  // The search resumes behind the inserted text, so a replacement that contains the placeholder is
  // not replaced again. The placeholder must not be empty, as an empty one matches at every
  // position.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size()))
    text.replace(at, placeholder.size(), by);
}

// Every "BranchVal(...)" and "BranchProb(...)" call of a formula replaced by its number (or "#VALUE!").
void ResolveBranchCalls(std::string& formula) {
  for (const char* name : {"BranchVal(", "BranchProb("}) {
    for (std::size_t at = formula.find(name); at != std::string::npos; at = formula.find(name, at)) {
      // The call ends at the first ")" after its name. With a branch value of 150,
      // =BranchVal("A")*2 becomes =150*2.
      const std::size_t close = formula.find(')', at);
      if (close == std::string::npos) break;
      const NodeValue v = EvaluateFormulaNumber(("=" + formula.substr(at, close + 1 - at)).c_str());
      const std::string by = v.notNumeric != 0 ? "#VALUE!" : NumberText(v.value);
      formula.replace(at, close + 1 - at, by);
      at += by.size();
    }
  }
}

}  // namespace

NodeValue EvaluateFormulaNumber(const char* formula) {
  XLOPER result{};
  CallExcel(xlfEvaluate, &result, 1, MakeTempString(formula));
  // Errors, texts, booleans, arrays and references all count as not numeric; callers add +0 to
  // turn a bare cell reference or a boolean into a number.
  const NodeValue value = TypeOf(result) == xltypeNum ? Numeric(result.val.num) : NotNumeric();
  FreeXloper(&result);
  return value;
}

NodeValue EndFormulaValue(const DendTreeRecord& record, const DendNode& node) {
  // A node copied from a linked tree keeps the formula of the tree it came from, found by ownTree
  // and ownNode. The fallback is the default of the record being evaluated, not of that origin.
  const DendTreeRecord* origin = RecordAt(Trees().currentWorkbook, node.ownTree);
  const char* own = origin != nullptr ? TextAt(origin->nodeFormulas, node.ownNode) : nullptr;
  const char* text = own != nullptr && own[0] != '\0' ? own : record.defaultFormula;
  if (text == nullptr || text[0] == '\0') return Numeric(0.0);
  std::string formula = text;
  ResolveBranchCalls(formula);
  // The parentheses make +0 apply to the whole formula: =A1>5 becomes =(A1>5)+0, which gives 1 or
  // 0, whereas A1>5+0 would stay a boolean.
  return EvaluateFormulaNumber(("=(" + WithoutEquals(formula) + ")+0").c_str());
}

void SetBranchValuesByMode(DendTreeRecord& record) {
  DendWorkbookTrees* entry = WorkbookEntry(Trees().currentWorkbook);
  for (int32_t m = 1; m <= record.nodeCount; ++m) {
    DendNode* node = NodeAt(record, m);
    if (node == nullptr || node->branchValueMode == 0 || node->type == kEndNode || node->type == kReferenceNode)
      continue;
    std::string tmpl;
    if (node->branchValueMode == 2 && entry != nullptr) {
      char reference[320];
      std::snprintf(reference, sizeof reference, "[%s]treeCalc_%d!G%d", entry->workbookName, Trees().currentSlot,
                    m + 10);
      cellReference = reference;
      // Cleared first, so that a failed call leaves an empty template and not the one of the
      // previous node.
      cellFormula.clear();
      XLOPER ignored{};
      CallExcel(xlfEvaluate, &ignored, 1, MakeTempString("=DendGetCellFormula()"));
      FreeXloper(&ignored);
      tmpl = cellFormula;
      // The placeholder search is case-sensitive, so the template is brought to upper case; the
      // local strings sought in it must be upper case too.
      for (char& c : tmpl) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string value = LocalString(33), probability = LocalString(34), number = LocalString(35),
                      total = LocalString(36);
    for (int j = 0; j < node->branchCount; ++j) {
      DendNode* s = NodeAt(record, node->successors()[j]);
      if (s == nullptr) continue;
      if (node->branchValueMode == 1) {
        s->value = Numeric(0.0);
        continue;
      }
      if (node->branchValueMode != 2) continue;
      // A placeholder without a number behind it makes the branch value not numeric; otherwise the
      // unused value field would enter the formula as if it were a real number.
      if ((tmpl.find(value) != std::string::npos && s->value.notNumeric != 0) ||
          (tmpl.find(probability) != std::string::npos && s->probability.notNumeric != 0)) {
        s->value = NotNumeric();
        continue;
      }
      std::string text = tmpl;
      ReplaceAll(text, value, NumberText(s->value.value));
      ReplaceAll(text, probability, NumberText(s->probability.value));
      ReplaceAll(text, number, std::to_string(j + 1));
      ReplaceAll(text, total, std::to_string(node->branchCount));
      // The branch value is both input and output here, so a second run over the same record would
      // apply the template to its own results.
      s->value = EvaluateFormulaNumber(("=((" + WithoutEquals(text) + ")+0)").c_str());
    }
  }
}

// Branches are drawn by their index from 0: probabilities 0.2 and 0.8 give
// =VexaDiscrete({0,1},{0.2,0.8}) with a comma as separator. On false, the caller's branch is left
// untouched.
bool SampleChanceBranch(const DendTreeRecord& record, const DendNode& node, int* branch) {
  if (!EngineBound() || node.branchCount == 0) return false;
  const char separator = Addin().listSeparator != 0 ? Addin().listSeparator : ',';
  std::string formula = "=VexaDiscrete({";
  for (int b = 0; b < node.branchCount; ++b) {
    if (b > 0) formula += separator;
    formula += std::to_string(b);
  }
  formula += std::string("}") + separator + "{";
  for (int b = 0; b < node.branchCount; ++b) {
    if (b > 0) formula += separator;
    const DendNode* s = NodeAt(record, node.successors()[b]);
    formula += s == nullptr || s->probability.notNumeric != 0 ? "ERR" : NumberText(s->probability.value);
  }
  formula += "})";
  const int32_t handle = Addin().engineHandle;
  const int16_t samplingType = ENGINE(VXK4_GetSamplingType)(handle);
  ENGINE(VXK4_SetSamplingType)(handle, kMonteCarlo);
  // This call is made for its return value, which is put back after the draw. Both engine settings
  // are restored before the result is checked, so a failed draw does not leave them changed.
  const int16_t pdfFlag = ENGINE(VXK4_SetSamplePdfFlag)(handle, -1);
  ENGINE(VXK4_SetSamplePdfFlag)(handle, 1);
  const NodeValue drawn = EvaluateFormulaNumber(formula.c_str());
  ENGINE(VXK4_SetSamplePdfFlag)(handle, pdfFlag);
  ENGINE(VXK4_SetSamplingType)(handle, uint16_t(samplingType));
  if (drawn.notNumeric != 0) return false;
  *branch = int(drawn.value);
  return true;
}

}  // namespace kestra

using namespace kestra;

// Reads the formula of the cell the evaluation named (the branch-value template) for it.
KESTRA_API int16_t DendGetCellFormula() {
  cellFormula.clear();
  XLOPER reference{}, result{};
  CallExcel(xlfTextref, &reference, 2, MakeTempString(cellReference.c_str()), MakeTempBool(1));
  if (TypeOf(reference) == xltypeRef || TypeOf(reference) == xltypeSRef) {
    CallExcel(xlfGetCell, &result, 2, MakeTempNumber(6), &reference);
    // The text is a view into the result, so it must be copied before the result is freed.
    if (const auto text = XloperTextView(&result)) cellFormula = *text;
  }
  FreeXloper(&result);
  FreeXloper(&reference);
  return 0;
}
