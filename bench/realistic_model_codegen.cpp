// realistic_model_codegen CELLS SEED FUNCTION FILE [MIX]: writes the straight-line C++ of a generated model
// (of the classic mix unless told) and of the sampling of its inputs.
#include <cstdio>
#include <fstream>
#include <string>

#include "realistic_model.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: realistic_model_codegen CELLS SEED FUNCTION FILE [MIX]\n");
    return 2;
  }
  const vexa::bench::ModelMix& mix = argc == 6 ? vexa::bench::modelMix(argv[5]) : vexa::bench::modelMixes().front();
  const auto model = vexa::bench::generateRealisticModel(std::stoi(argv[1]), uint32_t(std::stoul(argv[2])), mix);
  std::ofstream(argv[4]) << vexa::bench::straightLineSource(model, argv[3]);
  return 0;
}
