// The online queries' natives and the hand-over of their results to the
// scripts, on the main thread: the latest version, the main-menu
// advertisement with its image, and the maker's games installed here.

#include "GameLua.h"

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileFormat.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <pf/common/AppSettings.h>
#include <pf/common/Launcher.h>
#include <util/JSONObject.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

const char* const TAG = "GameLua";

// The settings-file entry that holds the version server's address.
const char* const VERSION_SERVER = "versionServer";

// An advertisement is a picture on the menu, not a texture atlas.
const int MAX_AD_SIDE = 2048;

// A scheme as URLs have it; anything else never reaches the launcher.
bool isScheme(const std::string& text) {
    // A scheme must start with a letter, and every later character must be an ASCII letter or
    // digit, '+', '.' or '-'. For example, "my-app+x.2" passes, "2app" fails at its first
    // character, "app_x" fails on '_', and an empty text fails.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The u < 0x80 test keeps std::isalnum from accepting bytes above ASCII that the current
        // locale might count as letters.
        return (u < 0x80 && std::isalnum(u)) || c == '+' || c == '.' || c == '-';
    });
}

// The kind of an image named by its address: from the path's extension, PNG
// when it has none that is known.
io::FileFormat imageKind(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const io::FileFormat kind =
        io::guessFileFormat(slash == std::string::npos ? path : path.substr(slash + 1));
    // When there is no extension, or one that guessFileFormat does not know, the image is read as
    // PNG.
    return kind == io::FILEFORMAT_UNKNOWN ? io::FILEFORMAT_PNG : kind;
}

}  // namespace

void GameLua::requestLatestVersionNumber() {
    // When the script's gameVersionNumber is not a string, "1.0.0" is sent as the version in use.
    const std::string version =
        isString("gameVersionNumber") ? getString("gameVersionNumber") : std::string("1.0.0");
    const std::string server = m_appSettings->getString(VERSION_SERVER);
    // The address is checked before any request. With a bad setting, only a warning is logged and
    // the scripts never receive latestVersionNumberReceived for this call.
    if (!OnlineQueries::isWebAddress(server)) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The setting %s is not an http or https address: the latest version is "
                       "not asked for",
                       VERSION_SERVER);
        return;
    }
    // Only the request is made here; deliverOnlineResults hands the answer to the scripts once
    // takeVersion yields it.
    m_online.requestVersion(OnlineQueries::versionUrl(server, version));
}

void GameLua::checkMainMenuAd(std::string url) {
    lang::Debug::printf("Native: checkMainMenuAd()\n");
    m_online.requestAdvertisement(url);
}

void GameLua::checkInstalledAppsOnline(std::string url) {
    try {
        // If the request cannot be started it throws a lang::Exception, which is only printed, so
        // setInstalledApps is never called for this url.
        m_online.requestInstalledApps(url);
    } catch (const lang::Exception&) {
        lang::Debug::printf("Failed to create thread for installed games check.\n");
    }
}

void GameLua::checkInstalledAppsOffline(std::string list) {
    // The script's list goes through the same parser as the online answer. It has no try, so a
    // malformed list throws back into the calling script.
    const std::string names = determineInstalledApps(list);
    call("setInstalledAppsOffline", names);
}

// Each take call returns true only when its result is waiting, so calling this on every frame
// delivers each result once.
void GameLua::deliverOnlineResults() {
    OnlineQueries::Version version;
    if (m_online.takeVersion(version))
        call("latestVersionNumberReceived", version.latest, version.url);
    // Taken first: a list that does not read is reported once, not on every
    // frame.
    std::string response;
    if (m_online.takeInstalledApps(response)) {
        std::string names;
        try {
            names = determineInstalledApps(response);
        } catch (const lang::Exception&) {
            lang::Debug::printf("Received an invalid game list JSON from the server\n");
            return;
        }
        // m_installedAppsLifetime holds the "ttl" that determineInstalledApps has just read; it is
        // passed along with the names and the raw response.
        call("setInstalledApps", names, m_installedAppsLifetime, response);
    }
}

void GameLua::createMainMenuAdImage() {
    OnlineQueries::Advertisement ad;
    if (!m_online.takeAdvertisement(ad)) return;
    try {
        lang::Ptr<io::InputStream> in =
            new io::ByteArrayInputStream(ad.image.data(), static_cast<int>(ad.image.size()));
        // The decoder is chosen from the extension of the image's address, not from the bytes.
        img::ImageReader reader(in, imageKind(ad.imageUrl));
        const int width = reader.surfaceWidth();
        const int height = reader.surfaceHeight();
        // The size is checked before any image is created. An oversized picture throws into the
        // catch below, so it is logged and never shown.
        if (width > MAX_AD_SIDE || height > MAX_AD_SIDE)
            throw lang::Exception(lang::Format("The image is {0} x {1}, larger than {2} x {2}",
                                               width, height, MAX_AD_SIDE));
        lang::Ptr<gr::Image> image = m_context->createImage(
            width, height, reader.mipLevels() - 1, reader.format(), gr::Context::USAGE_STATIC);
        const gr::SurfaceFormat format = image->format();
        for (int level = 0; level < reader.mipLevels(); ++level) {
            const int w = reader.surfaceWidth();
            const int h = reader.surfaceHeight();
            // Pitch is the byte size of one row. In a 4-byte-per-pixel format, a 256-wide level
            // has a pitch of 1024 and a buffer of 1024 × h bytes.
            const int pitch = static_cast<int>(format.getMemoryUsage(w, 1));
            std::vector<unsigned char> pixels(format.getMemoryUsage(w, h));
            // The pixels are converted into the created image's own format, which is then used for
            // the blt.
            reader.readSurface(pixels.data(), pitch, w, h, format, nullptr, gr::SurfaceFormat());
            image->blt(0, 0, pixels.data(), pitch, level, w, h, format);
        }
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
        // One sprite covers the whole image, with its pivot at the centre: a 300 × 200 picture
        // gets its pivot at (150, 100).
        sheet->createSprite("MAIN_MENU_AD_IMAGE", 0, 0, width, height, width / 2, height / 2);
        // The sheet is registered under a fixed name, and openMainMenuAdPage receives only the
        // sprite's name.
        m_resources->addSpriteSheet("MAIN_MENU_AD_SHEET", sheet.ptr());
        call("openMainMenuAdPage", "MAIN_MENU_AD_IMAGE", ad.link, ad.video, ad.timestamp);
    } catch (const std::exception& e) {
        // Not tried again: the result is taken.
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The main menu advertisement of %s is not shown: %s", ad.imageUrl.c_str(),
                       e.what());
    }
}

std::string GameLua::determineInstalledApps(const std::string& response) {
    // An unparsable response throws. A missing "ttl" or "gameCount" reads as 0, and a count of 0
    // yields an empty list.
    util::JSONObject list(response.c_str());
    if (list.isNull()) throw lang::Exception(lang::Format("Malformed response"));
    m_installedAppsLifetime = list.getInt("ttl", 0);
    std::string names;
    pf::Launcher launcher;
    const int count = list.getInt("gameCount", 0);
    for (int i = 0; i < count; ++i) {
        // Entries are looked up as "game_0", "game_1", and so on, up to gameCount − 1.
        util::JSONObject game = list.getObject(lang::Format("game_{0}", i).format().c_str());
        const char* name = game.isNull() ? nullptr : game.getString("name");
        const char* scheme = game.isNull() ? nullptr : game.getString("scheme");
        // One entry without a name or a scheme rejects the whole list, including names already
        // collected.
        if (!name || !scheme) throw lang::Exception(lang::Format("Malformed response"));
        if (!isScheme(scheme)) {
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "Game %d of the game list has no valid URL scheme: it counts as not "
                           "installed",
                           i);
            continue;
        }
        if (!launcher.canOpenProgram(std::string(scheme) + "://")) continue;
        // The names are joined by commas with no spaces, for example "A,B".
        if (!names.empty()) names += ",";
        names += name;
    }
    return names;
}
