// The step lists of a what-if run: how many steps each stepped function of the model takes, one at a time
// and together with the other multi-way functions, handed to the engine before the run starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// The arguments of a call, from the character after its "(": how many, where each of the first eight
// begins (offsets into the text) and how many array elements they hold.
struct ArgumentScan {
  int count = 0;
  std::size_t starts[8] = {};
  int arrayElements = 0;
};
ArgumentScan ScanArguments(std::string_view text, char listSeparator);

// From the start of an argument, skips n arguments of the list: the position just after the list separator
// that ends the n-th, or of the ")" closing the list when the list ends with the n-th; none when the text ends
// first or the list closes before n - 1 arguments were passed.
std::optional<std::size_t> SkipArguments(std::string_view text, std::size_t from, int n);

// Whether an upper-cased function record's text is a distribution or vary function.
bool IsSteppedFunction(std::string_view upperText);

// Counts the steps of the model's functions and gives the engine the count list and the multi-way table;
// `runCount` and `multiWayCount` receive the what-if iterations and the multi-way part of them. True when
// the set-up must stop (no memory for the list, or a range that names no cells).
bool PrepareWhatIfSteps(int32_t* runCount, int32_t* multiWayCount);

// On the run of the model inventory the engine's function list is filled from the inventory's inputs in
// their numbered order, so that the function records and the inputs' numbers agree.
int16_t ListInventoryFunctions();

}  // namespace kestra
