// Stand-in for the network properties window's naming of topologies and roles
// until it is in the program: the three role names of a topology code (0 voice
// net, 1 star, 2 and any other value cluster; unused roles empty). Replace the
// body by the network editor's NetTopologyName / RoleNames when they land.
#pragma once

#include <QString>

#include <array>

std::array<QString, 3> LinkRoleNames(int topology);
