// The pictures of the model window's toolbar buttons, registered with the toolbar under the keys that the
// tools of the toolbar definition name.
#pragma once

namespace vexa::ui {
class Toolbar;
}

namespace vxkmodel {

void RegisterToolbarPictures(vexa::ui::Toolbar& toolbar);

}  // namespace vxkmodel
