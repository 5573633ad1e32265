/*
 * Holds two constant tables of registration rows, one for procedures of the add-in and one for
 * procedures of the engine, and hands each out as a read-only span. A row ties a procedure name to
 * the name used in a worksheet, a type text, a macro type, a category and help texts. A reader of
 * a span takes the argument names from stringId or argumentText and turns the category into its
 * heading with CategoryName. The tables are compile-time data with no mutable state behind them,
 * so the three functions need no set-up and can be called in any order.
 */
#include "registration_tables.h"

namespace kestra {
namespace {

using enum MacroType;
using enum Category;

// The argument helps the what-if functions share.
constexpr const char* kExpectedValueHelp =
    "is the value returned by the function when a What-if analysis is not underway.";
// Goes second in argumentHelp of the three rows that share the range helps: VexaVary, VexaAutoVary
// and VexaVaryMulti. Help texts are tied to arguments by place alone, so this one must stay right
// after kExpectedValueHelp. Those rows leave argumentText empty and carry stringId 100, so the
// argument names come from the string table; if the order of names in that text changes, the order
// of the help texts has to change with it. The wording starts with "is" so that it reads on from
// the argument's name.
constexpr const char* kLowRangeHelp = "is the low end of the range.";
// Goes third, straight after the low end. That low must not exceed high is not stated here, and a
// RegistrationRecord has no field for limits: it describes a procedure and its arguments but does
// not test their values. The same constant serves three rows, so a change of wording shows in each
// of them. A row that needs other words has to be given its own literal, as VexaVaryTable and
// VexaVaryMultiTable do for their second argument.
constexpr const char* kHighRangeHelp = "is the high end of the range.";
// Goes fourth. The number entered for this argument decides how the two range ends before it are
// read: as percentages for type 0, as distances to either side for type 1, as the limits
// themselves for type 2. So a low of 5 and a high of 20 mean "from 5 to 20" only under type 2. The
// compiler joins the two pieces of the literal without adding anything, so the blank at the end of
// the first piece is needed to keep "entered" and "min" apart.
constexpr const char* kRangeTypeHelp =
    "is optional. Type 0 indicates a percentage range, Type 1 indicates a -/+ range, Type 2 indicates the entered "
    "min and max are actual values.";
// Goes fifth. In Excel's type codes P passes an argument as an OPER, which can hold a number, a
// text, an error or the mark of a missing argument; that is how a procedure can tell an omitted
// step count from an entered one. The same freedom means that the type text does not enforce the
// positive integer asked for here. The sentence informs the user, and a test of the value belongs
// to the procedure that receives it.
constexpr const char* kStepsHelp =
    "is an optional argument, specifying the number of steps in the input. Must be a positive integer.";
// Goes sixth and is the last of the shared texts. The quotes inside it are escaped because the
// user has to type the distribution as a text in the formula; a bare UNIFORM would be read by
// Excel as a defined name. argumentHelp has 20 places, so after these six the other 14 are null
// pointers through aggregate initialisation, and code that reads a row has to treat null as "no
// help here". The type text of these rows describes more than six arguments, so the later ones
// have no help text.
constexpr const char* kVaryDistributionHelp =
    "is the distribution across the range: \"TRIANG\", \"UNIFORM\", \"TRIGEN\" or \"NORMAL\", written in quotes.";

// clang-format off
constexpr RegistrationRecord kAddinRows[] = {
    {"SetupSim", "IJJIFIIIJAIAIAA", "VexaSetupSim", 0, "", Command, Distribution, "", {}},
    {"RunPieceOfSim", "IJJ", "VexaRunPieceOfSim", 0, "", Command, Distribution, "", {}},
    {"CleanupSim", "I", "VexaCleanupSim", 0, "", Command, Distribution, "", {}},
    {"SetProcessPriority", "II", "VexaSetProcessPriority", 0, "", Command, Distribution, "", {}},
    {"XllVary", "PPPPPPPPP!", "VexaVary", 100, "", Function, Quillon,
     "Specifies an input variable in a What-If analysis with a range defined by minimum and maximum.",
     {kExpectedValueHelp, kLowRangeHelp, kHighRangeHelp, kRangeTypeHelp, kStepsHelp, kVaryDistributionHelp}},
    {"XllVary", "PPPPPPPPP!", "VexaAutoVary", 100, "", Function, Quillon,
     "Specifies an input variable in a What-if analysis that was automatically entered by Quillon.",
     {kExpectedValueHelp, kLowRangeHelp, kHighRangeHelp, kRangeTypeHelp, kStepsHelp, kVaryDistributionHelp}},
    {"XllVaryMulti", "PPPPPPPPP!", "VexaVaryMulti", 100, "", Function, Quillon,
     "Specifies an input variable for use in both a What-if analysis and a Multi-Way What-if analysis.",
     {kExpectedValueHelp, kLowRangeHelp, kHighRangeHelp, kRangeTypeHelp, kStepsHelp, kVaryDistributionHelp}},
    {"XllVaryTable", "PPPPP!", "VexaVaryTable", 101, "", Function, Quillon,
     "Specifies an input variable for a What-if analysis along with a table of values to substitute for the "
     "input. Any number of values can be included.",
     {kExpectedValueHelp,
      "designates the values to be sampled. The table can be directly entered in the function or a reference to "
      "the location of the table can be entered."}},
    {"XllVaryMultiTable", "PPPPP!", "VexaVaryMultiTable", 101, "", Function, Quillon,
     "Specifies an input variable for both a What-if analysis and a Multi-Way What-if analysis, along with a "
     "table of values to substitute for the input.",
     {kExpectedValueHelp,
      "designates the values to be substituted. The table can be directly entered in the function or a reference "
      "to the location of the table can be entered."}},
    {"VexaExec", "IC", "xVexaExec", 0, "", Command, Distribution, "", {}},
    {"VexaSetApp", "II", "xVexaSetApp", 0, "", Command, Distribution, "", {}},
    {"DoSim1", "IIJIFIIIJIIIAI", "xDoSim", 0, "", Command, Distribution, "", {}},
    {"VexaFindFuncs", "I", "xVexaFindFuncs", 0, "", Command, Distribution, "", {}},
    {"VexaFindOutputs", "I", "xVexaFindOutputs", 0, "", Command, Distribution, "", {}},
    {"VexaFindLabel", "IP!", "xVexaFindLabel", 0, "", Command, Distribution, "", {}},
    {"VexaProcessVaryFuncs", "II", "xVexaProcessVaryFuncs", 0, "", Command, Quillon, "", {}},
    {"NonSimRecalc", "I", "xNonSimRecalc", 0, "", Command, Distribution, "", {}},
    {"VexaButton", "II", "xVexaButton", 0, "", Command, Distribution, "", {}},
    {"VexaGetCellPrec", "ICII", "xVexaGetCellPrec", 0, "", Command, Distribution, "", {}},
    {"VexaParseCleanup", "", "xVexaParseCleanup", 0, "", Command, Distribution, "", {}},
    {"VexaTempSheetName", "", "xVexaTempSheetName", 0, "", Command, Distribution, "", {}},
    {"VexaGetString", "C", "xVexaGetString", 0, "", Command, Distribution, "", {}},
    {"VexaStringSubst", "II", "xVexaStringSubst", 0, "", Command, Distribution, "", {}},
    {"VexaReturnFullyQualifiedCellAddr", "CR!", "VexaReturnFullyQualifiedCellAddr", 0, "", Hidden, Statistics,
     "", {}},
    {"GetExcelHwnd", "J", "VexaGetExcelHwnd", 0, "", Command, Distribution, "", {}},
    {"GetExcelProcessId", "J", "VexaGetExcelProcessId", 0, "", Command, Distribution, "", {}},
    {"GetKestraInstanceId", "J", "VexaGetKestraInstanceId", 0, "", Command, Distribution, "", {}},
    {"VexaCorrelate", "RPPPPP", "Vexa.Correlate", 102, "", Command, Distribution, "", {}},
    {"VexaAddOutput", "RPP", "Vexa.Add.Output", 103, "", Command, Distribution, "", {}},
    {"VexaShowInputs", "R", "Vexa.Show.Inputs", 0, "", Command, Distribution, "", {}},
    {"VexaNameInput", "RPPP", "Vexa.Name.Input", 104, "", Command, Distribution, "", {}},
    {"VexaSimulate", "RPPPPPPPPPPPPP", "Vexa.Simulate", 105, "", Command, Distribution,
     "Starts a simulation in Excel using the specified simulation parameters.",
     {"is the number of simulations to be executed.",
      "is the number of iterations to be executed.",
      "specifies the sampling type, where 1=Monte Carlo and 2=Latin Hypercube.",
      "specifies whether to collect samples, where 0 = no samples collected and 1 = samples collected.",
      "specifies whether to invoke auto stop when convergence is reached, where 1 = invoke auto stop using the "
      "current convergence threshold and 0 = no auto stop.",
      "specifies how often to monitor convergence. 0 = no convergence monitoring and non-zero = invoke "
      "convergence monitoring, checking on iteration intervals equaling the entered value.",
      "is the percentage change allowed for a converged distribution.",
      "is the random number generator seed desired.",
      "specifies whether to update display during a simulation, where 0 = no display update and 1 = update "
      "display.",
      "specifies macro execution, where 0 = no macro, 1 = execute before simulation, 2 = execute before each "
      "iteration's recalc., 3 = execute after each iteration's recalc, 4 = execute after each simulation.",
      "is the name of the macro to be executed, surrounded by quotation marks. Must be a fully qualified "
      "reference.",
      "specifies whether multi-tasking is allowed, where 0 = no multi-tasking possible and 1 = multi-tasking "
      "allowed.",
      "specifies whether to pause on error, where 0 = don't pause the simulation when errors occur and 1 = pause "
      "the simulation when an error occurs in an output cell."}},
    {"VexaShowResult", "RPPPP", "Vexa.Show.Result", 106, "", Command, Distribution, "", {}},
    {"VexaEditGraph", "RPPPPPPPPPPPPPPPPP", "Vexa.Edit.Graph", 107, "", Command, Distribution, "", {}},
    {"VexaEditSumm", "RPPPPPPPPPPPPPPPPPPPPP", "Vexa.Edit.Summ", 108, "", Command, Distribution, "", {}},
    {"VexaScenario", "RPPP", "Vexa.Scenario", 109, "", Command, Distribution, "", {}},
    {"VexaSetFilter", "RPPPPPP", "Vexa.Set.Filter", 110, "", Command, Distribution, "", {}},
    {"VexaCopy", "RP", "Vexa.Copy", 111, "", Command, Distribution, "", {}},
    {"VexaOpen", "RP", "Vexa.Open", 112, "", Command, Distribution, "", {}},
    {"VexaSave", "RP", "Vexa.Save", 113, "", Command, Distribution, "", {}},
    {"VexaCalcTarget", "RPPP", "Vexa.Calc.Target", 114, "", Command, Distribution, "", {}},
    {"VexaReport", "RPPPPPPPPPP", "Vexa.Report", 115, "", Command, Distribution, "", {}},
    {"VexaExcelOpen", "RPPPPPPPPPPPPPP", "Vexa.Excel.Open", 0,
     "file_text,update_links,read_only,format,prot_pwd,write_res_pwd,ignore_rorec,file_origin,custom_delimit,"
     "add_logical,editable,file_access,notify_logical,converter",
     Command, Distribution, "", {}},
    {"QuinAddOutput", "RPP", "Quin.Add.Output", 103, "", Command, Quillon, "", {}},
    {"QuinAnalyze", "RPPPPPPP", "Quin.Analyze", 116, "", Command, Quillon, "", {}},
    {"QuinCopy", "RP", "Quin.Copy", 111, "", Command, Quillon, "", {}},
    {"QuinEditGraph", "RPPPPPPPPPPPPPPP", "Quin.Edit.Graph", 117, "", Command, Quillon, "", {}},
    {"QuinNameInput", "RPPP", "Quin.Name.Input", 104, "", Command, Quillon, "", {}},
    {"QuinOpen", "RP", "Quin.Open", 112, "", Command, Quillon, "", {}},
    {"QuinReport", "RPPPPPPPPP", "Quin.Report", 118, "", Command, Quillon, "", {}},
    {"QuinSave", "RP", "Quin.Save", 113, "", Command, Quillon, "", {}},
    {"QuinShowInputs", "R", "Quin.Show.Inputs", 0, "", Command, Quillon, "", {}},
    {"QuinShowResult", "RPPP", "Quin.Show.Result", 119, "", Command, Quillon, "", {}},
    {"VexaMin", "PRP!", "VexaMin", 0, "Data source, sim #", Function, Statistics,
     "Returns the minimum value of the simulated distribution for the cell, output, or input.", {}},
    {"VexaMax", "PRP!", "VexaMax", 0, "Data source, sim #", Function, Statistics,
     "Returns the maximum value of the simulated distribution for the cell, output, or input.", {}},
    {"VexaRange", "PRP!", "VexaRange", 0, "Data source, sim #", Function, Statistics,
     "Returns the minimum-maximum range of the simulated distribution for the cell, output, or input.", {}},
    {"VexaMean", "PRP!", "VexaMean", 0, "Data source, sim #", Function, Statistics,
     "Returns the mean value of the simulated distribution for the cell, output, or input.", {}},
    {"VexaStdDev", "PRP!", "VexaStdDev", 0, "Data source, sim #", Function, Statistics,
     "Returns the standard deviation of the simulated distribution for the cell, output, or input.", {}},
    {"VexaVariance", "PRP!", "VexaVariance", 0, "Data source, sim #", Function, Statistics,
     "Returns the variance of the simulated distribution for the cell, output, or input.", {}},
    {"VexaSkewness", "PRP!", "VexaSkewness", 0, "Data source, sim #", Function, Statistics,
     "Returns the skewness of the simulated distribution for the cell, output, or input.", {}},
    {"VexaKurtosis", "PRP!", "VexaKurtosis", 0, "Data source, sim #", Function, Statistics,
     "Returns the kurtosis of the simulated distribution for the cell, output, or input.", {}},
    {"VexaMode", "PRP!", "VexaMode", 0, "Data source, sim #", Function, Statistics,
     "Returns the mode of the simulated distribution for the cell, output, or input.", {}},
    {"VexaData", "PRJP!", "VexaData", 0, "Data source, data point, sim #", Function, Statistics,
     "Returns the value for the cell, output, or input for the specified iteration.", {}},
    {"VexaTarget", "PRBP!", "VexaTarget", 0, "Data source, target X value, sim #", Function, Statistics,
     "Returns the cumulative probability for target value in the simulated distribution for the cell, output, or "
     "input.",
     {}},
    {"VexaPercentile", "PRBP!", "VexaPercentile", 0, "Data source, percent value, sim #", Function, Statistics,
     "Returns the value of the entered percentile of the simulated distribution of the cell, output, or input.", {}},
    {"VexaResultsGraph", "CRRPPPPPPPPP", "VexaResultsGraph", 0,
     "data source, default range, graph type, Excel format, left x delimiter, right x delimiter, min x, max x, "
     "x scale, title, sim#",
     Function, Statistics, "Places a graph of simulation results in a spreadsheet.", {}},
    {"VexaOutput", "PPPR", "VexaOutput", 0, "\"name\", \"range name\", position in range", Function, Statistics,
     "Specifies simulation output cell.",
     {"is an optional argument specifying the name of a single element output range.",
      "is an optional argument, and is used when a multiple element output range is identified.",
      "is an optional argument specifying the position of the output cell in the range."}},
    {"VexaName", "PP", "VexaName", 0, "Input name", Function, Input,
     "Names the input distribution in which the function is used as an argument.", {}},
    {"VexaCollect", "P", "VexaCollect", 0, "", Function, Input,
     "Causes samples to be collected during a simulation for the distribution in which the Collect function is "
     "included.",
     {}},
    {"VexaShift", "PP", "VexaShift", 0, "Shift", Function, Input,
     "Causes all sampled values for a distribution to be shift by the specified amount.", {}},
    {"VexaTruncate", "PPP", "VexaTruncate", 0, "minimum, maximum", Function, Input,
     "Truncates the input distribution in which the function is used as an argument. Restricts samples drawn to "
     "values within the entered min-max range.",
     {}},
    {"VexaStress", "PPPP", "VexaStress", 0, "lower probability, upper probability, use stress", Function, Input, "",
     {}},
    {"VexaLock", "P", "VexaLock", 0, "", Function, Input,
     "Forces all samples of the distribution to be the expected value.", {}},
    {"VexaFit", "PJJC", "VexaFit", 0, "", Hidden, Input, "", {}},
    {"VexaCDS", "PRPJPP", "VexaCDS", 0, "", Hidden, Input, "", {}},
    {"VexaInputName", "PJ!", "VexaInputName", 0, "", Hidden, Statistics, "", {}},
    {"VexaOutputName", "PJ!", "VexaOutputName", 0, "", Hidden, Statistics, "", {}},
    {"VexaInputIndex", "PC!", "VexaInputIndex", 0, "", Hidden, Statistics, "", {}},
    {"VexaOutputIndex", "PC!", "VexaOutputIndex", 0, "", Hidden, Statistics, "", {}},
    {"FitLink", "CPJJJP", "FitLink", 0, "", Hidden, Input, "", {}},
    {"VexaCellIsOutput", "A", "VexaCellIsOutput", 0, "", Function, Input, "", {}},
    {"VexaCellIsInput", "A", "VexaCellIsInput", 0, "", Function, Input, "", {}},
    {"DendEvaluate", "BCPPPPPP", "DendEvaluate", 0, "", Hidden, Dendara, "", {}},
    {"DendInflEvaluate", "PCCP", "DendInflEvaluate", 0, "", Hidden, Dendara, "", {}},
    {"treeValue", "PPH", "treeValue", 0, "", Hidden, Dendara, "", {}},
    {"treeProbability", "PPH", "treeProbability", 0, "", Hidden, Dendara, "", {}},
    {"treeDecision", "PPH", "treeDecision", 0, "", Hidden, Dendara, "", {}},
    {"DendGetCellFormula", "I#", "DendGetCellFormula", 0, "", Hidden, Dendara, "", {}},
    {"DendGetTableFormulas", "IJIII#", "DendGetTableFormulas", 0, "", Hidden, Dendara, "", {}},
    {"BranchVal", "PPPP", "BranchVal", 0, "", Hidden, Dendara, "", {}},
    {"BranchProb", "PPPP", "BranchProb", 0, "", Hidden, Dendara, "", {}},
    {"DendGetTreeData", "I#", "DendGetTreeData", 0, "", Hidden, Dendara, "", {}},
};
// clang-format on
static_assert(std::size(kAddinRows) == 92);

// clang-format off
constexpr RegistrationRecord kEngineRows[] = {
    {"Beta_3", "PPPPPPPPPPP!", "VexaBeta", 0, "alpha 1, alpha 2", Function, Distribution, "", {}},
    {"BetaGeneral_3", "PPPPPPPPPPPPP!", "VexaBetaGeneral", 120, "", Function, Distribution, "", {}},
    {"BetaSubj_3", "PPPPPPPPPPPPP!", "VexaBetaSubj", 121, "", Function, Distribution, "", {}},
    {"Binomial_3", "PPPPPPPPPPP!", "VexaBinomial", 0, "n,p", Function, Distribution, "", {}},
    {"Chisq_3", "PPPPPPPPPP!", "VexaChisq", 0, "nu", Function, Distribution, "", {}},
    {"Cumul_3", "PPPPPPPPPPPPP!", "VexaCumul", 122, "", Function, Distribution, "", {}},
    {"Dep_3", "PPPPP!", "VexaDep", 123, "", Hidden, Input, "", {}},
    {"Discrete_3", "PPPPPPPPPPP!", "VexaDiscrete", 0, "{x},{p}", Function, Distribution, "", {}},
    {"Duniform_3", "PPPPPPPPPP!", "VexaDuniform", 0, "{x}", Function, Distribution, "", {}},
    {"Erf_3", "PPPPPPPPPP!", "VexaErf", 0, "h", Function, Distribution, "", {}},
    {"Erlang_3", "PPPPPPPPPPP!", "VexaErlang", 0, "m,beta", Function, Distribution, "", {}},
    {"Expon_3", "PPPPPPPPPP!", "VexaExpon", 0, "beta", Function, Distribution, "", {}},
    {"Extvalue_3", "PPPPPPPPPPP!", "VexaExtvalue", 0, "alpha,beta", Function, Distribution, "", {}},
    {"Gamma_3", "PPPPPPPPPPP!", "VexaGamma", 0, "alpha,beta", Function, Distribution, "", {}},
    {"General_3", "PPPPPPPPPPPPP!", "VexaGeneral", 124, "", Function, Distribution, "", {}},
    {"Geomet_3", "PPPPPPPPPP!", "VexaGeomet", 0, "p", Function, Distribution, "", {}},
    {"Histogrm_3", "PPPPPPPPPPPP!", "VexaHistogrm", 125, "", Function, Distribution, "", {}},
    {"Hypergeo_3", "PPPPPPPPPPPP!", "VexaHypergeo", 0, "n,D,M", Function, Distribution, "", {}},
    {"Indep_3", "PPPP!", "VexaIndep", 126, "", Hidden, Input, "", {}},
    {"IntUniform_3", "PPPPPPPPPPP!", "VexaIntUniform", 0, "min,max", Function, Distribution, "", {}},
    {"Invgauss_3", "PPPPPPPPPPP!", "VexaInvgauss", 0, "mu,lambda", Function, Distribution, "", {}},
    {"Logistic_3", "PPPPPPPPPPP!", "VexaLogistic", 0, "alpha,beta", Function, Distribution, "", {}},
    {"Loglogistic_3", "PPPPPPPPPPPP!", "VexaLoglogistic", 0, "gamma, beta, alpha", Function, Distribution, "", {}},
    {"Lognorm_3", "PPPPPPPPPPP!", "VexaLognorm", 127, "", Function, Distribution, "", {}},
    {"Lognorm2_3", "PPPPPPPPPPP!", "VexaLognorm2", 127, "", Function, Distribution, "", {}},
    {"Negbin_3", "PPPPPPPPPPP!", "VexaNegbin", 0, "s,p", Function, Distribution, "", {}},
    {"Normal_3", "PPPPPPPPPPP!", "VexaNormal", 127, "", Function, Distribution,
     "Specifies a normal distribution with the traditional \"bell shaped\" curve applicable to distributions of "
     "outcomes in many data sets.",
     {"is the entered mean of the distribution.",
      "is the entered standard deviation of the distribution and must be greater than zero."}},
    {"Pareto_3", "PPPPPPPPPPP!", "VexaPareto", 0, "theta,alpha", Function, Distribution, "", {}},
    {"Pareto2_3", "PPPPPPPPPPP!", "VexaPareto2", 0, "b,q", Function, Distribution, "", {}},
    {"Pearson5_3", "PPPPPPPPPPP!", "VexaPearson5", 0, "alpha,beta", Function, Distribution, "", {}},
    {"Pearson6_3", "PPPPPPPPPPPP!", "VexaPearson6", 0, "alpha1,alpha2,beta", Function, Distribution, "", {}},
    {"Pert_3", "PPPPPPPPPPPP!", "VexaPert", 128, "", Function, Distribution, "", {}},
    {"Poisson_3", "PPPPPPPPPP!", "VexaPoisson", 0, "lambda", Function, Distribution, "", {}},
    {"Rayleigh_3", "PPPPPPPPPP!", "VexaRayleigh", 0, "beta", Function, Distribution, "", {}},
    {"Simtable_3", "PPPPPPPPPP!", "VexaSimtable", 129, "", Function, Distribution, "", {}},
    {"Student_3", "PPPPPPPPPP!", "VexaStudent", 0, "nu", Function, Distribution, "", {}},
    {"Texpon_3", "PPPPPPPPPPPP!", "VexaTexpon", 130, "", Function, Distribution, "", {}},
    {"Tlognorm_3", "PPPPPPPPPPPPP!", "VexaTlognorm", 131, "", Function, Distribution, "", {}},
    {"Tnormal_3", "PPPPPPPPPPPPP!", "VexaTnormal", 131, "", Function, Distribution, "", {}},
    {"Tpareto2_3", "PPPPPPPPPPPPP!", "VexaTpareto2", 0, "b,q,min,max", Function, Distribution, "", {}},
    {"Triang_3", "PPPPPPPPPPPP!", "VexaTriang", 132, "", Function, Distribution, "", {}},
    {"Trigen_3", "PPPPPPPPPPPPPP!", "VexaTrigen", 133, "", Function, Distribution, "", {}},
    {"Uniform_3", "PPPPPPPPPPP!", "VexaUniform", 134, "", Function, Distribution, "", {}},
    {"Weibull_3", "PPPPPPPPPPP!", "VexaWeibull", 0, "alpha,beta", Function, Distribution, "", {}},
    {"Depc_3", "PPPPP!", "VexaDepC", 123, "", Function, Input, "", {}},
    {"Indepc_3", "PPPP!", "VexaIndepC", 126, "", Function, Input, "", {}},
    {"Corrmat_3", "PPPPP!", "VexaCorrmat", 135, "", Function, Input, "", {}},
    {"CurrentSim", "I!", "CurrentSim", 0, "", Hidden, Statistics, "", {}},
    {"CurrentIter", "J!", "CurrentIter", 0, "", Hidden, Statistics, "", {}},
    {"CurrentSim", "I!", "VexaCurrentSim", 0, "", Function, Statistics, "", {}},
    {"CurrentIter", "J!", "VexaCurrentIter", 0, "", Function, Statistics, "", {}},
    {"SampleDuringSimulation2", "PJI!", "VexaSDS2", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulation3", "PJIP!", "VexaSDS3", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulation4", "PJIPP!", "VexaSDS4", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulation5", "PJIPPP!", "VexaSDS5", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulation6", "PJIPPPP!", "VexaSDS6", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulation7", "PJIPPPPP!", "VexaSDS7", 0, "", Hidden, Distribution, "", {}},
    {"SampleDuringSimulationN", "PJIPPPPPPPPPPPPPPPPPPPP!", "VexaSDSN", 0, "", Hidden, Distribution, "", {}},
};
// clang-format on
static_assert(std::size(kEngineRows) == 58);

}  // namespace

// Uses the enumerator's number as an index into a table of headings. The result points to a string
// literal, so it stays valid after the call and the caller must not free it. The argument has to
// be one of the five named values of Category: there is no fallback heading and no range test, so
// a number cast to Category must be known to lie between 0 and 4 beforehand.
const char* CategoryName(Category category) {
  // The order has to follow the numbers in Category: Distribution 0, Input 1, Statistics 2,
  // Quillon 3, Dendara 4. The compiler does not tie the two lists together, so an enumerator
  // inserted in the middle would silently shift the headings of those after it; add a new one at
  // the end of both. Being static constexpr, the array exists once and is not filled again on each
  // call.
  static constexpr const char* kNames[] = {"VEXA Distribution", "VEXA Input", "VEXA Statistics", "Quillon", "Dendara"};
  // The cast is needed because a scoped enum does not convert to an integer by itself.
  // Category::Statistics, for example, is 2 and picks "VEXA Statistics", while Category::Quillon
  // is 3 and picks "Quillon".
  return kNames[static_cast<int>(category)];
}

// The span covers the whole static array, so it stays valid for as long as the module is loaded.
// Its length is the 92 asserted above; adding or dropping a row means changing that number too, or
// the build fails. The procedure name is not a key: XllVary stands in two rows, as VexaVary and
// VexaAutoVary, so one function serves two worksheet names and a search by procedure must allow
// for both. In a type text the first letter is the result: "IJJ" of RunPieceOfSim is a short
// result with two long arguments.
std::span<const RegistrationRecord> AddinRegistrationTable() { return kAddinRows; }
// Works like the function above, over 58 asserted rows. CurrentSim and CurrentIter each stand
// twice here, hidden under their own name and visible under the name with "Vexa" in front. The
// hidden rows VexaSDS2 to VexaSDS7 and VexaSDSN are the calls that MakeSampledFormula writes, so
// their names and type texts have to change together with that code. VexaSDS4, for example, has
// "PJIPP!": after the result come a long id, a short distribution code and two values, and "!"
// makes the function volatile.
std::span<const RegistrationRecord> EngineRegistrationTable() { return kEngineRows; }

}  // namespace kestra
