// The names of the system's worksheet functions that the formula queries tell apart, without the "Vexa" prefix.
#pragma once

#include <array>
#include <string_view>

namespace vxk::parser {

inline constexpr std::string_view VexaPrefix = "Vexa";

// The 41 distribution families, the vary and table forms, the Multi forms of the families, then the Multi forms
// of vary and the automatic vary.
// clang-format off
inline constexpr std::array<std::string_view, 88> DistributionFunctionNames = {
    "beta", "betageneral", "betasubj", "binomial", "chisq", "cumul", "discrete", "duniform", "erf", "erlang",
    "expon", "extvalue", "gamma", "general", "geomet", "histogrm", "hypergeo", "intuniform", "invgauss",
    "logistic", "loglogistic", "lognorm", "lognorm2", "negbin", "normal", "pareto", "pareto2", "pearson5",
    "pearson6", "pert", "poisson", "rayleigh", "student", "texpon", "tlognorm", "tnormal", "tpareto2", "triang",
    "trigen", "uniform", "weibull", "vary", "varytable", "simtable", "betamulti", "betageneralmulti",
    "betasubjmulti", "binomialmulti", "chisqmulti", "cumulmulti", "discretemulti", "duniformmulti", "erfmulti",
    "erlangmulti", "exponmulti", "extvaluemulti", "gammamulti", "generalmulti", "geometmulti", "histogrmmulti",
    "hypergeomulti", "intuniformmulti", "invgaussmulti", "logisticmulti", "loglogisticmulti", "lognormmulti",
    "lognorm2multi", "negbinmulti", "normalmulti", "paretomulti", "pareto2multi", "pearson5multi", "pearson6multi",
    "pertmulti", "poissonmulti", "rayleighmulti", "studentmulti", "texponmulti", "tlognormmulti", "tnormalmulti",
    "tpareto2multi", "triangmulti", "trigenmulti", "uniformmulti", "weibullmulti", "varymulti", "varymultitable",
    "autovary",
};
// clang-format on

// Indexed by property kind.
inline constexpr std::array<std::string_view, 12> PropertyFunctionNames = {
    "Name", "Collect", "Shift", "Truncate", "Lock", "Fit", "Corrmat", "Indepc", "Depc", "Indep", "Dep", "Stress",
};

inline constexpr std::array<std::string_view, 12> StatisticsFunctionNames = {
    "Min", "Max", "Range", "Mean", "StdDev", "Variance", "Skewness", "Kurtosis", "Mode", "Data", "Target", "Percentile",
};

inline constexpr std::string_view OutputFunctionName = "VexaOutput";

}  // namespace vxk::parser
