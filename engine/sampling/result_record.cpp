/*
 * Gives every caller the same static record, zero until something fills it.
 */
#include "sampling/result_record.h"

namespace vxk {

SampleResultArray& ProcessResultRecord() {
  static SampleResultArray record{};
  return record;
}

}  // namespace vxk
