/*
 * Rewrites a formula's text after a workbook it reads is renamed. A cheap text search drops
 * formulas that cannot name the book; the rest are parsed, changed node by node and written back.
 * Parsing and writing use the same syntax and base cell, so relative references keep their
 * meaning.
 */
#include "book_references.h"

#include <algorithm>

#include "formula_ast.h"
#include "text_util.h"
#include "vexa/host/workbook.h"

namespace vexa::host {
namespace {

bool containsIgnoreCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return upperAscii(a) == upperAscii(b); }) != text.end();
}

}  // namespace

std::optional<std::string> renameBookReferences(const std::string& text, uint32_t baseRow, uint16_t baseColumn,
                                                const BookRename& rename,
                                                const std::function<bool(std::string_view)>& ownSheet) {
  // Every way of naming the book holds its name without the extension ("[Book1]" names "Book1.xlsx"): a formula
  // without it is left unparsed, as most are.
  if (!containsIgnoreCase(text, rename.oldName.substr(0, rename.oldName.rfind('.')))) return std::nullopt;
  Ast ast;
  try {
    ast = parseFormula(text, FormulaSyntax{}, baseRow, baseColumn);
  } catch (const FormulaError&) {
    return std::nullopt;
  }
  bool renamed = false;
  for (AstNode& node : ast.nodes) {
    if (node.kind == AstNode::Kind::Reference && !node.ref.book.empty() && rename.namesBook(node.ref.book)) {
      node.ref.book = rename.newName;
      renamed = true;
    } else if (node.kind == AstNode::Kind::Name && node.qualifier.starts_with('[')) {
      // "[Book1.xlsx]Total" or "[Book1.xlsx]Sheet1!Total".
      const std::size_t close = node.qualifier.find(']');
      // For "[Book1.xlsx]Sheet1" close is 11, so the 10 characters from index 1 are the bare book
      // name; the text from the bracket on, "]Sheet1", is kept.
      if (close == std::string::npos || !rename.namesBook(std::string_view(node.qualifier).substr(1, close - 1)))
        continue;
      node.qualifier = "[" + std::string(rename.newName) + node.qualifier.substr(close);
      renamed = true;
    } else if (node.kind == AstNode::Kind::Name && !node.qualifier.empty() && !ownSheet(node.qualifier) &&
               rename.namesBook(node.qualifier)) {
      // Reached only when the formula's own book has no sheet of this name, since such a sheet
      // wins over the book.
      node.qualifier = rename.newName;
      renamed = true;
    }
  }
  // A formula such as ="Book1" passes the text search but holds the name only as text.
  if (!renamed) return std::nullopt;
  return writeFormula(ast, FormulaSyntax{}, baseRow, baseColumn);
}

}  // namespace vexa::host
