// Marks the public classes and functions of the structured-storage library (built with hidden visibility).
#pragma once

#define VEXA_COMPOUND_API __attribute__((visibility("default")))
