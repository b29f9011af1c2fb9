/*
 * Defines the shared coverage globals once; the values here hold until a loader or window
 * overwrites them.
 */
#include "network/coveragesettings.h"

CoverageSettingsRecord CoverageSettings;

float VisualAngleMin = -89;
float VisualAngleMax = 89;
bool VisualTargetGround = true;
int32_t CombineColor = 0x00FFFF;
std::array<std::array<float, 2>, 4> CombineLevelRange = {{{1, 40}, {-107, -67}, {1, 100}, {50, 200}}};
int32_t RememberedAreaColor = 0;
PatternViewRecord PatternView;
