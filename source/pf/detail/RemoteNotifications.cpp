/*
 * Holds the process-wide list of remote-notification listeners, together with the last payload and
 * the last token received, all behind one mutex. Each receive function calls every listener while
 * holding the lock and then stores the value it delivered. The last-value getters therefore return
 * what the latest delivery carried, which a listener registered later can still read.
 */
#include <pf/common/RemoteNotifications.h>
#include <pf/common/RemoteNotificationsListener.h>

#include <lang/Mutex.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace pf {
namespace detail {

namespace {

struct RemoteState {
    lang::Mutex mutex;
    std::vector<RemoteNotificationsListener*> listeners;
    std::string lastPayload;
    std::string lastToken;
};

RemoteState& state() {
    static RemoteState remote;
    return remote;
}

}  // namespace

void notifyRemoteNotificationListeners(const std::string& payload) {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    // Listeners are called with the mutex held, so add, remove and the getters on other threads
    // wait until every listener has returned.
    for (RemoteNotificationsListener* listener : remote.listeners)
        listener->onRemoteNotificationReceived(payload);
    remote.lastPayload = payload;
}

void remoteNotificationTokenReceived(const std::string& token) {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    for (RemoteNotificationsListener* listener : remote.listeners)
        listener->onRemoteNotificationTokenReceived(token);
    remote.lastToken = token;
}

void addRemoteNotificationsListener(RemoteNotificationsListener* listener) {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    // Each listener is kept once; null and repeats are ignored.
    if (listener && std::find(remote.listeners.begin(), remote.listeners.end(), listener) ==
                        remote.listeners.end())
        remote.listeners.push_back(listener);
}

void removeRemoteNotificationsListener(RemoteNotificationsListener* listener) {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    // Removing an unknown or null listener changes nothing.
    remote.listeners.erase(std::remove(remote.listeners.begin(), remote.listeners.end(), listener),
                           remote.listeners.end());
}

std::string lastRemoteNotification() {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    return remote.lastPayload;
}

std::string lastRemoteNotificationToken() {
    RemoteState& remote = state();
    std::lock_guard<lang::Mutex> lock(remote.mutex);
    return remote.lastToken;
}

}  // namespace detail
}  // namespace pf
