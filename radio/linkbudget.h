// The link budget: what two stations of a net can afford to lose, and the input
// fields of the propagation parameter block.
#pragma once

// Fills LinkResults (antenna and system gains each way, elevation angles, nominal
// gains) and the input fields of PropParams for the link unitA -> unitB in net.
// Reads the azimuths left in LinkResults by the last profile build. Never stops
// on an error, and never leaves the previous link's values: a gain whose system
// number is outside the tables is 0 dB, a system gain without both systems is 0
// (the link then fails), an angle that cannot be computed is 0 and a net outside
// the tables gives the default net parameters. A transmitter of 0 W or less counts
// as -90 dBm. PropagationMode, EndPointIndex, UrbanLoss and ForestLoss are not
// touched.
void LinkBudget(int unitA, int unitB, int net);
