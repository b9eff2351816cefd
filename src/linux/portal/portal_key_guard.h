#pragma once

namespace tippomat::portal {

// The portal side of tippomat-keyguard (portal_key_guard.cpp): guards the
// keys Tippomat holds through the RemoteDesktop portal until Tippomat is
// gone; the program's exit status.
int guardPortalKeys();

}  // namespace tippomat::portal
