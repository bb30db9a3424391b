// Player of the two stored splash tables, each started on its own schedule with its own gain.
#pragma once

#include "core/memory.h"

namespace korvel {

class splash_player_obj : public memory::allocated {
public:
    // Control thread.
    splash_player_obj();
    ~splash_player_obj() = default;

    // Any thread; no allocation. Start times are on the player's own clock, which runs at
    // 44100 Hz whatever the host rate, because the tables were made for that rate.
    void start1_after(double seconds) { start_time1 = clock + seconds; }
    void start2_after(double seconds) { start_time2 = clock + seconds; }
    void start1() {
        playing1 = 1;
        index1 = 0;
    }
    void start2() {
        playing2 = 1;
        index2 = 0;
    }
    int stop1() {
        playing1 = 0;
        index1 = 0;
        return 0;
    }
    int stop2() {
        playing2 = 0;
        index2 = 0;
        return 0;
    }
    int get_length1() const { return length1; }
    int get_length2() const { return length2; }

    // Audio thread; no allocation, no post. Writes n samples over output.
    void render(int n, float gain1, float gain2, float* output);

private:
    double clock_rate;
    int playing1;
    int playing2;
    int length1;
    int length2;
    double clock;  // seconds
    double start_time1;
    double start_time2;
    const double* table1;
    const double* table2;
    int index1;
    int index2;
};

}  // namespace korvel
