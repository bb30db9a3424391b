// The host's own control classes: registered together when the host starts.
#include "headless/objects/host_classes.h"

namespace korvel {

void register_host_objects() {
    register_delay();
    register_msg();
    register_pack();
    register_trigger();
    register_arithmetic();
    register_print();
}

}  // namespace korvel
