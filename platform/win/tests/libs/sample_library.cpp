// A library for the loader tests: one entry point, exported with C linkage like the suite's own.
extern "C" __attribute__((visibility("default"))) int SampleAdd(int a, int b) { return a + b; }
