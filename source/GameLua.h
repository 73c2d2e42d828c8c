#pragma once

#include "OnlineQueries.h"

#include <game/CompoSprite.h>
#include <game/Sprite.h>
#include <gr/Image.h>
#include <lang/Formattable.h>
#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua/TableSlot.h>
#include <math/float2.h>
#include <pf/common/CommerceListener.h>
#include <pf/common/LocalNotificationsListener.h>
#include <pf/common/StoreListener.h>
#include <pf/common/VideoPlayerListener.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct CipherKeys;
class DallowmereKova;
class DynamicHandler;
class GameCenter;
class MaskedImage;
class Particles;

namespace io {
class InputStream;
class ZipEntryInputStream;
}  // namespace io

namespace game {
class Resources;
}  // namespace game

namespace gr {
class Context;
class Image;
struct RenderState2D;
}  // namespace gr

namespace lua {
class LuaState;
class WebViewLuaInterface;
}  // namespace lua

namespace pf {
class AppSettings;
class LocalNotifications;
class VideoPlayer;
}  // namespace pf

// The game's script-facing object: one Lua table that holds the natives and
// serves as the game script's environment, and the owner of the physics world
// with its object and joint records. Every value a script hands to a native is
// checked before it reaches the physics library, which trusts its inputs.
class GameLua : public lua::LuaObject,
                public b2ContactListener,
                public b2ContactFilter,
                public pf::VideoPlayerListener,
                public pf::LocalNotificationsListener,
                public pf::CommerceListener,
                public pf::StoreListener {
public:
    // A string held in the Lua registry, so that the interpreter's own copy
    // of it stays valid for the per-frame walk; released with its holder.
    class RegistryString {
    public:
        RegistryString() = default;
        RegistryString(const RegistryString&) = delete;
        RegistryString& operator=(const RegistryString&) = delete;
        ~RegistryString();
        // The text as the interpreter keeps it, stored on the first call.
        lua::RawString* raw(lua::LuaState* state, const std::string& text) {
            if (m_ref < 0) store(state, text);
            return m_raw;
        }

    private:
        void store(lua::LuaState* state, const std::string& text);

        lua::LuaState* m_state = nullptr;
        lua::RawString* m_raw = nullptr;
        int m_ref = -1;
    };

    // One physical object: its body, its drawn pose and the flags of its
    // per-frame behaviour. Its fixtures and body carry it as user data.
    struct RenderObjectData {
        struct State {
            float x = 0.f;
            float y = 0.f;
            float angle = 0.f;
        };

        std::string name;
        lua::LuaTable luaTable;
        b2Body* body = nullptr;
        std::string spriteName;
        // Held, so that a record outlives the sheet or set it draws from.
        lang::Ptr<game::Sprite> sprite;
        lang::Ptr<game::CompoSprite> compoSprite;
        lang::Ptr<gr::Image> texture;
        State states[2];
        float radius = 0.f;
        float width = 0.f;
        float height = 0.f;
        float drawX = 0.f;
        float drawY = 0.f;
        float drawAngle = 0.f;
        float scaleX = 1.f;
        float scaleY = 1.f;
        float baseScaleX = 1.f;
        float baseScaleY = 1.f;
        bool isComposite = false;
        bool flipped = false;
        bool canFlip = false;
        bool uprightDrawing = false;
        bool noWobble = false;
        bool ignoreWhenMoving = false;
        bool canStandUp = false;
        bool passThroughImmovable = false;
        bool passThroughControllable = false;
        bool collisionEnabled = false;
        bool standingUp = false;
        float standUpTimer = 0.f;
        bool controllable = false;
        bool rollingSound = false;
        bool animated = false;
        bool selectsAnimation = false;
        int material = 0;
        bool velocityPending = false;
        b2Vec2 pendingVelocity{0.f, 0.f};
        float zOrder = 0.f;
        bool wasAwake = false;
        bool destroyTimerActive = false;
        float destroyTimer = 0.f;
        bool wobbling = false;
        float wobbleTime = 0.f;
        float wobbleAmplitude = 0.f;
        float wobbleStartAmplitude = 0.f;
        float wobbleSpeed = 0.f;
        float wobbleGain = 0.f;
        // The name as the object walk looks it up in `world`.
        RegistryString nameKey;
        // The object's table as the walk writes it (held by luaTable), and
        // where the walk last found the object in `world` and x and y in it.
        lua::RawTable* rawTable = nullptr;
        lua::TableSlot worldEntry;
        lua::TableSlot xField;
        lua::TableSlot yField;
    };

    // One joint or link. Links (type 5) have no physics joint; neither do
    // joints of types the physics world does not know.
    struct jointData {
        std::string name;
        std::string end1;
        std::string end2;
        b2Joint* joint = nullptr;
        int coordType = 0;
        // Distance joints: the spring as the scripts describe it.
        float frequency = 0.f;
        float dampingRatio = 0.f;
        // Links: seconds the far end lives on once this end is removed.
        float destroyTimer = 0.f;
    };

    // In name order, the order of the per-frame walk; found by binary search.
    using RenderObjects = std::vector<std::unique_ptr<RenderObjectData>>;

    GameLua(DallowmereKova* app, game::Resources* resources, lua::LuaState* lua,
            gr::Context* context);
    ~GameLua() override;

    void activate(bool active);
    void update(float dt);
    void draw();
    unsigned getBGColor() const { return m_bgColor; }
    // Null, after a debug line, for a name without an object.
    b2Body* getBody(const std::string& name);
    std::string getBodyName(b2Body* body);
    bool checkJointsForObject(std::string name);

    // Script and table files of the bundle. The path is relative to the data
    // folder. A failing file is reported and left out.
    void loadLuaFile(const std::string& path, const std::string& name, bool intoBlockTable,
                     bool merge);
    void compile(const std::string& path);
    void createAssets();
    void addToBlocksTable(const lua::LuaTable& table);

    // Natives of level, script and table files. A failed level load throws
    // and leaves the previous level's objects, world and loadedObjects as
    // they were.
    void loadLevel(const std::string& levelName);
    void saveLevel(const std::string& levelName);
    bool checkForLuaFile(const std::string& path);
    void createDirectory(const std::string& path);
    bool checkDirectory(const std::string& path);
    int loadLuaFileToObject(lua::LuaState* lua);

    // Save files. With appData the field's table is saved enciphered with the
    // save key in the app-data folder, else as plain text in the data folder
    // (a name is measured from that folder and may not leave it); a field
    // that is not a table leaves the earlier file as it is. A failed save is
    // logged and thrown, and the earlier file stays whole.
    void saveLuaFile(const std::string& fileName, const std::string& tableName, bool appData);
    // The table of a save file of the app-data folder: read with the save
    // key, then the build tree's save key (CipherKeys::buildTreeSave), then
    // the device key, then as plain text; empty when there is none or nothing
    // could be read. A file that no attempt reads is kept aside under its
    // name plus ".unreadable-<time>" so that saving cannot overwrite it.
    lua::LuaTable loadPersistentFile(const std::string& fileName);
    // The saves of LOADED_SAVES in the app-data folder that are whole cipher
    // blocks and that read neither with a key but the save key nor as text:
    // those of another save key, which loading sets aside when the save key
    // is new.
    static std::vector<std::string> savesOfAnotherKey(const CipherKeys& keys);

    // Contacts inside the physics step.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    // Natives of the application.
    void requestExit();
    void print(std::string text);
    void warn(std::string text);
    void setBGColor(float r, float g, float b);
    void captureMouse(bool capture);
    bool isMouseCaptured();
    void setFullScreenMode(bool fullscreen);
    void setResolution(int width, int height);
    void setRetinaResolution(bool full);
    bool isInFullScreenMode();
    void setIsMultitouchMouseWheelSimulationEnabled(bool enabled);
    bool doesMouseClickSetsTouchCount();
    void enableSmoothZooming(bool enabled);
    void setPhysicsSimulationScale(float scale);
    void setTopLeft(float x, float y);
    void setMaxWorldScale(float scale);
    void setWorldScale(float scale);
    void throwException(std::string text);
    void goToTaskSwitcherLua();
    void setGameOn(bool on);
    int printGlobals(lua::LuaState* lua);
    int setGameParameters(lua::LuaState* lua);

    // Natives of bodies and blocks.
    void createBox(std::string name, std::string sprite, float x, float y, float width,
                   float height, float density, float friction, float restitution,
                   bool collisionEnabled, bool controllable, float zOrder);
    int createBlock(lua::LuaState* lua);
    void createCircle(std::string name, std::string sprite, float x, float y, float radius,
                      float density, float friction, float restitution, bool collisionEnabled,
                      bool controllable, float zOrder);
    void createPolygon(std::string name, std::string sprite, float x, float y, float width,
                       float height, float density, float friction, float restitution,
                       bool collisionEnabled, bool controllable, float zOrder);
    void clearVertices();
    void addVertex(float x, float y);
    void applyImpulse(std::string name, float ix, float iy, float px, float py);
    void applyForce(std::string name, float fx, float fy, float px, float py);
    void setPosition(std::string name, float x, float y);
    void setRotation(std::string name, float angle);
    void setVelocity(std::string name, float vx, float vy);
    void setAngularVelocity(std::string name, float w);
    float getAngularVelocity(std::string name);
    float getVelocity(std::string name);
    int getLinearVelocity(lua::LuaState* lua);
    float getAngle(std::string name);
    void removeObject(std::string name);
    void setSprite(std::string name, std::string sprite);
    void setMaterial(std::string name, std::string material);
    void setTexture(std::string name, std::string sheet);
    void setSleeping(std::string name, bool sleep);
    void setObjectParameter(std::string name, int id, float value);
    void setStatic(std::string name, bool isStatic);
    void setCollisionEnabled(std::string name, bool enabled);

    // Natives of the physics step.
    void setPhysicsEnabled(bool enabled);
    bool isPhysicsEnabled();
    void setLevelLimits(int minX, int minY, int maxX, int unused);
    void setEditing(bool editing);
    void setMaxTranslation(float translation);

    // Natives of joints.
    int createJoint(lua::LuaState* lua);
    int createJoints(lua::LuaState* lua);
    void destroyJoint(std::string name);
    void destroyAllJoints();
    int setJointParameters(lua::LuaState* lua);
    void removeJointsFromObject(std::string name);
    void checkJointLimits(std::string name);

    // Natives of world queries.
    int getIntersectingObjects(lua::LuaState* lua);
    int getRayCastedObjects(lua::LuaState* lua);
    int getWorldPoint(lua::LuaState* lua);
    int getLocalPoint(lua::LuaState* lua);

    // Natives of Game Center.
    void initGameCenter();
    void getLeaderboardScoresForPlayers();
    void getLeaderboardScoresForRange(std::string category, int location, int length);
    void showLeaderboards();
    void showAchievements();
    void postHighscore(std::string category, float score);
    void unlockAchievement(std::string identifier, std::string unused);

    // Scene layers: the theme's tiled parallax layers behind the objects
    // (background) and in front of them (foreground), each with its theme
    // sprites.
    struct ThemeSpriteData {
        // As the resources gave it for the sprite name; drawing goes by name.
        lang::Ptr<game::Sprite> sprite;
        float x = 0.f;
        float y = 0.f;
        float scaleX = 1.f;
        float scaleY = 1.f;
        float angle = 0.f;
        float spin = 0.f;
        bool flipped = false;
        std::string name;
        std::string spriteName;
    };

    struct ThemeLayerData {
        std::string name;
        std::string sprite;
        int16_t height = 0;
        int16_t width = 0;
        int16_t pivotX = 0;
        int16_t pivotY = 0;
        float parallax = 1.f;
        float speed = 0.f;
        float scale = 1.f;
        float offset = 0.f;
        std::vector<ThemeSpriteData> sprites;
    };

    // Natives of scene layers and themes. Layer indices count the background
    // layers, then the foreground ones; an index past them is refused,
    // except that drawLayer takes the count itself as the first layer.
    void setTheme(std::string name);
    void drawBackgroundNative();
    void drawLayer(float index);
    void drawForegroundNative();
    void updateBackgroundAndForegroundScrollingNative(float dt, bool force);
    void createThemeSprite(std::string name, std::string sprite, float x, float y, float scaleX,
                           float scaleY, float angle, float layer, float spin, bool flipped);
    void removeThemeSprite(std::string name, float layer);
    void modifyThemeSprite(std::string name, float x, float y, float scaleX, float scaleY,
                           float angle, float layer);
    void setThemeSprite(std::string name, std::string sprite, float layer);
    void rotateThemeSprites(float dt);
    const std::vector<ThemeLayerData>& backgroundLayers() const { return m_backgroundLayers; }
    const std::vector<ThemeLayerData>& foregroundLayers() const { return m_foregroundLayers; }

    // Natives of object, path and text drawing. Objects are drawn at 20
    // pixels per physics unit.
    void drawGameNative();
    void drawSightLanceNative(float vx, float vy);
    void startNewTrajectory();
    // List numbers 1 to 3 of the current group; others are refused.
    void addToTrajectory(float list, float x, float y);
    void addPuffToTrajectory(float list, float x, float y);
    void drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2,
                  bool keepState);
    void drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b,
                    float a);
    void drawTexturedRect(std::string sprite, float x1, float y1, float x2, float y2, bool unused);
    void drawCompoSprite(std::string name, float x, float y);
    int setRenderState(lua::LuaState* lua);
    void clipText(std::string groupSet, std::string id, float limit);
    // 0xAARRGGBB of components from 0 to 1, each times 255 truncated; out of
    // range ones spill into their neighbours, computed unsigned.
    static unsigned packColor(float r, float g, float b, float a);
    // The render state's angle and its rotation matrix.
    static void setRenderAngle(gr::RenderState2D& state, float angle);
    static const int TRAJECTORY_LISTS = 6;
    const std::vector<math::float2>& trajectoryPoints(int list) const {
        return m_trajectoryPoints[list];
    }
    const std::vector<math::float2>& trajectoryPuffs(int list) const {
        return m_trajectoryPuffs[list];
    }
    int trajectoryIndex() const { return m_trajectoryIndex; }

    // Natives of particles and of the dynamic asset handler.
    void drawLevelParticlesNative(float layer);
    void drawMenuParticlesNative();
    void updateMenuParticlesNative(float dt);
    void setMenuParticlesScale(float scale);
    void enableInGameParticlesNative(bool enabled);
    void setParticleSystemLimits(float minX, float maxX);
    void createDynamicHandler(std::string name);
    Particles* particles() const { return m_particles.ptr(); }
    MaskedImage* maskedImage() const { return m_maskedImage.ptr(); }
    DynamicHandler* dynamicHandler() const { return m_dynamicHandler.ptr(); }

    // Purchases: the item ids handed to the service, the service, and the
    // outcomes, which go to the Lua function of the stored name. A purchase
    // or restore is taken only when that function returns without error:
    // until then the service leaves it with the store.
    static const int PURCHASE_ITEM_COUNT = 21;
    static const std::string sm_purchaseItemIds[PURCHASE_ITEM_COUNT];
    pf::Commerce* commerce() const { return m_commerce.ptr(); }
    void setPurchaseCallback(const std::string& name);
    bool paymentFinished(const std::string& itemId, PaymentStatus status,
                         pf::Commerce::CommerceError error) override;
    void initFinished(PaymentProviderStatus status) override;
    void getPurchaseHistoryFinished(const std::string&) override {}

    // Natives of the platform services. Services the platform does not have
    // (advertisements, motion, NFC) are natives that do nothing.
    void doNothing() {}
    void logFlurryEvent(std::string name);
    void logFlurryEventWithParam(std::string name, std::string key, std::string value);
    void logFlurryEventWithParams(std::string name, std::string tableName);
    bool addNotificationAfter(std::string eventName, float seconds, std::string text);
    bool removeNotification(std::string eventName);
    void removeAllNotifications();
    void setNotificationCallback(std::string name);
    void enableMotion(bool) {}
    bool isMotionEnabled() { return false; }
    bool iapBuyItem(std::string itemId, std::string callback);
    bool iapInitItemPurchase(std::string callback);
    int iapGetItemCount();
    // An empty table for an index outside the list.
    lua::LuaTable iapGetItemAt(int index);
    void iapSetItemDescription(int index, std::string description);
    void iapRestoreItems(std::string callback);
    bool iapIsAllowed();
    void toggleNFC(bool enabled);
    // The video plays over the game, whose frame loop stops meanwhile: the
    // player starts it again when the video is over. The path is relative to
    // the data folder and may not lead outside it.
    void playVideo(std::string path);
    std::string getOSName();
    std::string getOSVersion();
    std::string getModel();
    std::string getManufacturer();
    void resetTimer();
    void logFlurryTimerEvent(std::string name);
    // Whole seconds of an elapsed time in milliseconds, rounded half up, as
    // the timer event reports them.
    static std::string timerSeconds(int64_t elapsed);
    bool isStoreSupported();
    void showProductInStore(std::string product);
    void notificationReceived(const std::string& eventName) override;
    void onOpeningTheStoreFailed() override;
    void onStoreModalUIWillBeShown() override;
    void onStoreModalUIWasHidden() override;

    // Natives of time and JSON.
    lua::LuaTable getCurrentTime();
    int getTimeDifference(lua::LuaState* lua);
    int getTimeDifferenceInSeconds(lua::LuaState* lua);
    std::string exportLuaTableAsJSON(std::string tableName);
    void importJSONToLuaTable(std::string json, std::string tableName);

    // Natives of the online queries. The version server's address is the
    // settings file's text "versionServer".
    void requestLatestVersionNumber();
    void checkMainMenuAd(std::string url);
    void checkInstalledAppsOnline(std::string url);
    void checkInstalledAppsOffline(std::string list);
    const OnlineQueries& onlineQueries() const { return m_online; }
    // Shows a delivered advertisement: its image becomes a sheet of the
    // resources, then the scripts are told.
    void createMainMenuAdImage();
    // The installed games named by a game list, joined by ","; throws
    // lang::Exception "Malformed response" for a list that does not read.
    std::string determineInstalledApps(const std::string& response);

    // State for the game class, the drawing and the level loader.
    b2World* world() const { return m_world.get(); }
    const RenderObjects& renderObjects() const { return m_renderObjects; }
    RenderObjectData* findObject(const std::string& name) const;
    const std::map<int, std::vector<std::string>>& zOrderIndex() const { return m_zOrderIndex; }
    const std::map<std::string, RenderObjectData*>& controllableCircles() const {
        return m_controllableCircles;
    }
    const std::map<std::string, RenderObjectData*>& animatedObjects() const {
        return m_animatedObjects;
    }
    const std::vector<jointData>& joints() const { return m_joints; }
    const std::vector<jointData>& links() const { return m_links; }
    lua::LuaTable& keyPressed() { return m_keyPressed; }
    lua::LuaTable& keyReleased() { return m_keyReleased; }
    lua::LuaTable& keyHold() { return m_keyHold; }
    lua::LuaTable& cursor() { return m_cursor; }
    lua::LuaTable& objects() { return m_objects; }
    lua::LuaTable& blockTable() { return m_blockTable; }
    // The table destroyed objects are queued in: the handle the level loader
    // takes, else the `deadBlocks` of `objects` (made when missing).
    lua::LuaTable deadBlocks();
    void setDeadBlocks(const lua::LuaTable& table) { m_deadBlocks = table; }
    bool isCompiled() const { return m_compiled; }
    // Why the main script did not run, empty while it has not failed.
    const std::string& compileFailure() const { return m_compileFailure; }
    bool isLevelLoading() const { return m_levelLoading; }
    // Every object and joint gone, the objects table, the vertices and the
    // step's own state as a new game object has them, and a new empty world
    // made in the old one's memory: for a harness that keeps one game object
    // between runs, to which a new world, a large allocation, costs more
    // than a run. Refused inside a step, as the natives that change the
    // world are.
    void renewWorld();
    bool isEditing() const { return m_editing; }
    float timeAccumulator() const { return m_timeAccumulator; }
    float physicsSimulationScale() const { return m_physicsSimulationScale; }
    float worldScale() const { return m_worldScale; }
    float topLeftX() const { return m_topLeftX; }
    float topLeftY() const { return m_topLeftY; }
    bool deterministicPhysics() const { return m_deterministicPhysics; }

    // The momentum difference of a contact is divided by this.
    static constexpr float IMPACT_DIVISOR = 10.f;

    // What a number from a script or a level may be. The physics library
    // computes in float and trusts its inputs: past these ranges a product
    // overflows inside a step and every body of the world turns to NaN.
    enum class Range {
        FINITE,      // any finite number
        COORDINATE,  // positions, points, anchors, joint limits: -1e6 to 1e6
        SIZE,        // box width and height, circle radius: 0.001 to 10000
        EXTENT,      // shape vertices, block and polygon sizes: -10000 to 10000
        VELOCITY,    // per second, linear or angular, motor speeds: -10000 to 10000
        IMPULSE,     // -1e6 to 1e6
        FORCE,       // forces, motor forces and torques: -1e8 to 1e8
        DENSITY,     // 0 (static), or 0.001 to 10000
        MATERIAL,    // friction, restitution: 0 to 10000
        SPRING,      // spring frequency and damping ratio: -10000 to 10000
    };
    // The value when it is finite and within the range; otherwise throws
    // lua::LuaException naming the native, the value's role and the value.
    static float checked(const char* native, const char* what, float value, Range range);

private:
    // Body and fixture creation shared by the box, circle and polygon natives.
    struct ObjectSpec {
        const char* type;
        std::string name;
        std::string sprite;
        float x, y, width, height, radius;
        float density, friction, restitution;
        bool collisionEnabled, controllable;
        float zOrder;
    };

    // The description of an object made by a create native, every number
    // checked to be finite.
    static ObjectSpec checkedSpec(const char* native, const char* type, std::string name,
                                  std::string sprite, float x, float y, float width, float height,
                                  float radius, float density, float friction, float restitution,
                                  bool collisionEnabled, bool controllable, float zOrder);
    void registerNatives();
    void createWorld();
    // A new empty world in place of the current one, whose bodies are gone.
    void remakeWorld();
    void configureWorld();
    void createCommerce();
    void createPlatformServices();
    // A listener's Lua call outside any script: an error is logged.
    void callBack(const char* what, const std::string& function, const std::string* argument);
    // The seconds of table a minus table b, from the stack's two tables.
    double timeDifference(lua::LuaState* lua, const char* native);
    // The game class's Game Center bridge; null before it made one.
    GameCenter* gameCenter() const;
    RenderObjectData* createBox(const ObjectSpec& spec);
    RenderObjectData* createCircle(const ObjectSpec& spec);
    RenderObjectData* createPolygon(const ObjectSpec& spec);
    RenderObjectData* createObject(const ObjectSpec& spec, bool isStatic, const b2Shape& shape);
    RenderObjectData* addRecord(const std::string& name);
    // The first record whose name is not below name.
    RenderObjects::iterator lowerBound(const std::string& name);
    RenderObjects::const_iterator lowerBound(const std::string& name) const;
    b2Body* createBody(float x, float y, bool isStatic);
    void addFixture(RenderObjectData* record, const b2Shape& shape, float density, float friction,
                    float restitution);
    void writeObjectTable(RenderObjectData* record, const ObjectSpec& spec, bool withMaterial);
    void findSprite(RenderObjectData* record, const std::string& sprite, bool fromSheet);
    void addToZOrder(RenderObjectData* record);
    void removeFromIndices(RenderObjectData* record);
    void retire(std::unique_ptr<RenderObjectData> record);
    void setBodyType(RenderObjectData* record, b2BodyType type);
    void forgetRetouchingPairs(b2Body* body);

    // Checks of script values; each throws lua::LuaException naming the
    // native and the value.
    RenderObjectData* object(const char* native, const std::string& name) const;
    static float finite(const char* native, const char* what, float value) {
        return checked(native, what, value, Range::FINITE);
    }
    static lang::Formattable numberText(float value);
    // Toward zero, saturated to the int range; NaN gives 0.
    static int toInt(float value);
    void checkUnlocked(const char* native) const;
    static void checkPolygon(const char* native, const std::string& shape,
                             const std::vector<b2Vec2>& vertices);

    // Files.
    void loadLuaFileFromScript(const std::string& path, const std::string& name);
    // Entry 0 of a Lua file of the bundle, the path relative to the data folder.
    lang::Ptr<io::ZipEntryInputStream> openLuaFile(const std::string& path);
    // Reads Lua text as data into the table (lua::LuaDataReader).
    void runTable(io::InputStream& in, const std::string& name, lua::LuaTable& table);
    // The bundle path of a name relative to the data folder, refused when it
    // leads outside the data folder.
    std::string bundleFilePath(const std::string& name);
    // Replaces a file of the data folder whole or not at all; throws
    // io::IOException when it is not saved.
    void writeBundleFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // Removes every object and joint record with its body, and the indices.
    void removeAllObjects();
    // Runs save text into a fresh table; false, with the error's text, when
    // the run raises.
    bool runSave(const std::vector<unsigned char>& text, const std::string& name,
                 lua::LuaTable& table, std::string& error);
    void keepAside(const std::string& path);
    // The saves the game reads as it starts, each into a member and the game
    // table field of its name: the only files that it sets aside unread.
    struct LoadedSave {
        const char* file;
        const char* field;
        lua::LuaTable GameLua::*table;
    };
    static const LoadedSave LOADED_SAVES[3];
    void loadSaves();

    // Joints.
    void createJointFrom(lua::LuaTable& description);
    void dropJointEntry(const std::string& name);
    void destroyPhysicsJoint(jointData& record);
    lua::LuaTable jointsTable();
    lua::LuaTable worldTable();

    // Contacts.
    void handleContact(b2Contact* contact, RenderObjectData* a, RenderObjectData* b);
    void contactBetweenCharacters(RenderObjectData* a, RenderObjectData* b);
    void contactBetweenBlocks(RenderObjectData* a, RenderObjectData* b);
    void contactWithCharacter(b2Contact* contact, RenderObjectData* character,
                              RenderObjectData* target);
    float damageMultiplier(RenderObjectData* attacker, const std::string& material);
    void startWobble(RenderObjectData* record, float impact, bool checkGain, bool checkNoWobble);
    void queueDead(RenderObjectData* record);

    // Drawing.
    void drawObject(const RenderObjectData& record);
    void drawTrajectories();
    void clearTrajectories();
    ThemeLayerData& themeLayer(const char* native, float index);
    // single: drawLayer's tiles, on whole units and without parallax.
    void drawTiles(const ThemeLayerData& layer, bool single, bool foreground);
    void drawThemeSprites(ThemeLayerData& layer, bool drift, bool parallax);

    // The per-frame update, in order.
    void exportScreenAndZoom();
    void exportTouches();
    void stepPhysics(float dt);
    void recordStates();
    void interpolate();
    void runDestroyTimers(float dt);
    void walkObjects(float dt);
    void standUp(RenderObjectData* record, float dt);
    void wobble(RenderObjectData* record, int n, float dt);
    void exportJointEnds();
    void driveRollingSounds();
    void deliverOnlineResults();

    DallowmereKova* m_app;
    game::Resources* m_resources;
    gr::Context* m_context;

    lua::LuaTable m_keyPressed;
    lua::LuaTable m_keyReleased;
    lua::LuaTable m_keyHold;
    lua::LuaTable m_cursor;
    lua::LuaTable m_multitouchSweep;
    lua::LuaTable m_multitouchZoom;
    lua::LuaTable m_objects;
    lua::LuaTable m_clippedText;
    lua::LuaTable m_blockTable;
    lua::LuaTable m_deadBlocks;
    lua::LuaTable m_highscores;
    lua::LuaTable m_settings;
    lua::LuaTable m_biData;

    // The data cipher's keys (never shown, logged or given to the scripts).
    std::vector<unsigned char> m_bundleKey;
    std::vector<unsigned char> m_saveKey;
    std::vector<unsigned char> m_buildTreeSaveKey;
    std::vector<unsigned char> m_deviceKey;

    unsigned m_bgColor;
    // One address for the game object's life: a new world is made in the
    // old one's memory (remakeWorld).
    std::unique_ptr<b2World> m_world;
    RenderObjects m_renderObjects;
    std::map<int, std::vector<std::string>> m_zOrderIndex;
    std::map<std::string, RenderObjectData*> m_controllableCircles;
    std::map<std::string, RenderObjectData*> m_animatedObjects;
    std::vector<jointData> m_joints;
    std::vector<jointData> m_links;
    std::vector<b2Vec2> m_vertices;

    float m_timeAccumulator;
    int m_stateIndex;
    bool m_physicsEnabled;
    bool m_editing;
    bool m_compiled;
    std::string m_compileFailure;
    bool m_levelLoading;
    bool m_deterministicPhysics;
    bool m_inGameParticlesEnabled;
    float m_physicsSimulationScale;
    float m_topLeftX;
    float m_topLeftY;
    float m_worldScale;
    int m_levelMinX;
    int m_levelMaxX;
    int m_levelMinY;
    int m_rollingPlayIds[3];
    int64_t m_timerStart;
    OnlineQueries m_online;
    int m_installedAppsLifetime = 0;

    lang::Ptr<pf::VideoPlayer> m_videoPlayer;
    lang::Ptr<pf::AppSettings> m_appSettings;
    lang::Ptr<pf::LocalNotifications> m_localNotifications;
    std::string m_notificationCallback;
    lang::Ptr<pf::Commerce> m_commerce;
    std::string m_purchaseCallback;
    std::unique_ptr<lua::WebViewLuaInterface> m_webViews;

    // Drawing: particles, the masked image, the asset handler, the theme
    // and the trajectory store (two groups of three lists, the current one
    // starting at m_trajectoryIndex).
    lang::Ptr<Particles> m_particles;
    lang::Ptr<MaskedImage> m_maskedImage;
    lang::Ptr<DynamicHandler> m_dynamicHandler;
    float m_skyColor[3];
    float m_groundColor[3];
    std::vector<ThemeLayerData> m_backgroundLayers;
    std::vector<ThemeLayerData> m_foregroundLayers;
    std::vector<math::float2> m_trajectoryPoints[TRAJECTORY_LISTS];
    std::vector<math::float2> m_trajectoryPuffs[TRAJECTORY_LISTS];
    int m_trajectoryIndex;

    // The first error raised inside a physics step, thrown again once the step
    // has returned: nothing may unwind through the physics library.
    std::exception_ptr m_stepError;
    // Pairs that touched just before a body changed type: the library drops
    // and rebuilds their contacts, which must not hit a second time. A pair
    // leaves when its contact begins again or one of its bodies goes.
    std::set<std::pair<b2Fixture*, b2Fixture*>> m_retouchingPairs;
    // Records removed while the object walk runs are kept until it ends.
    bool m_walking;
    std::vector<std::unique_ptr<RenderObjectData>> m_retired;
    std::vector<RenderObjectData*> m_walkOrder;
    // Some record has a velocity waiting for the end of the step.
    bool m_velocityPending = false;
    // Frame flags of the object walk.
    bool m_hasMovingObjects;
    bool m_hasAwakeObjects;
    bool m_hasMovingObjectsZeroTolerance;
    float m_rollingVolume[4];
};
