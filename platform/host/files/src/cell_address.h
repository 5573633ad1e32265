// A1 cell addresses: column letters, "B7", "A1:C3", and checks against the grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::files {

struct CellAddress {
  uint32_t row = 0;     // 0-based
  uint32_t column = 0;  // 0-based
  bool operator==(const CellAddress&) const = default;
};

struct CellArea {
  CellAddress first;
  CellAddress last;
};

std::string columnLetters(uint32_t column);
std::string cellName(uint32_t row, uint32_t column);  // "B7"
std::string areaName(const CellArea& area);           // "A1:C3", or "A1" for one cell

// Parses letters ("XFD") into a 0-based column; nullopt when not letters or beyond the grid.
std::optional<uint32_t> parseColumn(std::string_view letters);
// Parses "B7" or "$B$7" (no sheet); nullopt when malformed or beyond the grid.
std::optional<CellAddress> parseCell(std::string_view text);
// Parses "A1:C3" or a single cell "B7"; nullopt when malformed or beyond the grid.
std::optional<CellArea> parseArea(std::string_view text);

}  // namespace vexa::files
