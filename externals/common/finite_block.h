// Block-boundary guards of the signal routines: whether a block came out finite, and its silencing.
#pragma once

#include "flext.h"

namespace korvel {

// Audio thread; one pass over the samples. Whether the first n samples of each of `count`
// vectors are finite: a product with 0 is 0 for a finite sample and NaN for an infinite or NaN
// one, so one sum answers for all of them.
inline bool vectors_finite(t_sample* const* vectors, int count, int n) {
    t_sample probe = 0;
    for (int j = 0; j < count; ++j) {
        const t_sample* v = vectors[j];
        for (int i = 0; i < n; ++i) probe += v[i] * 0.0f;
    }
    return probe == 0;
}

// Audio thread. The first n samples of each of `count` vectors set to 0.
inline void silence_vectors(t_sample* const* vectors, int count, int n) {
    for (int j = 0; j < count; ++j) {
        t_sample* v = vectors[j];
        for (int i = 0; i < n; ++i) v[i] = 0;
    }
}

}  // namespace korvel
