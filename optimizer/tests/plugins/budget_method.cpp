// A solving method plug-in for the tests ("budgettest.SM"): whole units spread over the genes keep their
// sum. Crossover takes each gene from one parent and repairs the sum; mutation moves one unit; stepping
// back starts again from the first parent with one unit moved. It reaches the population only through the
// library's exports, as any plug-in does. Built twice: "budgettest.SM" counts from 0 and "budgetone.SM" from
// 1, which the library's index translation must make alike.
#include <gxlib/gxlib32.h>

#include <cmath>
#include <vector>

#ifndef METHOD_BASE
#define METHOD_BASE 0
#define METHOD_NAME "budgettest"
#endif

namespace {

// A solving method gets the library's own chromosome index; the exports read it in the method's base.
int32_t Chromosome(intptr_t index) { return static_cast<int32_t>(index) + METHOD_BASE; }

std::vector<double> GenesOf(GxPopulationHandle pop, int32_t chromosome, int32_t organism) {
  int32_t count = GxChrGetGeneCount(pop, chromosome);
  std::vector<double> genes(count > 0 ? std::size_t(count) : 0);
  if (GxChrGetGenes(pop, chromosome, organism, genes.data(), count) != 0) genes.clear();
  return genes;
}

int32_t Pick(GxPopulationHandle pop, std::size_t n) {
  return GxPopRandomInteger(pop, static_cast<int32_t>(n)) - METHOD_BASE;
}

// Moves single units until the genes sum to `total` again.
void Repair(GxPopulationHandle pop, std::vector<double>& genes, double total) {
  double sum = 0;
  for (double gene : genes) sum += gene;
  while (sum > total) {
    int32_t i = Pick(pop, genes.size());
    if (genes[i] >= 1) genes[i] -= 1, sum -= 1;
  }
  while (sum < total) genes[Pick(pop, genes.size())] += 1, sum += 1;
}

intptr_t Crossover(GxPopulationHandle pop, int32_t chromosome, int32_t parent1, int32_t parent2) {
  std::vector<double> a = GenesOf(pop, chromosome, parent1);
  std::vector<double> b = GenesOf(pop, chromosome, parent2);
  double total = 0;
  for (double gene : a) total += gene;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (GxPopRandomDouble(pop) < GxChrGetCrossoverRate(pop, chromosome)) a[i] = b[i];
  Repair(pop, a, total);
  return GxChrSetGenes(pop, chromosome, GX_ORG_EVAL, a.data());
}

intptr_t MoveOneUnit(GxPopulationHandle pop, int32_t chromosome, std::vector<double> genes) {
  int32_t from = Pick(pop, genes.size());
  int32_t to = Pick(pop, genes.size());
  if (genes[from] < 1 || from == to) return 0;
  genes[from] -= 1;
  genes[to] += 1;
  return GxChrSetGenes(pop, chromosome, GX_ORG_EVAL, genes.data());
}

intptr_t Mutate(GxPopulationHandle pop, int32_t chromosome) {
  std::vector<double> genes = GenesOf(pop, chromosome, GX_ORG_EVAL);
  if (genes.size() < 2 || GxPopRandomDouble(pop) >= std::max(0.3, GxChrGetCurrentMutationRate(pop, chromosome)))
    return 0;
  return MoveOneUnit(pop, chromosome, genes);
}

intptr_t Backtrack(GxPopulationHandle pop, int32_t chromosome, int32_t parent1) {
  std::vector<double> genes = GenesOf(pop, chromosome, parent1);
  if (genes.size() < 2) return 0;
  GxChrSetGenes(pop, chromosome, GX_ORG_EVAL, genes.data());
  return MoveOneUnit(pop, chromosome, genes);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t DoSolvingMethod(GxPopulationHandle pop, intptr_t chromosome,
                                                                           intptr_t query, intptr_t message,
                                                                           intptr_t argument1, intptr_t argument2) {
  switch (query) {
    case GX_QUERY_VERSION: return reinterpret_cast<intptr_t>("1.0");
    case GX_QUERY_HANDLED: return GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK;
    case GX_QUERY_BASE_INDEX: return METHOD_BASE;
    case GX_QUERY_NAME: return reinterpret_cast<intptr_t>(METHOD_NAME);
    case GX_QUERY_ID: return 900;
    case GX_QUERY_PARENT_ID: return 0;
    case GX_QUERY_PERFORM:
      if (message == GX_SM_MSG_CROSSOVER)
        return Crossover(pop, Chromosome(chromosome), static_cast<int32_t>(argument1), static_cast<int32_t>(argument2));
      if (message == GX_SM_MSG_MUTATE) return Mutate(pop, Chromosome(chromosome));
      if (message == GX_SM_MSG_BACKTRACK)
        return Backtrack(pop, Chromosome(chromosome), static_cast<int32_t>(argument1));
      return GX_ERR_BAD_MESSAGE;
    default: return GX_ERR_BAD_MESSAGE;
  }
}
