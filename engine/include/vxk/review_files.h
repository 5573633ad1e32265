/* Review files: a finished or interrupted run kept on disk so that its results can be shown again. When
 * the path names an existing compound file (a project file), the run goes into its stream "VXKLIB Data";
 * otherwise into a plain review file (832-byte header, then the outputs' values) with the kept inputs'
 * samples beside it (extension ".QLS" for a ".QLD" review file, ".SMP" otherwise). Loading reads either
 * form into the attached instance and its results store.
 *
 * Paths are UTF-8. A save replaces an existing file only once the new one is complete. Statuses: 0; 1 no
 * attached instance, or a count too large for the plain file's 16-bit fields; 11 out of disk space; 12 out
 * of memory; 22 the file, storage or stream cannot be opened or created; 24 a failed write of the stream;
 * 25 a short read, or a file whose counts do not fit together; 39 the samples file cannot be created;
 * and the results store's statuses. */
#pragma once

#include <stdint.h>

#include "vxk/export.h"

VXK_API int16_t VXK4_SaveReview(int32_t inst, const char* path);
VXK_API int16_t VXK_SaveReview(int32_t inst, const char* path);
VXK_API int16_t VXK4_LoadReview(int32_t inst, const char* path);
VXK_API int16_t VXK_LoadReview(int32_t inst, const char* path);
