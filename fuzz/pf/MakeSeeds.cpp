// Writes the seeds of the settings and notifications targets with the
// platform's own writers, so that the fuzzers start from the files as the
// runtime makes them:
//   pf_fuzz_seeds <corpus folder> <stamp file>
#include <io/detail.h>
#include <pf/linux/NotificationCenter.h>
#include <pf/linux/UserDefaults.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// create_directories also makes missing parents. overwrite_existing lets a rerun replace old
// seeds. A failed copy throws, which ends main before the stamp is written.
void copySeed(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pf_fuzz_seeds <corpus folder> <stamp file>\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer. It returns
    // null when no folder could be made.
    std::string pattern = fs::temp_directory_path().string() + "/pfseeds-XXXXXX";
    if (!mkdtemp(&pattern[0])) return 1;
    const fs::path folder = pattern;
    // The platform writers below then write their FILE_NAME into this temporary folder, which
    // copySeed reads from.
    io::detail::setAppdataPath(folder.string());

    {
        pf::UserDefaults settings;
        settings.setBoolean("notifications", false);
        // Each copy takes the file as it stands after the sets before it, so one.json holds one
        // key and three.json holds three.
        copySeed(folder / pf::UserDefaults::FILE_NAME, corpus / "pf_settings_fuzz" / "one.json");
        settings.setBoolean("notificationsSound", true);
        settings.setNumber("launches", 12.5);
        copySeed(folder / pf::UserDefaults::FILE_NAME, corpus / "pf_settings_fuzz" / "three.json");
    }
    // Written by hand once the store is gone, so the seed has a string for a boolean key, a list,
    // a null and a nested object.
    std::ofstream(folder / pf::UserDefaults::FILE_NAME)
        << R"({"versionServer": "http://127.0.0.1:8080", "notifications": "YES", "list": [1],)"
           R"( "nothing": null, "deep": {"a": {"b": 0}}})";
    copySeed(folder / pf::UserDefaults::FILE_NAME, corpus / "pf_settings_fuzz" / "types.json");

    {
        // The clock is fixed at 1000000, so the first notification is due 500 later.
        pf::NotificationCenter center([] { return 1000000; });
        pf::ScheduledNotification notification;
        notification.fireDate = 1000500;
        notification.alertBody = "Your lives are back";
        notification.soundName = pf::ScheduledNotification::SOUND_DEFAULT;
        notification.applicationIconBadgeNumber = 1;
        notification.userInfo["eventName"] = "lives";
        center.schedule(notification);
        copySeed(folder / pf::NotificationCenter::FILE_NAME,
                 corpus / "pf_notifications_fuzz" / "one.json");
        notification.fireDate = 86400000;
        notification.soundName.clear();
        notification.userInfo["eventName"] = "tomorrow";
        center.schedule(notification);
        copySeed(folder / pf::NotificationCenter::FILE_NAME,
                 corpus / "pf_notifications_fuzz" / "two.json");
    }

    // The error_code overload keeps a failed cleanup from throwing. The stamp is written last,
    // only after every seed has been copied.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::ofstream(argv[2]) << "seeds\n";
    return 0;
}
