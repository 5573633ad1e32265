// realistic_model_codegen CELLS SEED FUNCTION FILE: writes the straight-line C++ of a generated model.
#include <cstdio>
#include <fstream>
#include <string>

#include "realistic_model.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: realistic_model_codegen CELLS SEED FUNCTION FILE\n");
    return 2;
  }
  const auto model = vexa::bench::generateRealisticModel(std::stoi(argv[1]), uint32_t(std::stoul(argv[2])));
  std::ofstream(argv[4]) << vexa::bench::straightLineSource(model, argv[3]);
  return 0;
}
