// A workbook's new name written into the formulas that name it, so that they keep reading it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::host {

struct BookRename {
  std::string_view oldName, newName;
  // Whether a book name as a formula writes it ("Book1.xlsx", "[Book1]") is the renamed workbook.
  std::function<bool(std::string_view)> namesBook;
};

// The formula (English A1 text, relative references taken against baseRow and baseColumn) with every reference to
// the renamed workbook, its cells and the names it qualifies, naming it by its new name; none when the formula names
// it nowhere or cannot be read. `ownSheet` tells whether a bare qualifier ("Book1.xlsx!Total") is a sheet of the
// formula's own workbook, which it then means.
std::optional<std::string> renameBookReferences(const std::string& text, uint32_t baseRow, uint16_t baseColumn,
                                                const BookRename& rename,
                                                const std::function<bool(std::string_view)>& ownSheet);

}  // namespace vexa::host
