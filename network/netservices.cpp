#include "network/netservices.h"

NetServicesRecord NetServices;
