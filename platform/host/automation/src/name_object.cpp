/*
 * Lets an automation client read, redefine, hide and delete one defined name. The object holds
 * only the workbook, name and scope, and looks the definition up in the host whenever a property
 * needs it, so changes made elsewhere show at once. Writes keep a fixed order: look up the
 * definition, turn the client's value into formula text, then define the name again with the parts
 * that stay the same.
 */
#include "name_object.h"

#include "application_object.h"
#include "names_object.h"
#include "range_object.h"
#include "value_conversion.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

namespace {

// The source syntax when a client gives R1C1 text, the target syntax when it reads RefersToR1C1;
// the empty braces at the other end of each conversion stand for A1.
constexpr host::FormulaSyntax EnglishR1C1{host::ReferenceStyle::R1C1, '.', ',', ',', ';'};

// Relative R1C1 references need a cell to count from: the first cell of the first sheet. Reading
// and writing share it, so R[1]C[1] goes in as B2 and comes out as R[1]C[1] again.
host::CellAddress nameContext(const host::Workbook& workbook) {
  const auto sheets = workbook.sheets();
  if (sheets.empty()) objectModelError("The workbook has no sheets.");
  return {sheets.front()->id(), 0, 0};
}

}  // namespace

std::string nameFormula(ExcelState& state, host::Workbook& workbook, const Variant& refersTo, bool r1c1) {
  if (refersTo.type() == automation::VariantType::Object) {
    const auto* range = dynamic_cast<const RangeObject*>(refersTo.toObject().get());
    if (!range) throw automation::AutomationError(automation::codes::TypeMismatch);
    const host::Sheet* sheet = state.host.sheetById(range->area().sheet);
    const bool external = sheet && &sheet->workbook() != &workbook;
    return "=" + state.host.referenceText(range->area(), host::ReferenceStyle::A1, external);
  }
  const std::string text = refersTo.toString();
  // Text without a leading "=" becomes a constant with its quotes doubled: say "hi" turns into
  // ="say ""hi""", and empty text into ="".
  if (text.empty() || text[0] != '=') {
    std::string quoted = "=\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  }
  if (!r1c1) return text;
  try {
    return state.host.convertFormula(text, nameContext(workbook), EnglishR1C1, {});
  } catch (const host::FormulaError& error) {
    objectModelError(error.what());
  }
}

const host::NameDefinition& NameObject::definition(ExcelState& state) const {
  // isOpen must come first: workbook_ is a bare pointer and may not be followed once the workbook
  // has closed.
  const host::NameDefinition* found = state.isOpen(workbook_) ? workbook_->findName(name_, scope_) : nullptr;
  if (!found) objectModelError("The name has been deleted or its workbook closed.");
  return *found;
}

// Defines the same name and scope afresh, so the caller passes both the formula and the hidden
// flag, changed or not. workbook_ is not tested here; callers go through definition() first.
void NameObject::redefine(const std::string& formula, bool hidden) {
  try {
    workbook_->defineName(name_, formula, scope_, hidden);
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
}

Variant NameObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = NameObject;
  static const auto refersTo = [](Self& n, Arguments&) { return Variant(n.definition(*n.state()).formula); };
  static const auto setRefersTo = [](Self& n, Arguments&, const Variant& v) {
    const auto state = n.state();
    // Carries the flag over to the new definition. The lookup also throws before nameFormula can
    // touch a closed workbook.
    const bool hidden = n.definition(*state).hidden;
    n.redefine(nameFormula(*state, *n.workbook_, v, false), hidden);
  };
  static const auto table =
      automation::MemberTable<Self>()
          .property("Name", [](Self& n, Arguments&) { return Variant(qualifiedName(n.definition(*n.state()))); })
          .property("RefersTo", refersTo, setRefersTo)
          .property("Value", refersTo, setRefersTo)
          .property(
              "RefersToR1C1",
              [](Self& n, Arguments&) {
                const auto state = n.state();
                const std::string& formula = n.definition(*state).formula;
                try {
                  return Variant(state->host.convertFormula(formula, nameContext(*n.workbook_), {}, EnglishR1C1));
                } catch (const host::FormulaError& error) {
                  objectModelError(error.what());
                }
              },
              [](Self& n, Arguments&, const Variant& v) {
                const auto state = n.state();
                const bool hidden = n.definition(*state).hidden;
                n.redefine(nameFormula(*state, *n.workbook_, v, true), hidden);
              })
          .property(
              "Visible", [](Self& n, Arguments&) { return Variant(!n.definition(*n.state()).hidden); },
              [](Self& n, Arguments&, const Variant& v) {
                const auto state = n.state();
                // A copy, not a reference, because the text is handed to defineName while that
                // replaces the definition it came from.
                const std::string formula = n.definition(*state).formula;
                n.redefine(formula, !v.toBool());
              })
          .method("Delete",
                  [](Self& n, Arguments&) {
                    const auto state = n.state();
                    // Called only for its check: a name already deleted or a closed workbook ends
                    // here with 1004, before workbook_ is used.
                    n.definition(*state);
                    n.workbook_->removeName(n.name_, n.scope_);
                    return Variant();
                  })
          .property("Application", [](Self& n, Arguments&) { return Variant(n.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
