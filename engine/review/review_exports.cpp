// The review exports: the path picks the form (an existing compound file, else the plain file).
#include <exception>
#include <filesystem>
#include <new>

#include <vexa/compound/compound_file.h>

#include "instance_table.h"
#include "review_forms.h"
#include "review_status.h"
#include "vxk/review_files.h"

using namespace vxk;

namespace {

bool NamesCompoundFile(const std::filesystem::path& path) {
  try {
    return vexa::compound::isCompoundFile(path);
  } catch (const std::exception&) {
    return false;  // missing or unreadable: the plain form
  }
}

// Both directions share this one path and differ only in the two functions passed in. The run
// comes from AttachedInstance; inst does not select it and is only handed on to the compound form.
// Exceptions derived from std::exception end here as status codes, so they do not reach callers of
// the exports.
template <typename Save, typename Load>
int16_t SaveOrLoad(int32_t inst, const char* path, Save plain, Load inCompound) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !path) return kReviewParameterError;
  try {
    const std::filesystem::path file(path);
    return NamesCompoundFile(file) ? inCompound(inst, *state, file) : plain(*state, file);
  } catch (const std::bad_alloc&) {
    return kReviewOutOfMemory;
  } catch (const std::exception&) {
    return kReviewOpenError;
  }
}

}  // namespace

int16_t VXK4_SaveReview(int32_t inst, const char* path) {
  return SaveOrLoad(inst, path, SavePlainReview, SaveCompoundReview);
}
int16_t VXK_SaveReview(int32_t inst, const char* path) { return VXK4_SaveReview(inst, path); }

int16_t VXK4_LoadReview(int32_t inst, const char* path) {
  return SaveOrLoad(inst, path, LoadPlainReview, LoadCompoundReview);
}
int16_t VXK_LoadReview(int32_t inst, const char* path) { return VXK4_LoadReview(inst, path); }
