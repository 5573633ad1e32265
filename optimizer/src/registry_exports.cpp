// The exports that describe the registered solving methods and operators, and the parent-method call.
#include <gxlib/gxlib32.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "library.h"
#include "population.h"
#include "text.h"

using namespace gx;

namespace {

// Offset between the caller's numbering and the registry's; it must be added to every index handed
// back.
int32_t Base() { return Process().baseIndex; }

// The caller's index as a registry index, or -1.
int32_t MethodIndex(int32_t index) { return IndexOf(index, SolvingMethodCount()); }
int32_t OperatorIndex(int32_t index) { return IndexOf(index, OperatorCount()); }

// Text answers arrive as pointers inside an integer; an answer of 0 becomes an empty text, so
// callers can copy or compare it without a test.
const char* TextOf(intptr_t answer) { return answer ? reinterpret_cast<const char*>(answer) : ""; }

int16_t CopyDirectory(const std::string& directory, char* buffer, int16_t size) {
  int16_t length = CopyText(directory, buffer, size);
  // The slash needs room for itself and a new terminator. With size 10, a path of 8 characters
  // gets it at index 8 and the terminator at 9; a path of 9 characters stays without one. The
  // length returned counts the slash when it was added.
  if (buffer && length < size - 1) {
    buffer[length++] = '/';
    buffer[length] = '\0';
  }
  return length;
}

}  // namespace

// As in the other exports here, the lock is taken first and held until return, so an index check
// and the queries after it run under one lock.
GX_API int16_t GxSmGetCount(void) {
  LibraryLock lock;
  return static_cast<int16_t>(SolvingMethodCount());
}

GX_API int32_t GxSmGetId(int32_t index) {
  LibraryLock lock;
  int32_t m = MethodIndex(index);
  // The index is checked before the query, and the error code comes back in place of the id.
  return m < 0 ? GX_ERR_BAD_SOLVING_METHOD_NUMBER : static_cast<int32_t>(QuerySolvingMethod(m, GX_QUERY_ID, 0));
}

GX_API int32_t GxSmGetParentId(int32_t index) {
  LibraryLock lock;
  int32_t m = MethodIndex(index);
  return m < 0 ? GX_ERR_BAD_SOLVING_METHOD_NUMBER : static_cast<int32_t>(QuerySolvingMethod(m, GX_QUERY_PARENT_ID, 0));
}

GX_API int16_t GxSmGetVersion(int32_t index, char* buffer, int16_t size) {
  LibraryLock lock;
  int32_t m = MethodIndex(index);
  if (m < 0) return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
  return CopyText(TextOf(QuerySolvingMethod(m, GX_QUERY_VERSION, 0)), buffer, size);
}

GX_API int16_t GxSmGetName(int32_t index, char* buffer, int16_t size) {
  LibraryLock lock;
  int32_t m = MethodIndex(index);
  if (m < 0) return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
  return CopyText(SolvingMethodName(static_cast<int16_t>(m)), buffer, size);
}

GX_API int16_t GxSmGetIndexFromName(const char* name) {
  LibraryLock lock;
  int16_t m = SolvingMethodIndexFromName(name);
  // A negative result is an error code and must pass unshifted; adding the base would turn it into
  // another code.
  return m < 0 ? m : static_cast<int16_t>(m + Base());
}

GX_API int16_t GxSmGetHandledMessages(int32_t index, uint32_t* mask) {
  LibraryLock lock;
  int32_t m = MethodIndex(index);
  if (m < 0) return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
  // The mask is optional: with a null pointer the call just tells whether the index is good.
  if (mask) *mask = static_cast<uint32_t>(QuerySolvingMethod(m, GX_QUERY_HANDLED, 0));
  return 0;
}

GX_API int16_t GxSmGetDirPath(char* buffer, int16_t size) {
  LibraryLock lock;
  return CopyDirectory(Process().solvingMethodDirectory, buffer, size);
}

GX_API int16_t GxOperGetCount(void) {
  LibraryLock lock;
  return static_cast<int16_t>(OperatorCount());
}

GX_API int16_t GxOperGetVersion(int32_t index, char* buffer, int16_t size) {
  LibraryLock lock;
  int32_t o = OperatorIndex(index);
  if (o < 0) return GX_ERR_BAD_OPERATOR_NUMBER;
  // A bad operator number is reported even for a buffer without room, because this test comes
  // after the index check.
  if (size < 1) return 0;
  return CopyText(TextOf(QueryOperator(o, GX_QUERY_VERSION, 0)), buffer, size);
}

GX_API int16_t GxOperGetName(int32_t index, char* buffer, int16_t size) {
  LibraryLock lock;
  int32_t o = OperatorIndex(index);
  if (o < 0) return GX_ERR_BAD_OPERATOR_NUMBER;
  return CopyText(TextOf(QueryOperator(o, GX_QUERY_NAME, 0)), buffer, size);
}

// Asks the operators for their names in registry order and ignores case. If two share a name, the
// lower index wins.
GX_API int16_t GxOperGetIndexFromName(const char* name) {
  LibraryLock lock;
  if (!name) return GX_ERR_BAD_OPERATOR_NAME;
  for (int32_t o = 0; o < OperatorCount(); ++o)
    if (EqualIgnoringCase(TextOf(QueryOperator(o, GX_QUERY_NAME, 0)), name)) return static_cast<int16_t>(o + Base());
  return GX_ERR_BAD_OPERATOR_NAME;
}

GX_API int16_t GxOperGetHandledMessages(int32_t index, uint32_t* mask) {
  LibraryLock lock;
  int32_t o = OperatorIndex(index);
  if (o < 0) return GX_ERR_BAD_OPERATOR_NUMBER;
  if (mask) *mask = OperatorMask(o);
  return 0;
}

GX_API int16_t GxOperIsCompatibleWithSolvingMethod(int32_t op, int32_t method) {
  LibraryLock lock;
  int32_t o = OperatorIndex(op);
  if (o < 0) return GX_ERR_BAD_OPERATOR_NUMBER;
  int32_t m = MethodIndex(method);
  if (m < 0) return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
  // The operator gets the method's id as the argument of its own id query and judges the match
  // itself. Its answer is passed on as it is; GxOperGetSelectableList takes a value above 0 as
  // compatible.
  return static_cast<int16_t>(QueryOperator(o, GX_QUERY_ID, QuerySolvingMethod(m, GX_QUERY_ID, 0)));
}

// Marks the operators that give the user a choice under this method. The flags array needs one
// entry per registered operator and is indexed from 0, whatever the base index. With a null array
// the method number is still checked.
GX_API int16_t GxOperGetSelectableList(int32_t method, int16_t* flags) {
  LibraryLock lock;
  int32_t m = MethodIndex(method);
  if (m < 0) return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
  intptr_t id = QuerySolvingMethod(m, GX_QUERY_ID, 0);
  std::vector<uint8_t> compatible(OperatorCount());
  for (int32_t o = 0; o < OperatorCount(); ++o) {
    compatible[o] = QueryOperator(o, GX_QUERY_ID, id) > 0;
    // Flags are cleared here because the loop below just sets them, and an operator may be marked
    // through any one of its messages.
    if (flags) flags[o] = 0;
  }
  for (int k = 0; k < 12 && flags; ++k) {
    uint32_t bit = 1u << k;
    int count = 0;
    // Counts the compatible operators that handle this message. With two for crossover and one for
    // mutation, the crossover pair is marked; the mutation operator stays 0 unless its message is
    // exclusive or another of its messages qualifies.
    for (int32_t o = 0; o < OperatorCount(); ++o) count += compatible[o] && (OperatorMask(o) & bit);
    if (count > 1 || IsExclusiveOperatorMessage(bit))
      for (int32_t o = 0; o < OperatorCount(); ++o)
        if (compatible[o] && (OperatorMask(o) & bit)) flags[o] = 1;
  }
  return 0;
}

GX_API int16_t GxOperGetDirPath(char* buffer, int16_t size) {
  LibraryLock lock;
  return CopyDirectory(Process().operatorDirectory, buffer, size);
}

GX_API int16_t GxCallParentSolvingMethod(intptr_t query, intptr_t message, intptr_t argument1, intptr_t argument2,
                                         intptr_t* result) {
  LibraryLock lock;
  return CallParentSolvingMethod(query, message, argument1, argument2, result);
}
