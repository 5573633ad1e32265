// Marks the classes and functions that the host library exports. The library is built with hidden
// visibility; add-ins loaded into the host call back into what carries VEXA_HOST_API.
#pragma once

#define VEXA_HOST_API __attribute__((visibility("default")))
