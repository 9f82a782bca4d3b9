// SPDX-License-Identifier: MIT
// Resource ids of the saver module that Windows itself looks for: the name
// that the Screen Saver Settings list shows, and the icon that Explorer and
// the Settings show for GlintorSaver.scr.
#pragma once

#define IDS_DESCRIPTION 1
#define ID_APP 100
