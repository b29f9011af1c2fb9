#include "live/udpfeed.h"

void OpenUdpGps() {}
