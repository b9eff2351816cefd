#pragma once

// Resource ids shared by tippomat.rc and the code.
#define IDI_TIPPOMAT 1
