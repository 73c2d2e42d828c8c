#pragma once

#include <string>
#include <vector>

// A stand-in, to be replaced: the services that the game class and the game
// object call but that come from classes still being built, namely sound and
// the master volume of the resource registry (game::Resources, once the
// audio library is in), the device services
// (pf::DeviceID, pf::DeviceInfo, pf::Locale, pf::AppSettings,
// pf::LocalNotifications, pf::Launcher) and the rating trigger
// (GameAppirater). Each operation carries the name of the call it
// stands for; the defaults do what the game sees when the service is absent.
// As each class arrives its calls move to it and its operations leave here.
class GameServices {
public:
    virtual ~GameServices();

    // game::Resources: the master volume and sound.
    virtual float getMasterVolume() { return m_masterVolume; }
    virtual void setMasterVolume(float volume) { m_masterVolume = volume; }
    // getAudioOutput() and getAudioInput() are not null.
    virtual bool hasAudioOutput() { return false; }
    virtual bool hasAudioInput() { return false; }
    virtual void startAudioOutput() {}
    virtual void stopAudioOutput() {}
    virtual void startAudioInput() {}
    virtual void stopAudioInput() {}
    virtual bool isAudioPlaying(const std::string& /*name*/) { return false; }
    // The play id, -1 without a clip of that name.
    virtual int playAudio(const std::string& /*name*/, float /*volume*/, bool /*loop*/,
                          int /*track*/) {
        return -1;
    }
    virtual void stopAudio(const std::string& /*name*/) {}
    // getAudioOutput()->setClipVolume and ->setClipCountLimit.
    virtual void setClipVolume(int /*playId*/, float /*volume*/) {}
    virtual void setClipCountLimit(int /*track*/, int /*count*/) {}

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

    // GameAppirater.
    virtual void appStarted() {}
    virtual void appBecameActive() {}

private:
    float m_masterVolume = 1.f;
};
