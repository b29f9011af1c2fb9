// The display names of a net's topology and of its three member roles. The role
// index kept in bits 0-6 of NetMember picks one of RoleNames. Used by the network
// properties window, the link details and the network report.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The topology NetTopologyName names; each caller sets it first (for a net: the low
// byte of its Topology word). 0 voice, 1 star, anything else cluster.
extern int16_t CurrentTopology;
// The role names of the topology named last; an unused role is an empty text.
extern std::array<QString, 3> RoleNames;

// The name of CurrentTopology ("Голос (аналог)", "Зірка", "Кластер"); fills RoleNames.
QString NetTopologyName();
