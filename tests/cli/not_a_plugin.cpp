// A shared object with a `main` that is not a plug-in: the host must never run its entry.
#include <cstdio>
#include <cstdlib>

extern "C" int not_a_plugin_helper() { return 7; }

int main() {
    if (const char* mark = std::getenv("KORVEL_NOT_A_PLUGIN_MARK")) {
        if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
    }
    return not_a_plugin_helper();
}
