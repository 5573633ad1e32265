/*
 * Turns a distribution kind into its family name, by table position for the dense low numbers and
 * by a switch for the scattered higher ones.
 */
#include "family_names.h"

#include <array>

namespace vxk::kit {

std::string_view FamilyName(uint8_t kind) {
  // The position is the kind, so the order must not change: entry 0 is Beta and entry 21 is
  // Normal.
  static constexpr std::array<std::string_view, 41> kFamilies = {
      "Beta",     "Binomial",    "Chisq",      "Cumul",   "Discrete", "Duniform", "Erf",      "Erlang",   "Expon",
      "Extvalue", "Gamma",       "General",    "Geomet",  "Histogrm", "Hypergeo", "Invgauss", "Logistic", "Loglogistic",
      "Lognorm",  "Lognorm2",    "Negbin",     "Normal",  "Pareto",   "Pearson5", "Pearson6", "Poisson",  "Rayleigh",
      "Student",  "Texpon",      "Tlognorm",   "Tnormal", "Triang",   "Trigen",   "Uniform",  "Weibull",  "Pert",
      "BetaSubj", "BetaGeneral", "IntUniform", "Pareto2", "Tpareto2"};
  // The views point to string literals and stay valid for the whole run.
  if (kind < kFamilies.size()) return kFamilies[kind];
  switch (kind) {
    case 80: return "Indep";
    case 81: return "Dep";
    case 82: return "Indepc";
    case 83: return "Depc";
    case 84: return "Corrmat";
    case 97: return "VaryTable";
    case 98: return "Vary";
    case 99: return "Simtable";
    default: return "Unknown";
  }
}

}  // namespace vxk::kit
