/* A second library for the tests: its procedure is registered by the test add-in against the bare name
 * "TESTLIB32.DLL" once the add-in has loaded it. */
#define EXPORT __attribute__((visibility("default")))

EXPORT double LibTwice(double x) { return 2 * x; }
