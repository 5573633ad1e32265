// Marks a function exported by the engine library. The library is built with hidden visibility and a
// version script; only functions declared with VXK_API and listed in an exports file are visible.
#pragma once

#ifdef __cplusplus
#define VXK_API extern "C" __attribute__((visibility("default")))
#else
#define VXK_API __attribute__((visibility("default")))
#endif
