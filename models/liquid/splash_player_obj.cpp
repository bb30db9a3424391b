// Player of the two stored splash tables, each started on its own schedule with its own gain.
#include "liquid/splash_player_obj.h"

#include "liquid/splash_tables.h"

namespace korvel {

splash_player_obj::splash_player_obj()
    : clock_rate(splash_table_rate),
      playing1(0),
      playing2(0),
      length1(splash_table1_length),
      length2(splash_table2_length),
      clock(0.0),
      start_time1(0.0),
      start_time2(0.0),
      table1(splash_table1),
      table2(splash_table2),
      index1(0),
      index2(0) {}

void splash_player_obj::render(int n, float gain1, float gain2, float* output) {
    for (int k = 0; k < n; ++k) {
        const double dt = 1.0 / clock_rate;
        clock += dt;
        // One sample period wide, like the bubble's start window.
        if (start_time1 - dt < clock && clock <= start_time1) playing1 = 1;
        if (start_time2 - dt < clock && clock <= start_time2) playing2 = 1;
        output[k] = static_cast<float>(playing1 * gain1 * table1[index1] + playing2 * gain2 * table2[index2]);
        index1 += playing1;
        index2 += playing2;
        // The last stored element is never played.
        if (index1 >= length1 - 1) {
            playing1 = 0;
            index1 = 0;
        }
        if (index2 >= length2 - 1) {
            playing2 = 0;
            index2 = 0;
        }
    }
}

}  // namespace korvel
