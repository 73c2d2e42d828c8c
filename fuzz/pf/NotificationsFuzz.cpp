// The schedule of pending notifications as the platform reads it at start:
// entries that do not read are dropped with a word, a file that does not
// read is kept aside, and what is due is shown; then a new schedule is saved.
#include "AppDataFolder.h"

#include <pf/linux/NotificationCenter.h>

#include <cstdint>
#include <limits>

namespace {

class Presenter : public pf::NotificationPresenter {
public:
    void present(const pf::ScheduledNotification& notification) override {
        shown += notification.alertBody.size() + notification.userInfo.size();
    }
    size_t shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pffuzz::AppDataFolder folder;
    folder.write(pf::NotificationCenter::FILE_NAME, data, size);
    Presenter presenter;
    {
        int64_t now = 1000000;
        pf::NotificationCenter center([&now] { return now; }, &presenter);
        center.scheduledNotifications();
        center.takeDue();
        now = std::numeric_limits<int64_t>::max();
        center.takeDue();
        pf::ScheduledNotification notification;
        notification.fireDate = now;
        notification.userInfo["eventName"] = "fuzz";
        center.schedule(notification);
        if (!center.scheduledNotifications().empty()) center.cancel(0);
    }
    folder.clear();
    return 0;
}
