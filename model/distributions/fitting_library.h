// The fitting library's entries that the distribution and fitting classes call, bound by name when the
// program loads the library. One list gives the members and their binding; each member has the type of the
// library's own declaration, so the compiler checks every call.
#pragma once

#include <tailrix.h>

namespace vexa::win {
class Library;
}

namespace vxkmodel {

#define VXKMODEL_FITTING_ENTRIES(X)                                                                            \
  X(FitError) X(DistNew) X(DistFree) X(DistCopy) X(DistDefault) X(DistSetID) X(DistGetID) X(DistIsDiscrete)    \
  X(DistGetArg) X(DistSetArg) X(DistGetShiftFactor) X(DistSetShiftFactor) X(DistGetTruncationMin)               \
  X(DistGetTruncationMax) X(DistSetTruncationMin) X(DistSetTruncationMax) X(DistGetTableSize) X(DistGetTable)   \
  X(DistSetTable) X(DistCheckArgs) X(DistGetStats) X(DistXToY) X(DistXToP) X(DistPToX) X(DistGenerate)          \
  X(InputDefine) X(InputFree) X(InputSetBounds) X(InputFilterApply) X(InputGetDataType) X(InputIsDiscrete)      \
  X(InputGetNumDataPoints) X(InputDefineChiSqBins) X(InputWriteToFile) X(InputReadFromFile)                     \
  X(InputSpreadStringToDblArray) X(InputSpreadSort) X(InputSpreadTransform) X(FitDistribution)                  \
  X(FitDistAllowed) X(ResultFree) X(ResultGetDistPtr) X(ResultIsValid) X(ResultGetTestValue)                   \
  X(ResultGetCriticalValue) X(ResultGetPValueInfo) X(ResultGetChiSqDegreesOfFreedom) X(ResultGetChiSqNumBins)  \
  X(ResultGetChiSqBinInfo) X(ResultWriteToFile) X(ResultReadFromFile)                                         \
  X(DistGraph) X(GraphInput) X(GraphDifference) X(GraphPP) X(GraphQQ) X(GraphPP_PInputToPFit)                  \
  X(GraphPP_PFitToPInput) X(GraphQQ_QInputToQFit) X(GraphQQ_QFitToQInput) X(InputGetDataRange) X(InputGetStats) \
  X(InputPtoX) X(InputXtoP) X(InputXtoY) X(GOFCriticalValueIndexToAlpha)

struct FittingLibrary {
#define VXKMODEL_FITTING_MEMBER(name) decltype(&::name) name = nullptr;
  VXKMODEL_FITTING_ENTRIES(VXKMODEL_FITTING_MEMBER)
#undef VXKMODEL_FITTING_MEMBER
  bool bound = false;
};

// The program's binding; every member null until BindFittingLibrary.
const FittingLibrary& Tailrix();
// Binds every entry of the loaded library; throws vexa::win::LibraryError when one is missing (nothing is
// bound then).
void BindFittingLibrary(const vexa::win::Library& library);
void UnbindFittingLibrary();

}  // namespace vxkmodel
