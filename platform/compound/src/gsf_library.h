// libgsf and the GLib calls made beside it, bound at the first use of a compound file. Linked directly,
// libgsf brings GIO and eight more libraries into every process that loads the engine, and their symbol
// bindings were a fifth of a short simulation's start, although most processes never open a compound file.
#pragma once

#include <gsf/gsf.h>

namespace vexa::compound::detail {

// clang-format off
#define VEXA_GSF_ENTRIES(X)                                                                               \
  X(gsf_init) X(gsf_input_read) X(gsf_input_seek) X(gsf_input_size) X(gsf_input_stdio_new_FILE)         \
  X(gsf_infile_msole_new) X(gsf_infile_get_type) X(gsf_infile_num_children) X(gsf_infile_name_by_index) \
  X(gsf_infile_child_by_index) X(gsf_outfile_msole_new) X(gsf_outfile_new_child)                         \
  X(gsf_output_stdio_new_FILE) X(gsf_output_write) X(gsf_output_close)                                   \
  X(g_object_unref) X(g_type_check_instance_is_a) X(g_clear_error) X(g_free)                             \
  X(g_utf8_validate) X(g_utf8_get_char) X(g_utf8_find_next_char) X(g_utf8_casefold)
// clang-format on

struct GsfLibrary {
#define VEXA_GSF_ENTRY(name) decltype(&::name) name;
  VEXA_GSF_ENTRIES(VEXA_GSF_ENTRY)
#undef VEXA_GSF_ENTRY
};

// The library, loaded and initialised at the first call and never unloaded (its GObject types cannot be
// registered twice in a process). Throws CompoundError (Io) when it cannot be loaded.
const GsfLibrary& gsf();

// gsf_infile_msole_new gives a GsfInfile; a child of one is a storage when it is an infile too.
inline bool isInfile(GsfInput* input) {
  return gsf().g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(input), gsf().gsf_infile_get_type());
}

}  // namespace vexa::compound::detail
