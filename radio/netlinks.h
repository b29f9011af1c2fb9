// The link computation of whole nets: for every pair of enabled member units that
// may talk to each other, the margin of their link and whether they reach each
// other directly or through relays, stored in LinkCache (network/netmodel.h).
#pragma once
#include "platform/hookslot.h"

#include <functional>
#include <vector>

// The stages of one pair. Unset: the terrain profile of the pair (GridProfile, or
// BuildPathProfile with "SRTMuse"), and LinkBudget followed by LinkMargin.
struct NetLinkStageRecord {
    // Builds the profile of units i < j with the antenna heights of net k;
    // answers the number of intervals (0 or less: no profile).
    Hook<int(int i, int j, int net)> profile{"NetLinkStage.profile", HookNeed::TestSeam};
    // The link margin of i and j in net k, dB, on the profile just built.
    Hook<double(int i, int j, int net)> margin{"NetLinkStage.margin", HookNeed::TestSeam};
};
extern NetLinkStageRecord NetLinkStage;

// Mode 0: the shown nets (Topology 256 or more) for the network drawing; any other
// mode: every net. Begins operation 20 and leaves it running for the caller.
void ComputeNetLinks(int mode);

// The LinkCache entry of a margin rounded to whole dB (halves to even): m + 50
// clamped to 1..99.
int MarginEntry(double margin);

// The relay levels of net k over its members (unit numbers, increasing) with
// their roles: up to maxLevels levels, relays of role relayRole. Does nothing for
// fewer than 3 members or more than 40 levels.
void RelayLevels(int net, const std::vector<int>& members, const std::vector<int>& roles, int maxLevels,
                 int relayRole);

// Puts the link computation and the link arrow's hiding into the network
// drawing's hooks.
void BindNetLinks();
