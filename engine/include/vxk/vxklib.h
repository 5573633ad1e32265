// The engine library VXKLIB32: instances, messages and file utilities. Every export except VXK4_Init and
// VXK4_Free acts on the instance this process attached to last; its instance argument selects nothing.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

// Instances: handles are the slot number 0 to 255 with bit 31 set.
VXK_API int32_t VXK4_Init(int32_t id);
VXK_API int32_t VXK_Init(void);
VXK_API int16_t VXK4_Free(int32_t handle);
VXK_API int16_t VXK_Free(int32_t handle);
VXK_API int32_t VXK4_GetHandle(int32_t* handle);
VXK_API int32_t VXK_GetHandle(int32_t* handle);

// Messages and language. The buffer of an error message holds at least 257 bytes.
VXK_API int16_t VXK4_GetErrorMessage(int32_t code, char* buffer);
VXK_API int16_t VXK_GetErrorMessage(int32_t code, char* buffer);
VXK_API int16_t VXK4_GetLanguageId(void);
VXK_API int16_t VXK_GetLanguageId(void);

// Worksheet functions: the current simulation and iteration, counted from 1; 0 outside a simulation.
VXK_API int16_t CurrentSim(void);
VXK_API int32_t CurrentIter(void);

// Files, memory and keys.
VXK_API int32_t VXK4_FileTime(const char* path);
VXK_API int32_t VXK_FileTime(const char* path);
VXK_API int16_t VXK4_RenameFile(const char* newPath, const char* oldPath);
VXK_API int16_t VXK_RenameFile(const char* newPath, const char* oldPath);
VXK_API uint32_t VXK4_CopyMemory(void* destination, const void* source, int32_t offset, uint32_t count);
VXK_API uint32_t VXK_CopyMemory(void* destination, const void* source, int32_t offset, uint32_t count);
VXK_API int16_t VXK4_Key(void);
VXK_API int16_t VXK_Key(void);
VXK_API int16_t VXK4_GetNumLockState(void);
VXK_API int16_t VXK_GetNumLockState(void);
VXK_API int16_t VXK4_SetNumLockState(int32_t on);
VXK_API int16_t VXK_SetNumLockState(int32_t on);
