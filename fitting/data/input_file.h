// The input data file of a data set (InputWriteToFile, InputReadFromFile).
#pragma once

#include <cstdint>
#include <cstdio>

#include "input_data_set.h"

namespace tailrix {

class BinaryWriter;

void WriteInputData(BinaryWriter& out, const InputDataSet& set);
int16_t WriteInputDataFile(const char* path, const InputDataSet& set);
// Reads a set from an open file positioned at its start: 0 with a new set, or a code and no set.
int16_t ReadInputData(std::FILE* file, InputDataSet*& result);

}  // namespace tailrix
