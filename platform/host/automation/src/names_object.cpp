/*
 * Serves the collection of defined names, for a whole workbook or for one sheet. Nothing is
 * cached: counting and finding an item both gather the matching definitions from the open workbook
 * anew. Adding a name settles its scope and formula first, then defines it in the host and answers
 * with an object that finds it again by name and scope.
 */
#include "names_object.h"

#include <vexa/host/value.h>

#include "application_object.h"
#include "collection_item.h"
#include "name_object.h"
#include "value_conversion.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

std::string qualifiedName(const host::NameDefinition& name) {
  return name.scope.empty() ? name.name : host::sheetNameText(name.scope) + "!" + name.name;
}

host::Workbook& NamesObject::workbook(ExcelState& state) const {
  if (!state.isOpen(workbook_)) objectModelError("The workbook has been closed.");
  return *workbook_;
}

// An empty scope_ takes every name of the book, those of sheets included; otherwise both scopes
// are compared through memberKey. The pointers refer to the workbook's own definitions, so use
// them before its names change.
std::vector<const host::NameDefinition*> NamesObject::members(ExcelState& state) const {
  std::vector<const host::NameDefinition*> names;
  for (const host::NameDefinition& name : workbook(state).names()) {
    if (scope_.empty() || automation::detail::memberKey(name.scope) == automation::detail::memberKey(scope_)) {
      names.push_back(&name);
    }
  }
  return names;
}

// Add(Name, RefersTo, Visible, MacroType, ShortcutKey, Category, NameLocal, RefersToLocal, CategoryLocal,
// RefersToR1C1, RefersToR1C1Local). "Sheet1!Name" defines a name of that sheet.
Variant NamesObject::add(Arguments& args) const {
  const auto state = this->state();
  host::Workbook& book = workbook(*state);
  // Name comes first, then NameLocal. With neither given, position 0 is read after all, which
  // leaves the missing argument to the argument reader.
  std::string name = args.has(0) ? args.text(0) : args.has(6) ? args.text(6) : args.text(0);
  std::string scope = scope_;
  // The last "!" splits, so a sheet name may contain one: 'A!B'!Rate gives scope A!B, once the
  // outer quotes are off, and name Rate. A sheet in the text overrides the collection's own scope.
  if (const auto bang = name.rfind('!'); bang != std::string::npos) {
    scope = name.substr(0, bang);
    if (scope.size() >= 2 && scope.front() == '\'' && scope.back() == '\'') scope = scope.substr(1, scope.size() - 2);
    name = name.substr(bang + 1);
  }
  std::string formula;
  // The first of the four arguments that is present wins; positions 9 and 10 are read as R1C1.
  if (args.has(1))
    formula = nameFormula(*state, book, args.required(1), false);
  else if (args.has(7))
    formula = nameFormula(*state, book, args.required(7), false);
  else if (args.has(9))
    formula = nameFormula(*state, book, args.required(9), true);
  else if (args.has(10))
    formula = nameFormula(*state, book, args.required(10), true);
  else
    objectModelError("Method 'Add' of object 'Names' failed: no RefersTo.");
  // A name is visible unless Visible is given and false.
  const bool hidden = args.has(2) && !args.boolean(2);
  try {
    book.defineName(name, formula, scope, hidden);
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
  return Variant(std::make_shared<NameObject>(weakState(), book, name, scope));
}

Variant NamesObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = NamesObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property("Count", [](Self& n, Arguments&) { return Variant(int32_t(n.members(*n.state()).size())); })
          .property(
              "Item",
              [](Self& n, Arguments& a) {
                const auto state = n.state();
                const host::NameDefinition* name =
                    collectionItem(n.members(*state), a.required(0), [&](const host::NameDefinition& d) {
                      // A sheet's names answer to their bare name in the sheet's collection.
                      return n.scope_.empty() ? qualifiedName(d) : d.name;
                    });
                // Takes the scope of the definition found, not of the collection, so a sheet's
                // name reached through the workbook's collection still resolves to that sheet.
                return Variant(std::make_shared<NameObject>(n.weakState(), *n.workbook_, name->name, name->scope));
              })
          .method("Add", [](Self& n, Arguments& a) { return n.add(a); })
          .property("Application", [](Self& n, Arguments&) { return Variant(n.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
