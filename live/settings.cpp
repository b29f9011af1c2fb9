// The GPS and APRS settings of the program's settings table.
#include "live/settings_vars.h"
#include "runtime/settingstable.h"

void AddLiveSettings(SettingRows& rows)
{
    using namespace StartupStep;
    const QString zero = QStringLiteral("0");
    GpsSettingsRecord& g = GpsSettings;
    rows.push_back(LeadingSetting("GPSstatus", zero, g.GPSstatus).Read(Gps, 70).Write(16).Then([] {
        // A log replay never resumes by itself at start-up.
        GpsSettings.GPSstatus &= ~qint32(2);
    }));
    rows.push_back(LeadingSetting("GPSserial", QStringLiteral("1"), g.GPSserial).Read(Gps, 71).Write(17));
    rows.push_back(LeadingSetting("GPSspeed", QStringLiteral("4800"), g.GPSspeed).Read(Gps, 72).Write(18));
    rows.push_back(LeadingSetting("GPSunit", zero, g.GPSunit).Read(Gps, 73).Write(19));
    rows.push_back(TextSetting("GPSlog", QStringLiteral("GPS.TXT"), g.GPSlog).Read(Gps, 74).Write(20));
    rows.push_back(TextSetting("GPSudp", QStringLiteral("231.31.31.31"), g.GPSudp).Read(Gps, 75).Write(21));
    rows.push_back(LeadingSetting("GPSport", QStringLiteral("3500"), g.GPSport).Read(Gps, 76).Write(22));
    rows.push_back(LeadingSetting("GPSTTL", QStringLiteral("1"), g.GPSTTL).Read(Gps, 77).Write(23));
    rows.push_back(LeadingSetting("GPStx", QStringLiteral("60"), g.GPStx).Read(Gps, 78).Write(24));
    rows.push_back(LeadingSetting("GPSdraw", QStringLiteral("10"), g.GPSdraw).Read(Gps, 79).Write(25));
    rows.push_back(LeadingSetting("GPSplay", QStringLiteral("2"), g.GPSplay).Read(Gps, 80).Write(26));
    rows.push_back(TextSetting("LocalGPSHost", QStringLiteral("127.0.0.1"), g.LocalGPSHost).Read(Gps, 81).Write(27));
    rows.push_back(LeadingSetting("LocalGPSport", QStringLiteral("2222"), g.LocalGPSport).Read(Gps, 82).Write(28));
    AprsSettingsRecord& a = AprsSettings;
    rows.push_back(TextSetting("AprsHost", QStringLiteral("127.0.0.1"), a.AprsHost).Read(Aprs, 83).Write(29));
    rows.push_back(LeadingSetting("AprsPort", QStringLiteral("8000"), a.AprsPort).Read(Aprs, 84).Write(30));
    rows.push_back(LeadingSetting("AprsMode", QStringLiteral("2"), a.AprsMode).Read(Aprs, 85).Write(31));
    rows.push_back(LeadingSetting("AprsMinUnit", QStringLiteral("10"), a.AprsMinUnit).Read(Aprs, 86).Write(32).Then([] {
        // The window only ever stores a unit number from 1 on; a start below that was
        // left by an earlier fault and would hand every unit of the project to heard
        // stations, so it reads as the default again.
        if (AprsSettings.AprsMinUnit < 1)
            AprsSettings.AprsMinUnit = 10;
    }));
    rows.push_back(TextSetting("APRSserverFilter", QStringLiteral("t/p"), a.AprsServerFilter).Read(Aprs, 87).Write(33, "AprsServerFilter"));
    rows.push_back(LeadingSetting("AprsLog", zero, a.AprsLog).Read(Aprs, 88).Write(34));
}
