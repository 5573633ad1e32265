// Marks what libvexa_automation.so exports; the suite builds with hidden visibility.
#pragma once

#define VEXA_AUTOMATION_API __attribute__((visibility("default")))
