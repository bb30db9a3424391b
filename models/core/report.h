// Where a model reports: the console's post and error channels, bound by whoever links the model.
#pragma once

namespace korvel::report {

// Any thread, including the audio thread: printf-style, one console entry per call, text kept
// verbatim. Every binding formats on the caller's stack and never blocks or allocates.
void post(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korvel::report
