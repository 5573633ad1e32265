// The engine library VXKLIB32: the correlation-matrix check and the CRC-32 of the developer's kit. Neither
// needs an engine instance.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

// CRC-32 of n bytes (reflected, polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion: the complement
// of the usual CRC-32). n < 1 gives 0xFFFFFFFF.
VXK_API uint32_t VXK4_CRC32(const uint8_t* data, int32_t n);

// Tests the n x n correlation matrix (row-major; its upper triangle with the diagonal) by its smallest
// eigenvalue. *wasInvalid: 1 when the matrix is not a usable correlation matrix. corrected (may be null)
// receives the lower triangle mirrored, with the off-diagonal terms shrunk when the matrix was invalid.
// Returns 0; 1 when matrix is null; 2 when the eigenvalues cannot be computed (then *wasInvalid is 1 and
// corrected is untouched);
// 12 when out of memory (outputs untouched).
VXK_API int16_t VXK4_CheckCorrelationMatrix(int32_t n, const double* matrix, double* corrected,
                                            int16_t* wasInvalid);
