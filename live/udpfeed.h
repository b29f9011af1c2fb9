// Position sharing over UDP.
#pragma once

// Opens the position-sharing socket (not built yet: opens nothing).
void OpenUdpGps();
