#include "coverage/plots/coveragestate.h"

#include "radio/gridprofile.h"   // ProfileIntervalLimit
#include "radio/linkstate.h"     // LinkResults

#include <algorithm>

float CovLow = 0;
float CovHigh = 0;
uint8_t CovDir = 0;
float FresnelMin = 0.55f;
float FresnelMax = 1.05f;
uint8_t CovAntDraw = 0;
int16_t CentralReceives = 0;
int16_t CovIndex = 0;
int16_t CovAutoset = 0;
int16_t UseSelection = 0;
int16_t CombNet = 0;
int16_t CombMobile = 0;
int16_t CombThresholdMode = 0;
int16_t CombFixedRole = 0;
int16_t CombRainbow = 0;
float IntfSI = 0;
int16_t IntfUnit = 3;
int32_t IntfColor = 255;
float IntfAD = 0;
int32_t IntfADcol = 65535;
float IntfTO1 = 0;
float IntfTO2 = 0;
QString PatternFile = QStringLiteral("omni.ant");
float AntElv = 0;

float& CombThresholds(int i)
{
    i = std::clamp(i, 0, 7);
    return CombineLevelRange[size_t(i % 4)][size_t(i / 4)];
}

double NominalGainAB() { return LinkResults.NominalSystemGain[0]; }
double NominalGainBA() { return LinkResults.NominalSystemGain[1]; }

int RainbowLevels() { return std::clamp<int>(RainbowNbCol, 3, 12); }

int MaxProfilePoints() { return std::max<int32_t>(1, ProfileIntervalLimit()); }

QString CoverageDataFailedText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не вдається записати файл ") + path + QStringLiteral("\r\n") + reason;
}
