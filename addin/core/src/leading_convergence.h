// Convergence tests of a run spread over accelerator workers: over the run's leading iterations, whoever ran
// them, at the counts a run on this spreadsheet alone is tested at.
#pragma once

#include <cstdint>

namespace kestra {

// Tests in turn at each count due (NextConvergenceTest) above the last test and up to `leading`, each over
// that many iterations, as the engine stores them; the engine is told each test's iteration for the test
// and is given back its own after. Stops at a test whose answer asks the run to stop: the run then ends at
// that test's iterations (`convergenceStopCount`), and true is returned.
bool TestLeadingIterations(int32_t leading, int32_t frequency);

// The tests due for the iterations the schedule has finished from the start, at the frequency the results
// program asks for, between the master's pieces or while it only watches; true when one stopped the run.
bool TestLeadingDoneIterations();

}  // namespace kestra
