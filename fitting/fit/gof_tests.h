// The goodness-of-fit tests of a fit (chi-square, Kolmogorov-Smirnov, Anderson-Darling) and the tables of
// critical values the families own for fits with estimated parameters.
#pragma once

#include <cstdint>

#include "fit_result.h"
#include "input_data_set.h"

namespace tailrix {

// Fills the three test records (or, for curve data, the curve error) of a fitted result.
int16_t RunGofTests(const InputDataSet& input, FitResultRecord& result);

// The chi-square value exceeded with probability alpha.
double ChiSqCriticalValue(double degreesOfFreedom, double alpha);
int16_t AlphaToCriticalValueIndex(double alpha);

// Sets pLow, pHigh (and the flag on an exact hit) from the statistic and the critical values present.
void SetPValueBracket(GofTestRecord& record);

// Family tables: each writes critical values at the levels it has, adjusted by the record's count.
void ExponCriticalKS(bool lowerFixed, GofTestRecord& record);
void ExponCriticalAD(bool lowerFixed, GofTestRecord& record);
void ExtvalueCriticalKS(GofTestRecord& record);
void ExtvalueCriticalAD(GofTestRecord& record);
void LogisticCriticalKS(GofTestRecord& record);
void LogisticCriticalAD(GofTestRecord& record);
void NormalCriticalKS(GofTestRecord& record);
void NormalCriticalAD(GofTestRecord& record);
void ChisqCriticalAD(double nu, GofTestRecord& record);
void GammaCriticalAD(double alpha, GofTestRecord& record);
void RayleighCriticalKS(GofTestRecord& record);
void RayleighCriticalAD(GofTestRecord& record);

// The survival function of the limiting Kolmogorov distribution: 2 sum (-1)^(k-1) exp(-2 k^2 lambda^2).
double KolmogorovSurvival(double lambda);

}  // namespace tailrix
