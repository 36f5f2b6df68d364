// Resource ids, shared by morvane.rc and the code that loads them: plain
// macros, since the resource compiler reads this file too.
#pragma once

#define MORVANE_ICON_ID 1
