/* The compound-file library CorvCompF (CorvCompF.so): packs a folder tree into a compound file and back.
 * Paths are single-byte strings (the file system's own bytes). Every result is 0 for success or one of
 * the library's codes below; CorvCompFError gives their texts. Callers load the library by name and bind
 * the functions through the pointer types at the end. */
#ifndef VEXA_COMPOUND_CORVCOMPF_H
#define VEXA_COMPOUND_CORVCOMPF_H

#include <stdint.h>

#ifdef __cplusplus
#define CORVCOMPF_API extern "C" __attribute__((visibility("default")))
#else
#define CORVCOMPF_API __attribute__((visibility("default")))
#endif

/* The engine's review stream in the root storage of a project file. */
#define CORVCOMPF_REVIEW_STREAM "VXKLIB Data"

enum CorvCompFCode {
  CORVCOMPF_OK = 0,
  CORVCOMPF_INVALID_ARGUMENT = -6001,
  CORVCOMPF_FILE_NOT_FOUND = -6002,
  CORVCOMPF_CANNOT_OPEN_FILE = -6003,
  CORVCOMPF_NOT_COMPOUND = -6004,
  CORVCOMPF_DAMAGED = -6005,
  CORVCOMPF_CANNOT_WRITE_FILE = -6006,
  CORVCOMPF_FOLDER_NOT_FOUND = -6007,
  CORVCOMPF_CANNOT_READ_FOLDER = -6008,
  CORVCOMPF_CANNOT_WRITE_FOLDER = -6009,
  CORVCOMPF_NAME_NOT_STORABLE = -6010,
  CORVCOMPF_SPECIAL_FILE = -6011,
  CORVCOMPF_UNSAFE_NAME = -6012,
  CORVCOMPF_CANNOT_DELETE_FOLDER = -6013,
  CORVCOMPF_OUT_OF_MEMORY = -6014,
  CORVCOMPF_TOO_DEEP = -6015,
  CORVCOMPF_INTERNAL_ERROR = -6016
};

/* Packs the whole folder tree (folders become storages, files streams) into a new compound file, which
 * replaces an existing file of that name only when it is complete. Links and special files are refused. */
CORVCOMPF_API int16_t DirectoryToCompoundFile(const char* folder, const char* file);
/* Unpacks a compound file into the folder (created when missing), recreating its tree. Entries whose names
 * are not plain file names ("..", "/", "\") are refused, and nothing is written outside the folder. */
CORVCOMPF_API int16_t CompoundFileToDirectory(const char* file, const char* folder);
/* 0 when the file could be examined; *isCompound becomes 1 for a compound file, else 0. */
CORVCOMPF_API int16_t FileIsCompound(const char* file, int16_t* isCompound);
/* 0 when the compound file could be read; *hasData becomes 1 when it holds the engine's review stream. */
CORVCOMPF_API int16_t CompoundFileHasVxkLibData(const char* file, int16_t* hasData);
/* Deletes the folder and everything in it; links inside are removed, never followed. A missing folder is
 * not an error. */
CORVCOMPF_API int16_t KillDirectory(const char* folder);
/* Writes the text of one of the codes above, NUL-terminated and cut to fit, into buffer (bufferLength
 * bytes); returns its length without the NUL, or 0 for a code without a text. */
CORVCOMPF_API int32_t CorvCompFError(int16_t code, char* buffer, int32_t bufferLength);

typedef int16_t (*DirectoryToCompoundFileFn)(const char* folder, const char* file);
typedef int16_t (*CompoundFileToDirectoryFn)(const char* file, const char* folder);
typedef int16_t (*FileIsCompoundFn)(const char* file, int16_t* isCompound);
typedef int16_t (*CompoundFileHasVxkLibDataFn)(const char* file, int16_t* hasData);
typedef int16_t (*KillDirectoryFn)(const char* folder);
typedef int32_t (*CorvCompFErrorFn)(int16_t code, char* buffer, int32_t bufferLength);

#endif
