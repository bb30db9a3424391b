// Plug-in module checks made from the file, before the host lets the loader run anything of it.
#pragma once

#include <string>

namespace korvel {

enum class module_check { well_formed, plugin_exports };

// Reads the file, never maps it: a truncated module is found here rather than by a fault in the
// loader. well_formed: a regular file holding an ELF shared object for this machine whose
// headers, segments, sections and dynamic symbols lie inside the file. plugin_exports: also,
// its defined dynamic symbols are exactly `main` and at most one setup entry ("..._setup"), as
// every plug-in exports. false with the reason otherwise. Control thread; reads the whole file.
bool check_module(const std::string& path, module_check level, std::string& why);

}  // namespace korvel
