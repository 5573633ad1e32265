/*
 * Gives a declaration default visibility, so that code outside its library can link to it.
 */
#pragma once

#define VEXA_HOST_WINDOW_API __attribute__((visibility("default")))
