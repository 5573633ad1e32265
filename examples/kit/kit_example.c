/* A kit program: a small profit model simulated through the engine's developer's kit.
 *
 *   Units    ~ Normal(1000, 100)          Profit    = Units x (Price - Cost) - 2000
 *   Price    ~ Triang(8, 10, 12)          Logistics = (100 x Fuel, 3 x Weather)
 *   Cost     ~ Uniform(4, 6)
 *   Fuel     ~ Lognorm(2, 0.5)            Units, Fuel and Weather are rank-correlated by the matrix
 *   Weather  ~ Expon(1)                   "Market"; Price and Cost are independent of everything.
 *
 * The correlated inputs never meet in one output, so every output cell has a mean and a standard
 * deviation known in closed form. The program prints each output's statistics, percentiles and the
 * sensitivity ranking of the inputs, and checks the means and standard deviations against the closed
 * forms (within sampling error) and the inputs' rank correlations against what the matrix gives them (see
 * kMarketSamplingError). Exit status 0 when everything agrees, 1 when something does not, 2 when the kit fails.
 *
 * Run from the build tree: VEXA_WINDIR=build/windir build/bin/kit_example
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vxk/developer_kit.h"

#define ITERATIONS 50000
#define INPUTS 5
#define CELLS 3

static const char* const kInputNames[INPUTS] = {"Units", "Price", "Cost", "Fuel", "Weather"};
static const double kMarket[3][3] = {{1, 0.6, -0.4}, {0.6, 1, 0.3}, {-0.4, 0.3, 1}};
/* One run's sampling error (standard deviation) of the rank correlations 0.6, -0.4 and 0.3 of the matrix
 * and of 0 (Price and Cost) at 50,000 iterations, by make_kit_reference.py (SciPy). Four of them are far
 * below the 0.018 that taking 0.6 as the normal scores' correlation would cost. */
static const double kMarketSamplingError[3][3] = {{0, 0.003055, 0.003762}, {0.003055, 0, 0.003773},
                                                  {0.003762, 0.003773, 0}};
static const double kIndependentSamplingError = 0.004799;

/* The samples are ordered by normal scores of correlation r = 2 sin(pi rho / 6), whose rank correlation is
 * on average Moran's 6 / (pi (n + 1)) (asin r + (n - 2) asin(r / 2)), within 1E-5 of rho. */
static double ExpectedRankCorrelation(double rho) {
  const double pi = acos(-1.0), n = ITERATIONS, r = 2 * sin(pi * rho / 6);
  return 6 / (pi * (n + 1)) * (asin(r) + (n - 2) * asin(r / 2));
}

struct CellModel {
  const char* output;
  int position;
  const char* label;
  double mean;
  double sd;
  double kurtosis; /* bounds the sampling error of the standard deviation */
};

/* Closed forms. Profit: E[U] E[M] - 2000, Var = E[U^2] E[M^2] - (E[U] E[M])^2 with M = Price - Cost,
 * E[M] = 5, Var M = 2/3 + 1/3 = 1. Lognorm(2, 0.5) has mean 2 and sd 0.5; Expon(1) mean and sd 1. */
static const struct CellModel kCells[CELLS] = {
    {"Profit", 1, "Profit", 3000.0, 1122.497216, 4.0},
    {"Logistics", 1, "Logistics: fuel", 200.0, 50.0, 4.1},
    {"Logistics", 2, "Logistics: delay", 3.0, 3.0, 9.0},
};

static double g_samples[INPUTS][ITERATIONS];

static int Check(const char* what, int status) {
  if (status != 0) {
    fprintf(stderr, "%s failed with status %d\n", what, status);
    exit(2);
  }
  return status;
}

struct Ranked {
  double value;
  int index;
};

static int ByValue(const void* a, const void* b) {
  const double x = ((const struct Ranked*)a)->value, y = ((const struct Ranked*)b)->value;
  return (x > y) - (x < y);
}

/* Ranks of n values (0 .. n-1); ties do not occur in continuous samples. */
static void Ranks(const double* values, double* ranks, int n) {
  struct Ranked* sorted = malloc(sizeof(struct Ranked) * (size_t)n);
  for (int i = 0; i < n; ++i) sorted[i] = (struct Ranked){values[i], i};
  qsort(sorted, (size_t)n, sizeof(struct Ranked), ByValue);
  for (int r = 0; r < n; ++r) ranks[sorted[r].index] = r;
  free(sorted);
}

static double RankCorrelation(const double* x, const double* y, int n) {
  double* rx = malloc(sizeof(double) * (size_t)n);
  double* ry = malloc(sizeof(double) * (size_t)n);
  Ranks(x, rx, n);
  Ranks(y, ry, n);
  double d2 = 0;
  for (int i = 0; i < n; ++i) d2 += (rx[i] - ry[i]) * (rx[i] - ry[i]);
  free(rx);
  free(ry);
  return 1 - 6 * d2 / ((double)n * ((double)n * n - 1));
}

static int Agrees(const char* what, double got, double expected, double tolerance) {
  const int ok = fabs(got - expected) <= tolerance;
  printf("    %-22s %12.4f   expected %12.4f +- %.4f   %s\n", what, got, expected, tolerance, ok ? "ok" : "DIFFERS");
  return ok;
}

struct Sensitivity {
  const char* input;
  double coefficient;
};

static int ByMagnitude(const void* a, const void* b) {
  const double x = fabs(((const struct Sensitivity*)a)->coefficient);
  const double y = fabs(((const struct Sensitivity*)b)->coefficient);
  return (x < y) - (x > y);
}

int main(void) {
  uint32_t handle = 0;
  VDK_Init(&handle);
  if (handle == 0) {
    fprintf(stderr, "The engine could not attach.\n");
    return 2;
  }
  int16_t samplingType = 3, seed = 2024, simulations = 1, collect = 1;
  int32_t iterations = ITERATIONS;
  VDK_Settings(1, &samplingType, &seed, &simulations, &iterations, &collect);
  VDK_MaxLabelledFunctions(INPUTS);
  VDK_UseAtVexaInterface(0); /* run alone even when a results program is open */
  char name[] = "Kit example: profit and logistics";
  VDK_SimName(name, 1);

  double profit = 0, logistics[2] = {0, 0};
  VDK_ClearOutputs();
  Check("VDK_DefineOutput", VDK_DefineOutput("Profit", NULL, &profit, 1));
  Check("VDK_DefineOutput", VDK_DefineOutput("Logistics", NULL, logistics, 2));
  Check("VDK_StartRun", VDK_StartRun(0));

  double market[9];
  memcpy(market, kMarket, sizeof market);
  Check("VDK_Corrmat", VDK_Corrmat("Market", 3, market));
  Check("VDK_CorrmatVar", VDK_CorrmatVar("Units", "Market", 1));
  Check("VDK_CorrmatVar", VDK_CorrmatVar("Fuel", "Market", 2));
  Check("VDK_CorrmatVar", VDK_CorrmatVar("Weather", "Market", 3));

  Check("VDK_StartSim", VDK_StartSim());
  for (int i = 0; i < ITERATIONS; ++i) {
    Check("VDK_StartIter", VDK_StartIter());
    const double units = VDK_Normal(1000, 100, "Units");
    const double price = VDK_Triang(8, 10, 12, "Price");
    const double cost = VDK_Uniform(4, 6, "Cost");
    const double fuel = VDK_Lognorm(2, 0.5, "Fuel");
    const double weather = VDK_Expon(1, "Weather");
    const double inputs[INPUTS] = {units, price, cost, fuel, weather};
    for (int k = 0; k < INPUTS; ++k) g_samples[k][i] = inputs[k];
    profit = units * (price - cost) - 2000;
    logistics[0] = 100 * fuel;
    logistics[1] = 3 * weather;
    const int16_t end = VDK_EndIter();
    if (end != 0) {
      fprintf(stderr, "The run ended early with status %d.\n", end);
      VDK_EndSim();
      VDK_EndRun();
      VDK_Free();
      return 2;
    }
  }
  Check("VDK_EndSim", VDK_EndSim());
  Check("VDK_EndRun", VDK_EndRun());

  int agree = 1;
  printf("%s: %d iterations, Latin Hypercube\n", name, ITERATIONS);
  for (int c = 0; c < CELLS; ++c) {
    const struct CellModel* cell = &kCells[c];
    struct SampleStatistics stats[2];
    double percentiles[2 * VDK_PERCENTILES_PER_CELL];
    int16_t count = 0;
    Check("VDK_CalcStats", VDK_CalcStats(1, cell->output, 1, stats, &count));
    Check("VDK_CalcPercentiles", VDK_CalcPercentiles(1, cell->output, 1, percentiles, &count));
    const struct SampleStatistics* s = &stats[cell->position - 1];
    const double* p = &percentiles[(cell->position - 1) * VDK_PERCENTILES_PER_CELL];
    printf("\n%s\n", cell->label);
    printf("    values %d, min %.4f, max %.4f, skewness %.4f, kurtosis %.4f\n", s->count, s->min, s->max, s->skewness,
           s->kurtosis);
    printf("    percentiles 5%% %.4f, 25%% %.4f, 50%% %.4f, 75%% %.4f, 95%% %.4f\n", p[0], p[4], p[9], p[14], p[18]);
    const double n = ITERATIONS;
    agree &= Agrees("mean", s->mean, cell->mean, 4 * cell->sd / sqrt(n));
    agree &= Agrees("standard deviation", s->stdDev, cell->sd, 4 * cell->sd * sqrt((cell->kurtosis - 1) / (4 * n)));

    int16_t outputId = 0;
    Check("VDK_GetOutputOrSampleId", VDK_GetOutputOrSampleId(1, cell->output, (int16_t)cell->position, &outputId));
    struct Sensitivity ranking[INPUTS];
    for (int k = 0; k < INPUTS; ++k) {
      int16_t functionId = 0;
      Check("VDK_GetOutputOrSampleId", VDK_GetOutputOrSampleId(0, kInputNames[k], 0, &functionId));
      ranking[k].input = kInputNames[k];
      Check("VDK_CalculateSampleOutputCorrelation",
            VDK_CalculateSampleOutputCorrelation(1, outputId, functionId, &ranking[k].coefficient));
    }
    qsort(ranking, INPUTS, sizeof ranking[0], ByMagnitude);
    printf("    sensitivity (rank correlation):");
    for (int k = 0; k < INPUTS; ++k)
      printf(" %s %.3f%s", ranking[k].input, ranking[k].coefficient, k + 1 < INPUTS ? "," : "\n");
  }

  printf("\nRank correlations of the inputs\n");
  const int correlated[3] = {0, 3, 4}; /* Units, Fuel, Weather: rows and columns of "Market" */
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      char what[64];
      snprintf(what, sizeof what, "%s / %s", kInputNames[correlated[i]], kInputNames[correlated[j]]);
      agree &= Agrees(what, RankCorrelation(g_samples[correlated[i]], g_samples[correlated[j]], ITERATIONS),
                      ExpectedRankCorrelation(kMarket[i][j]), 4 * kMarketSamplingError[i][j]);
    }
  char what[64];
  snprintf(what, sizeof what, "%s / %s", kInputNames[1], kInputNames[2]);
  agree &= Agrees(what, RankCorrelation(g_samples[1], g_samples[2], ITERATIONS), 0, 4 * kIndependentSamplingError);

  VDK_Free();
  printf("\n%s\n", agree ? "All statistics agree with the model." : "Some statistics differ from the model.");
  return agree ? 0 : 1;
}
