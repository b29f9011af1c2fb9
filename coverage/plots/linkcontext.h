// The working state of one link computation in a coverage loop: the profile
// arrays, the parameter block, the resolved engine call and the engine's context
// of the run. Each worker thread has one of its own (OwnedLinkContext, allocated
// once per run); the one-thread wrappers of the kernels use the program's shared
// link state (SharedLinkContext).
#pragma once

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "radio/linkstate.h"

#include <array>
#include <cstdint>

struct LinkKernelContext {
    double* heights = nullptr;        // laid out like PathProfile.Heights
    double* pointLoss = nullptr;      // like PathProfile.PointLoss
    std::uint8_t* classes = nullptr;  // like PathProfile.PointClass
    PropParamsBlock* params = nullptr;
    LinkEngineCall engine;
    LinkEngineContext* engineContext = nullptr;   // the engine's per-run context of this worker; null: none
    // Left by the last link: azimuths (degrees, -1 undefined) and distance (km).
    double azimuthAB = -1, azimuthBA = -1, distanceKm = 0;
};

struct OwnedLinkContext : LinkKernelContext {
    std::array<double, kEngineArrayEntries> ownHeights{};
    std::array<double, kEngineArrayEntries> ownPointLoss{};
    std::array<std::uint8_t, kEngineArrayEntries> ownClasses{};
    PropParamsBlock ownParams{};
    LinkEngineContext ownEngineContext;

    OwnedLinkContext(const PropParamsBlock& p, const LinkEngineCall& call)
    {
        heights = ownHeights.data();
        pointLoss = ownPointLoss.data();
        classes = ownClasses.data();
        ownParams = p;
        params = &ownParams;
        engine = call;
        engineContext = &ownEngineContext;
    }
    OwnedLinkContext(const OwnedLinkContext&) = delete;
    OwnedLinkContext& operator=(const OwnedLinkContext&) = delete;
};

inline LinkKernelContext SharedLinkContext(const LinkEngineCall& call)
{
    LinkKernelContext c;
    c.heights = PathProfile.Heights.data();
    c.pointLoss = PathProfile.PointLoss.data();
    c.classes = PathProfile.PointClass.data();
    c.params = &PropParams;
    c.engine = call;
    return c;
}
