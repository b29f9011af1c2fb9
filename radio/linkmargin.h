// The link margin: runs the propagation engine on the current profile and parameter
// block and answers how many dB the weaker direction of the link has in hand.
#pragma once
#include "platform/hookslot.h"

#include <cstdint>
#include <functional>

#include "engine/lrnew.h"

// The engine call as LinkMargin makes it (the signature of the engine's LRnew).
using LRnewCall = std::function<int(const double* heights, double* pointLoss, const double* clutterHeight,
                                    const double* clutterFactor, const std::uint8_t* pointClass,
                                    struct PropParams* p)>;

// Finds the engine call: an empty answer means that the engine or its LRnew export
// is missing. Unset: the LRnew export of the loaded engine library. Tests set a
// stand-in engine here.
inline Hook<LRnewCall()> LinkMarginEngine{"LinkMarginEngine", HookNeed::TestSeam};

// The texts of the engine failure message (style 48, exclamation).
inline constexpr const char* kEngineErrorTitle = "Помилка DLL";
inline constexpr const char* kEngineErrorText = "Не вдається обчислити.";
inline constexpr int kEngineErrorStyle = 48;
// The path loss that stands for a failed computation, dB.
inline constexpr double kFailedPathLoss = 1000.0;

// Runs the engine on PathProfile with PropParams (filled by the link budget) and
// answers min(SystemGainAB, SystemGainBA) - PathLoss, dB.
// - endOnly < 1: a loss at every profile point (EndPointIndex 0); otherwise only the
//   far end (EndPointIndex = the number of intervals).
// - The urban (VariabilityMode div 100 = 1) or forest (2) extra loss of the net,
//   NetExtraLoss(net) in percent, goes in UrbanLoss / ForestLoss; the other is 0.
// - With FixElevThreshold > 0, an antenna height that is at or above it (compared
//   as float32) is an altitude above sea level: it is handed to the engine + 100000
//   and brought back afterwards (also when the engine fails).
// - An engine that is missing, lacks LRnew or fails: PathLoss = 1000 and *failed
//   set; the caller says so once per call (ShowEngineFailure: "Помилка DLL" CR
//   "Не вдається обчислити.", style 48) and goes on. unitA and unitB only name
//   the link.
double LinkMargin(std::int16_t unitA, std::int16_t unitB, std::int16_t net, std::int16_t endOnly,
                  bool* failed = nullptr);

// The engine run of LinkMargin, for loops on several threads: the engine, the class
// tables, "FixElevThreshold" and the net's extra-loss percentage resolved once on
// the calling thread (CurrentLinkEngine), then RunLinkEngine over arrays and a
// parameter block of the caller's own. RunLinkEngine shows no message: it answers
// false on a failure (PathLoss is then 1000) and the caller reports it with
// ShowEngineFailure on its own thread. LinkMargin runs through the same two and
// leaves the message to its caller as well.
struct LinkEngineCall {
    LRnewCall engine;
    // The engine library's calls through a per-run context (LRnewInContext), which
    // give the same bits as engine; null with a stand-in engine.
    EngineLRnewContextCreateFn createContext = nullptr;
    EngineLRnewContextDestroyFn destroyContext = nullptr;
    EngineLRnewInContextFn inContext = nullptr;
    const double* clutterHeight = nullptr;
    const double* clutterDensity = nullptr;
    float fixThreshold = 0;
    double extraPercent = 0;   // NetExtraLoss(net) when the variability mode asks for it
};
LinkEngineCall CurrentLinkEngine(std::int16_t net);

// The engine context of one worker of a loop: made from the call's engine at the
// first link that can use it and kept while that engine stays the same.
class LinkEngineContext {
public:
    LinkEngineContext() = default;
    LinkEngineContext(const LinkEngineContext&) = delete;
    LinkEngineContext& operator=(const LinkEngineContext&) = delete;
    ~LinkEngineContext() { Reset(); }
    // The context for call's engine; null when the engine has none.
    LRnewContext* For(const LinkEngineCall& call);
    void Reset();

private:
    LRnewContext* context_ = nullptr;
    EngineLRnewContextCreateFn create_ = nullptr;
    EngineLRnewContextDestroyFn destroy_ = nullptr;
};

// With context (of this thread's loop): the engine runs through it when the call
// has the engine's context calls, else as without.
bool RunLinkEngine(const LinkEngineCall& call, const double* heights, double* pointLoss, const std::uint8_t* classes,
                   struct PropParams& p, std::int16_t endOnly, LinkEngineContext* context = nullptr);
void ShowEngineFailure();
