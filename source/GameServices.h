#pragma once

#include <string>
#include <vector>

// A stand-in, to be replaced: the services that the game class and the game
// object call but that come from classes still being built, namely the
// device services
// (pf::DeviceID, pf::DeviceInfo, pf::Locale, pf::AppSettings,
// pf::LocalNotifications, pf::Launcher), particles (Particles) and the rating
// trigger (GameAppirater). Each operation carries the name of the call it
// stands for; the defaults do what the game sees when the service is absent.
// As each class arrives its calls move to it and its operations leave here.
class GameServices {
public:
    virtual ~GameServices();

    // pf::DeviceID, pf::DeviceInfo, pf::Locale.
    virtual std::string getUniqueID() { return std::string(); }
    virtual std::string getModel() { return std::string(); }
    virtual std::string getOSVersion() { return std::string(); }
    virtual std::vector<std::string> getPreferredLanguages() { return {}; }

    // pf::AppSettings' boolean "notifications" and pf::LocalNotifications.
    // False when the setting is not stored.
    virtual bool getNotificationsSetting(bool* /*value*/) { return false; }
    virtual void removeAllNotifications() {}

    // pf::Launcher::canOpenProgram.
    virtual bool canOpenProgram(const std::string& /*url*/) { return false; }

    // Particles.
    virtual void setLevelLimits(float /*minX*/, float /*maxX*/) {}
    virtual void setMenuScale(float /*scale*/) {}
    virtual void updateGameParticles(float /*dt*/) {}
    virtual void clearGameParticles() {}
    virtual void clearMenuParticles() {}

    // GameAppirater.
    virtual void appStarted() {}
    virtual void appBecameActive() {}
};
