// A library the loader must refuse: it needs a function that no library provides.
extern "C" int FunctionThatNobodyDefines(int);
extern "C" __attribute__((visibility("default"))) int BrokenEntry(int a) { return FunctionThatNobodyDefines(a); }
