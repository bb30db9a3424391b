// The creation-argument layout of a solid-interaction class, told to the host from its description.
#pragma once

#include "flext.h"
#include "solid_class.h"

namespace korvel::solid {

// Control thread, in the class set-up: the interactor's rows as the class gives them, then one
// row per run of positions that the blocks of its layout hold, in the class's own counts.
void describe_arguments(t_classid c, const class_description& d);

}  // namespace korvel::solid
