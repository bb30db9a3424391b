// Generator of the stored splash tables: synthesises both sounds and writes splash_tables.cpp.
//
// Remake the tables with: cmake --build <build folder> --target remake_splash_tables
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/random15.h"
#include "liquid/splash_tables.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double rate = korvel::splash_table_rate;

double noise() { return korvel::random15::draw() * 2.0 / 32767.0 - 1.0; }

// Two-pole resonator, normalised to roughly unit gain at its centre.
struct resonator {
    double b0, a1, a2, y1 = 0.0, y2 = 0.0;
    resonator(double centre_hz, double bandwidth_hz) {
        const double r = std::exp(-0.5 * two_pi * bandwidth_hz / rate);
        a1 = 2.0 * r * std::cos(two_pi * centre_hz / rate);
        a2 = -r * r;
        b0 = 1.0 - r;
    }
    double step(double x) {
        const double y = b0 * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A small bubble inside the splash: a decaying sine whose pitch rises as it sounds.
void add_bubble(std::vector<double>& out, int start, double radius_m, double gain) {
    const double f0 = 3.0 / radius_m;
    const double d = 0.13 / radius_m + 0.0072 * std::pow(radius_m, 1.5);
    for (int k = start; k < static_cast<int>(out.size()); ++k) {
        const double t = (k - start) / rate;
        out[k] += gain * std::exp(-d * t) * std::sin(two_pi * f0 * (1.0 + 0.04 * d * t) * t);
    }
}

// The impact: bright noise whose level grows steeply until the table ends.
std::vector<double> make_impact() {
    std::vector<double> out(korvel::splash_table1_length);
    resonator low(1300.0, 900.0), high(3600.0, 2500.0);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double t = static_cast<double>(k) / out.size();
        const double n = noise();
        out[k] = (low.step(n) + 0.6 * high.step(n)) * std::exp(5.0 * (t - 1.0));
    }
    return out;
}

// The body: darker noise swelling to the middle of the table with bubbles on top, then fading.
std::vector<double> make_body() {
    const int length = korvel::splash_table2_length;
    std::vector<double> out(length);
    resonator low(700.0, 800.0), mid(2100.0, 1800.0);
    for (int k = 0; k < length; ++k) {
        const double n = noise();
        out[k] = low.step(n) + 0.4 * mid.step(n);
    }
    for (int b = 0; b < 24; ++b) {
        const int start = static_cast<int>((0.2 + 0.45 * korvel::random15::draw() / 32767.0) * length);
        const double radius_m = (2.0 + 6.0 * korvel::random15::draw() / 32767.0) / 1000.0;
        add_bubble(out, start, radius_m, 0.03 + 0.03 * korvel::random15::draw() / 32767.0);
    }
    for (int k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / length;
        const double width = t < 0.45 ? 0.15 : 0.2;
        out[k] *= std::exp(-std::pow((t - 0.45) / width, 2.0));
    }
    return out;
}

// Quantises to 16-bit values scaled by 1/32768, with the positive and negative halves scaled so
// that the extremes land exactly on the given sample values.
std::vector<int> quantise(const std::vector<double>& x, int lowest, int highest) {
    double min = 0.0, max = 0.0;
    for (double v : x) {
        min = std::fmin(min, v);
        max = std::fmax(max, v);
    }
    std::vector<int> q(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double scaled = x[k] < 0.0 ? x[k] / min * lowest : x[k] / max * highest;
        q[k] = static_cast<int>(std::lround(scaled));
    }
    return q;
}

void write_table(std::FILE* f, const char* name, const std::vector<int>& q) {
    std::fprintf(f, "\nconst double %s[%zu] = {\n", name, q.size());
    for (std::size_t k = 0; k < q.size(); ++k) {
        std::fprintf(f, "%s%.8g,", k % 8 == 0 ? "    " : " ", q[k] / 32768.0);
        if (k % 8 == 7 || k + 1 == q.size()) std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    // Made in this order so that each table takes its own run of the generator's numbers.
    const std::vector<int> impact = quantise(make_impact(), -29862, 27116);
    const std::vector<int> body = quantise(make_body(), -8175, 6542);
    std::FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f,
                 "// The two stored splash sounds, made by splash_tables_gen.cpp; do not edit.\n"
                 "//\n"
                 "// Remake with: cmake --build <build folder> --target remake_splash_tables\n"
                 "#include \"liquid/splash_tables.h\"\n\nnamespace korvel {\n");
    write_table(f, "splash_table1", impact);
    write_table(f, "splash_table2", body);
    std::fprintf(f, "\n}  // namespace korvel\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
