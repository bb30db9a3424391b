// The creation arguments and messages of a solid-interaction class, told to the host from its description.
#pragma once

#include "flext.h"
#include "solid_class.h"

namespace korvel::solid {

// Control thread, in the class set-up: the interactor's rows as the class gives them, then one
// row per run of positions that the blocks of its layout hold, in the class's own counts.
void describe_arguments(t_classid c, const class_description& d);
// What each selector of the class's table means, with its units.
void describe_messages(t_classid c, const class_description& d);

}  // namespace korvel::solid
