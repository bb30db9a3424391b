// The model tests' binding of the models' seams: reports are captured, memory comes from the
// system allocator (poisoned in test builds) and random numbers from the runtime's generator.
#pragma once

#include <string>
#include <vector>

namespace korvel::test {

// Every report since the last take, oldest first. Errors carry a leading "error: ", so a
// comparison with the expected texts checks the channel too.
std::vector<std::string> reports_take();

// The calling thread's random stream starts again at its first draw (41, 18467, 6334, ...).
void random_restart();

}  // namespace korvel::test
