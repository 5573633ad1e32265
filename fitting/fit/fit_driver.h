// The fit driver: the domain classes of the fittable ids and the dispatch to each family's estimator,
// curve-fit start and log-likelihood.
#pragma once

#include <cstdint>

#include "dist_object.h"
#include "fit_result.h"
#include "input_data_set.h"

namespace tailrix {

enum class DomainClass { Bounded, Discrete, Unbounded, Positive, Geometric, Pareto };

// The whole fit of the export: the record is created in every case (null only when memory runs out).
int16_t FitDistribution(const InputDataSet& input, int16_t mode, const DistObject& given, FitResultRecord*& result);
int16_t CheckFitDomain(int16_t id, const InputDataSet& input);
int16_t EstimateParameters(const InputDataSet& input, FitResultRecord& result);
// start and steps begin as the id's defaults; the family's start fills them.
int16_t GetCurveFitStart(int16_t id, const InputDataSet& input, DistObject& start, DistObject& steps);
double FitCalcLogL(const InputDataSet& input, const DistObject& distribution);

}  // namespace tailrix
