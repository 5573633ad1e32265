// The codes that the distribution and fitting classes return (their texts are in the program's message
// table).
#pragma once

#include "error_codes.h"

namespace vxkmodel::errors {
// Callers test for a code other than 0 and pass it on unchanged, so 0 must stay reserved for
// success.
inline constexpr ErrorCode CouldNotOpenFile = -4203;
inline constexpr ErrorCode WriteError = -4206;
// ReadCurveDefinition also returns this for an unknown source type, not only when reading fails.
inline constexpr ErrorCode ReadError = -4207;
inline constexpr ErrorCode WrongTabActive = -4308;
inline constexpr ErrorCode InvalidNumberOfDataPoints = -4400;
inline constexpr ErrorCode LinkNotFound = -4401;
inline constexpr ErrorCode NotLinked = -4403;
inline constexpr ErrorCode NothingToFit = -4404;
inline constexpr ErrorCode TooManyPredefined = -4405;
inline constexpr ErrorCode MissingName = -4406;
inline constexpr ErrorCode LinkedCell = -4407;
// The list isn't in numeric order, so compare a new value with all of it before adding one.
inline constexpr ErrorCode EditFailed = -4006;
// ArtistCurve::MakeDistribution returns this unless the curve is complete.
inline constexpr ErrorCode InvalidDistribution = -4500;
inline constexpr ErrorCode MissingArgument = -4502;
inline constexpr ErrorCode InvalidArgument = -4503;
inline constexpr ErrorCode ArgumentNotIntegral = -4504;
inline constexpr ErrorCode WrongNumberOfArguments = -4505;
inline constexpr ErrorCode TableNotOneLine = -4508;
inline constexpr ErrorCode InvalidReference = -4904;
inline constexpr ErrorCode SheetNotCreated = -4911;
inline constexpr ErrorCode FitCancelled = -3077;
inline constexpr ErrorCode InsufficientData = -3011;
}  // namespace vxkmodel::errors
