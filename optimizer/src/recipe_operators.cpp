// The five stateless operators of "recipe": two crossovers and three mutations of the child.
#include <algorithm>
#include <cmath>

#include "builtin_methods.h"

namespace gx {
namespace {

const double kPi = 4 * std::atan(1.0);
// tan(0.45 pi) is about 6.314, so the scale is about 0.158. It makes a draw of 0.95 in
// CauchyMutation land exactly on the upper bound and 0.05 on the lower one, so about nine
// real-valued draws in ten fall within the range at the first try.
const double kCauchyScale = 1 / std::tan((0.95 - 0.5) * kPi);

// A half rounds up or down by a coin; anything else to the nearest whole number.
double RoundCrossoverValue(const MethodCall& call, double v) {
  // Halves are common when whole-number parents are averaged, and rounding them all upwards would
  // make the genes drift up. 2.5 becomes 2 or 3, -2.5 becomes -3 or -2. The coin takes a random
  // number, so the stream advances further for such genes.
  if (v - std::floor(v) == 0.5) return call.randomInteger(2) != 0 ? std::floor(v) + 1 : std::floor(v);
  return std::floor(v + 0.5);
}

// Shared frame of the five operators: queries are answered first, without a population. Any
// message other than the operator's own, a call that can't be started and a chromosome without
// ranges all return 0 and leave the child as it was. The ranges test has to stay ahead of perform,
// because each operator reads ranges[i] unchecked.
template <typename Perform>
intptr_t RecipeOperator(const char* name, uint32_t handled, GxPopulationHandle handle, intptr_t chromosome,
                        intptr_t query, intptr_t message, intptr_t argument1, Perform perform) {
  if (auto answer = AnswerOperatorQuery(name, nullptr, handled, query, argument1)) return *answer;
  if (message != handled) return 0;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call || !call->ranges) return 0;
  perform(*call);
  return 0;
}

}  // namespace

intptr_t ArithmeticCrossover(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                             intptr_t argument1, intptr_t argument2) {
  return RecipeOperator("Arithmetic crossover", GX_OP_MSG_CROSSOVER, handle, chromosome, query, message, argument1,
                        [&](const MethodCall& call) {
                          const double* p = call.genes(static_cast<int32_t>(argument1));
                          const double* q = call.genes(static_cast<int32_t>(argument2));
                          double* g = call.genes(call.child());
                          double lambda = call.chromosome().crossoverRate;
                          for (int32_t i = 0; i < call.n; ++i) {
                            // One weight serves all genes: with lambda = 0.25, parents 8 and 4
                            // give 5. For a weight within 0 .. 1 the value lies between the
                            // parents, which is why no clamp follows.
                            double v = lambda * p[i] + (1 - lambda) * q[i];
                            g[i] = call.ranges[i].integer ? RoundCrossoverValue(call, v) : v;
                          }
                        });
}

intptr_t HeuristicCrossover(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                            intptr_t argument1, intptr_t argument2) {
  return RecipeOperator("Heuristic crossover", GX_OP_MSG_CROSSOVER, handle, chromosome, query, message, argument1,
                        [&](const MethodCall& call) {
                          const double* p = call.genes(static_cast<int32_t>(argument1));
                          const double* q = call.genes(static_cast<int32_t>(argument2));
                          double* g = call.genes(call.child());
                          // A single w for all genes keeps the step on the straight line through
                          // both parents. It goes beyond the second parent, away from the first: p
                          // = 2, q = 6 and w = 0.5 give 8.
                          double w = call.uniform();
                          for (int32_t i = 0; i < call.n; ++i) {
                            double v = q[i] + w * (q[i] - p[i]);
                            if (call.ranges[i].integer) v = RoundCrossoverValue(call, v);
                            // The step can leave the range even when both parents are inside it.
                            // Clamping comes after rounding, so a value rounded past a bound is
                            // caught too.
                            g[i] = std::clamp(v, call.ranges[i].min, call.ranges[i].max);
                          }
                        });
}

intptr_t CauchyMutation(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                        intptr_t argument1, intptr_t) {
  return RecipeOperator("Cauchy mutation", GX_OP_MSG_MUTATE, handle, chromosome, query, message, argument1,
                        [](const MethodCall& call) {
                          double rate = CurrentMutationRate(call.pop, call.c);
                          double* g = call.genes(call.child());
                          for (int32_t i = 0; i < call.n; ++i) {
                            if (call.uniform() >= rate) continue;
                            const GeneRangeRecord& r = call.ranges[i];
                            double x;
                            // Draws again until the value falls within the range, instead of
                            // clamping, which would pile values up on the bounds. Each try takes a
                            // fresh v, so the count of random numbers used varies from gene to
                            // gene.
                            do {
                              double v = call.uniform();
                              // The step is scaled by the room on the side it goes to. In 0 .. 10
                              // with g = 4, v = 0.75 gives tan(pi / 4) = 1 and moves up by 0.158 *
                              // 6, to about 4.95.
                              double width = v >= 0.5 ? r.max - g[i] : g[i] - r.min;
                              x = g[i] + std::tan((v - 0.5) * kPi) * kCauchyScale * width;
                              // Rounding stays inside the loop so that the range test sees the
                              // value that will be stored.
                              if (r.integer) x = std::floor(x + 0.5);
                            } while (!(r.min <= x && x <= r.max));
                            g[i] = x;
                          }
                        });
}

intptr_t BoundaryMutation(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                          intptr_t argument1, intptr_t) {
  return RecipeOperator("Boundary mutation", GX_OP_MSG_MUTATE, handle, chromosome, query, message, argument1,
                        [](const MethodCall& call) {
                          double rate = CurrentMutationRate(call.pop, call.c);
                          double* g = call.genes(call.child());
                          // Each gene picked by the rate jumps to one of its bounds, both equally
                          // likely; its old value plays no part.
                          for (int32_t i = 0; i < call.n; ++i)
                            if (call.uniform() < rate)
                              g[i] = call.randomInteger(2) != 0 ? call.ranges[i].max : call.ranges[i].min;
                        });
}

intptr_t NonUniformMutation(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                            intptr_t argument1, intptr_t) {
  return RecipeOperator("Non-uniform mutation", GX_OP_MSG_MUTATE, handle, chromosome, query, message, argument1,
                        [](const MethodCall& call) {
                          double rate = CurrentMutationRate(call.pop, call.c);
                          double trials = call.pop.record->validTrialCount;
                          // The horizon starts at 100 trials per organism and grows tenfold once
                          // more than 99 percent of it is used. With 50 organisms it is 5000, and
                          // 50000 at 4960 valid trials. This keeps the exponent below at about
                          // 0.01 or more, and mutation steps widen again after each growth.
                          double horizon = 100.0 * call.organisms();
                          while (0.99 * horizon < trials) horizon *= 10;
                          double* g = call.genes(call.child());
                          for (int32_t i = 0; i < call.n; ++i) {
                            if (call.uniform() >= rate) continue;
                            const GeneRangeRecord& r = call.ranges[i];
                            double v = call.uniform();
                            // s is the part of the way to the bound, and it shrinks as the trials
                            // near the horizon. For v = 0.5 it is 1 - 0.25 = 0.75 at the start,
                            // but about 0.13 when nine tenths of the horizon are used.
                            double s = v == 0 ? 1 : 1 - std::pow(v * v, 1 - trials / horizon);
                            // Since s lies within 0 .. 1, the gene stays in its range without a
                            // clamp. In 0 .. 10 with g = 4, s = 0.75 gives 1 on the way down or
                            // 8.5 on the way up.
                            double x =
                                call.randomInteger(2) == 0 ? g[i] - (g[i] - r.min) * s : g[i] + (r.max - g[i]) * s;
                            g[i] = r.integer ? std::floor(x + 0.5) : x;
                          }
                        });
}

}  // namespace gx
