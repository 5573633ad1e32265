// Item(index or name), as every collection of the object model looks its members up.
#pragma once

#include <string>
#include <vector>

#include "vexa/automation/errors.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

// Item(index or name) of a collection: a 1-based index, else a name matched without regard to case;
// "Invalid index." when nothing matches.
template <class T, class NameOf>
T* collectionItem(const std::vector<T*>& items, const automation::Variant& index, NameOf nameOf) {
  if (index.isNumeric()) {
    const int32_t i = index.toInt32();
    if (i >= 1 && std::size_t(i) <= items.size()) return items[std::size_t(i - 1)];
  } else {
    const std::string key = automation::detail::memberKey(index.toString());
    for (T* item : items) {
      if (automation::detail::memberKey(nameOf(*item)) == key) return item;
    }
  }
  throw automation::AutomationError(automation::codes::BadIndex);
}

}  // namespace vexa::excelserver
