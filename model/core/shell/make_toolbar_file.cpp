// Writes the model window's toolbar definition file: every band and tool of its menus, toolbars and pop-ups,
// to each path given. Run by the build, beside the programs that load it.
#include <cstdio>

#include <vexa/ui/toolbar_layout.h>
#include <vexa/ui/toolbar_model.h>

#include "commands.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  vexa::ui::ToolbarModel tools;
  vxkmodel::Commands::BuildMenus(tools);
  for (int i = 1; i < argc; ++i) {
    if (!vexa::ui::saveToolbarLayoutFile(tools, argv[i])) {
      std::fprintf(stderr, "could not write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
