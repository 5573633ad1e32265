// The engine library VXKLIB32: correlation of inputs by rank order (the worksheet functions, the
// correlation-matrix list and its correlated random numbers), the correlation-matrix check and the CRC-32
// of the developer's kit.
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/floating_point_array.h"
#include "vxk/sample_result_array.h"

// CRC-32 of n bytes (reflected, polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion: the complement
// of the usual CRC-32). n < 1 gives 0xFFFFFFFF.
VXK_API uint32_t VXK4_CRC32(const uint8_t* data, int32_t n);

// Tests the n x n correlation matrix (row-major; its upper triangle with the diagonal) by its smallest
// eigenvalue. *wasInvalid: 1 when the matrix is not a usable correlation matrix. corrected (may be null)
// receives the lower triangle mirrored, with the off-diagonal terms shrunk when the matrix was invalid.
// Returns 0; 1 when matrix is null; 2 when the eigenvalues cannot be computed (then *wasInvalid is 1 and
// corrected is untouched);
// 12 when out of memory (outputs untouched).
VXK_API int16_t VXK4_CheckCorrelationMatrix(int32_t n, const double* matrix, double* corrected, int16_t* wasInvalid);

// ---- Correlation worksheet functions (plain forms, called by the worksheet forms and the kit) ----
// Each stands in a formula in front of the distribution whose sample it correlates, and leaves one
// uniform for it. inputNumber is that distribution's call number in the run. The result record (see
// vxk/sample_result_array.h) has 2 rows, 1 column: [status, 0]; a status other than 0 makes the cell an
// error. The instance argument selects nothing: the process's attached instance is used.
// The independent input of the pair `name`.
VXK_API struct SampleResultArray* Indep(int32_t instance, int16_t inputNumber, const char* name);
// A dependent input of the pair `name`, with its rank-correlation coefficient (-1 to 1).
VXK_API struct SampleResultArray* Dep(int32_t instance, int16_t inputNumber, const char* name, double coefficient);
// The input takes column `position` (from 1) of the n x n matrix; every input naming the same matrix is
// one group, whose samples are made for blocks of iterations at once.
VXK_API struct SampleResultArray* Corrmat(int32_t instance, int16_t inputNumber,
                                          const struct FloatingPointArray* matrix, int16_t position);
// The independent and a dependent member of the pair group `name` (samples made for blocks at once).
VXK_API struct SampleResultArray* Indepc(int32_t instance, int16_t inputNumber, const char* name);
VXK_API struct SampleResultArray* Depc(int32_t instance, int16_t inputNumber, const char* name, double coefficient);

// Whether the range argument read last held a blank cell.
VXK_API void VXK4_SetRangeHasBlanks(int32_t instance, int16_t flag);
VXK_API void VXK_SetRangeHasBlanks(int16_t flag);
// Frees the groups' samples; keep 0 also forgets the groups, any other keep has them made again.
VXK_API void VXK4_FreeDepcMemory(int32_t instance, int16_t keep);
VXK_API void VXK_FreeDepcMemory(int16_t keep);

// ---- Correlation-matrix list: named matrices with named instances, for sampling during simulation ----
// Empty the list; Initialize also makes it active (a simulation start then leaves the groups alone).
VXK_API int16_t VXK4_InitializeCorrelations(int32_t instance);
VXK_API int16_t VXK4_FreeCorrelations(int32_t instance);
// Registers column `column` (from 0) of instance `instanceName` of the n x n matrix `matrixName` (names
// without regard to case); an existing matrix takes the new values when they differ. The indices go to
// *matrixIndex and *instanceIndex (either may be null). 0; 1 bad arguments; 12 out of memory (the list
// unchanged); 35 column outside 0 .. n-1.
VXK_API int16_t VXK4_AddCorrelationMatrix(int32_t instance, int32_t n, const double* matrix, const char* matrixName,
                                          const char* instanceName, int32_t column, int32_t* matrixIndex,
                                          int32_t* instanceIndex);
// count pairs of uniforms (x[i], y[i]) with rank correlation `coefficient`, each of x and y one in each
// of count strata; the same for every call with the same arguments. 0; 1 bad arguments; 12 out of memory.
VXK_API int16_t VXK4_GetCorrelatedRandomNumbers(double coefficient, int32_t count, double* x, double* y);
