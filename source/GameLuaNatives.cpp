// The game table's natives, in the order of the game's native table.

#include "GameLua.h"

namespace {

using CreateBox = void (GameLua::*)(std::string, std::string, float, float, float, float, float,
                                    float, float, bool, bool, float);
using CreateCircle = void (GameLua::*)(std::string, std::string, float, float, float, float, float,
                                       float, bool, bool, float);

}  // namespace

// Each call binds one script-visible name to a member of this object; the names scripts call may
// differ from the members, as with loadLuaFile. registerLuaMethod takes members that get the raw
// lua::LuaState* and return how many values they push, as createJoint, createJoints and
// setJointParameters do; registerMethod takes members with ordinary typed parameters, such as
// destroyJoint(std::string) and checkJointLimits(std::string).
void GameLua::registerNatives() {
    registerMethod("requestExit", this, &GameLua::requestExit);
    registerMethod("print", this, &GameLua::print);
    registerMethod("setBGColor", this, &GameLua::setBGColor);
    registerMethod("captureMouse", this, &GameLua::captureMouse);
    registerMethod("isMouseCaptured", this, &GameLua::isMouseCaptured);
    registerMethod("setFullScreenMode", this, &GameLua::setFullScreenMode);
    registerMethod("setResolution", this, &GameLua::setResolution);
    registerMethod("setRetinaResolution", this, &GameLua::setRetinaResolution);
    registerMethod("isInFullScreenMode", this, &GameLua::isInFullScreenMode);
    registerMethod("setIsMultitouchMouseWheelSimulationEnabled", this,
                   &GameLua::setIsMultitouchMouseWheelSimulationEnabled);
    registerMethod("doesMouseClickSetsTouchCount", this, &GameLua::doesMouseClickSetsTouchCount);
    registerMethod("enableSmoothZooming", this, &GameLua::enableSmoothZooming);
    registerMethod("requestLatestVersionNumber", this, &GameLua::requestLatestVersionNumber);
    // The platform has no update check and no updater.
    registerMethod("checkForUpdates", this, &GameLua::doNothing);
    // Shares doNothing with checkForUpdates, so either call gives no result and no error; the same
    // member stands behind every ad native further down.
    registerMethod("callVersionUpdater", this, &GameLua::doNothing);
    registerMethod("createDynamicHandler", this, &GameLua::createDynamicHandler);
    // createBox has more than one overload, so the bare member pointer is ambiguous; the cast to
    // CreateBox picks the one taking two strings, seven floats, two bools and a float. Dropping
    // the cast leaves the registration unable to deduce a type.
    registerMethod("createBox", this, static_cast<CreateBox>(&GameLua::createBox));
    // Bound the same way as createJoint, so it gets the state itself instead of typed arguments.
    registerLuaMethod("createBlock", this, &GameLua::createBlock);
    // The CreateCircle signature has one float fewer than CreateBox: two strings, six floats, two
    // bools and a float.
    registerMethod("createCircle", this, static_cast<CreateCircle>(&GameLua::createCircle));
    // createPolygon has the same parameter list as the chosen box overload, so the CreateBox alias
    // selects it too.
    registerMethod("createPolygon", this, static_cast<CreateBox>(&GameLua::createPolygon));
    // createJoint takes one description table from the top of the stack; createJoints takes a
    // table of descriptions, collects them all and then builds each in turn.
    registerLuaMethod("createJoint", this, &GameLua::createJoint);
    registerLuaMethod("createJoints", this, &GameLua::createJoints);
    registerMethod("createThemeSprite", this, &GameLua::createThemeSprite);
    registerMethod("removeThemeSprite", this, &GameLua::removeThemeSprite);
    registerMethod("modifyThemeSprite", this, &GameLua::modifyThemeSprite);
    registerMethod("rotateThemeSprites", this, &GameLua::rotateThemeSprites);
    registerMethod("setThemeSprite", this, &GameLua::setThemeSprite);
    // Both joint removers check the lock first; destroyJoint takes a joint name and does nothing
    // for an unknown one.
    registerMethod("destroyJoint", this, &GameLua::destroyJoint);
    registerMethod("destroyAllJoints", this, &GameLua::destroyAllJoints);
    // Changes spring, motor and limit settings of an existing joint and mirrors only the keys
    // given.
    registerLuaMethod("setJointParameters", this, &GameLua::setJointParameters);
    registerMethod("clearVertices", this, &GameLua::clearVertices);
    registerMethod("addVertex", this, &GameLua::addVertex);
    registerMethod("applyImpulse", this, &GameLua::applyImpulse);
    registerMethod("applyForce", this, &GameLua::applyForce);
    registerMethod("setPosition", this, &GameLua::setPosition);
    registerMethod("setRotation", this, &GameLua::setRotation);
    registerMethod("setVelocity", this, &GameLua::setVelocity);
    registerMethod("setAngularVelocity", this, &GameLua::setAngularVelocity);
    registerMethod("getAngularVelocity", this, &GameLua::getAngularVelocity);
    registerMethod("getVelocity", this, &GameLua::getVelocity);
    // getVelocity and getLinearVelocity are bound differently: the first with typed arguments, the
    // second with the raw state, like the joint natives.
    registerLuaMethod("getLinearVelocity", this, &GameLua::getLinearVelocity);
    registerMethod("setPhysicsSimulationScale", this, &GameLua::setPhysicsSimulationScale);
    registerMethod("setPhysicsEnabled", this, &GameLua::setPhysicsEnabled);
    registerMethod("isPhysicsEnabled", this, &GameLua::isPhysicsEnabled);
    registerMethod("setTopLeft", this, &GameLua::setTopLeft);
    registerMethod("setMaxWorldScale", this, &GameLua::setMaxWorldScale);
    registerMethod("removeObject", this, &GameLua::removeObject);
    registerMethod("setEditing", this, &GameLua::setEditing);
    registerMethod("setWorldScale", this, &GameLua::setWorldScale);
    registerMethod("drawRect", this, &GameLua::drawRect);
    registerMethod("drawTexturedRect", this, &GameLua::drawTexturedRect);
    // Takes an object name and drops every link and joint whose end1 or end2 is that name.
    registerMethod("removeJointsFromObject", this, &GameLua::removeJointsFromObject);
    registerLuaMethod("setRenderState", this, &GameLua::setRenderState);
    registerMethod("loadLevel", this, &GameLua::loadLevel);
    registerMethod("saveLevel", this, &GameLua::saveLevel);
    registerMethod("saveLuaFile", this, &GameLua::saveLuaFile);
    registerMethod("createDirectory", this, &GameLua::createDirectory);
    registerMethod("checkDirectory", this, &GameLua::checkDirectory);
    registerMethod("drawGameNative", this, &GameLua::drawGameNative);
    registerMethod("drawBackgroundNative", this, &GameLua::drawBackgroundNative);
    registerMethod("updateBackgroundAndForegroundScrollingNative", this,
                   &GameLua::updateBackgroundAndForegroundScrollingNative);
    registerMethod("drawLayer", this, &GameLua::drawLayer);
    registerMethod("drawSightLanceNative", this, &GameLua::drawSightLanceNative);
    registerMethod("drawLevelParticlesNative", this, &GameLua::drawLevelParticlesNative);
    registerMethod("drawMenuParticlesNative", this, &GameLua::drawMenuParticlesNative);
    registerMethod("updateMenuParticlesNative", this, &GameLua::updateMenuParticlesNative);
    registerMethod("setMenuParticlesScale", this, &GameLua::setMenuParticlesScale);
    registerMethod("enableInGameParticlesNative", this, &GameLua::enableInGameParticlesNative);
    registerMethod("setSprite", this, &GameLua::setSprite);
    registerMethod("setMaterial", this, &GameLua::setMaterial);
    registerMethod("setTexture", this, &GameLua::setTexture);
    registerMethod("setTheme", this, &GameLua::setTheme);
    registerMethod("setSleeping", this, &GameLua::setSleeping);
    registerMethod("drawLine2D", this, &GameLua::drawLine2D);
    registerMethod("drawCompoSprite", this, &GameLua::drawCompoSprite);
    registerMethod("throwException", this, &GameLua::throwException);
    registerMethod("drawForegroundNative", this, &GameLua::drawForegroundNative);
    registerMethod("setObjectParameter", this, &GameLua::setObjectParameter);
    registerMethod("setStatic", this, &GameLua::setStatic);
    registerMethod("setCollisionEnabled", this, &GameLua::setCollisionEnabled);
    registerMethod("clipText", this, &GameLua::clipText);
    registerMethod("startNewTrajectory", this, &GameLua::startNewTrajectory);
    registerMethod("addToTrajectory", this, &GameLua::addToTrajectory);
    registerMethod("addPuffToTrajectory", this, &GameLua::addPuffToTrajectory);
    registerMethod("setLevelLimits", this, &GameLua::setLevelLimits);
    registerMethod("setParticleSystemLimits", this, &GameLua::setParticleSystemLimits);
    registerMethod("goToTaskSwitcherLua", this, &GameLua::goToTaskSwitcherLua);
    registerMethod("setGameOn", this, &GameLua::setGameOn);
    registerMethod("checkForLuaFile", this, &GameLua::checkForLuaFile);
    // Each Game Center native calls the bridge only when one exists; postHighscore and
    // unlockAchievement also need this table's gameCenterEnabled field to be boolean true.
    registerMethod("initGameCenter", this, &GameLua::initGameCenter);
    // Registered, but its member has no body, so the call has no effect.
    registerMethod("getLeaderboardScoresForPlayers", this,
                   &GameLua::getLeaderboardScoresForPlayers);
    registerMethod("getLeaderboardScoresForRange", this, &GameLua::getLeaderboardScoresForRange);
    registerMethod("showLeaderboards", this, &GameLua::showLeaderboards);
    registerMethod("showAchievements", this, &GameLua::showAchievements);
    registerMethod("postHighscore", this, &GameLua::postHighscore);
    registerMethod("unlockAchievement", this, &GameLua::unlockAchievement);
    // All nine ad natives from here through hideExpandableAd bind doNothing, so scripts can call
    // them freely and get no effect.
    registerMethod("showBannerAd", this, &GameLua::doNothing);
    registerMethod("hideBannerAd", this, &GameLua::doNothing);
    registerMethod("requestBannerAd", this, &GameLua::doNothing);
    registerMethod("showInterstitialAd", this, &GameLua::doNothing);
    registerMethod("requestInterstitialAd", this, &GameLua::doNothing);
    registerMethod("stopAds", this, &GameLua::doNothing);
    registerMethod("showExpandableAd", this, &GameLua::doNothing);
    registerMethod("requestExpandableAd", this, &GameLua::doNothing);
    registerMethod("hideExpandableAd", this, &GameLua::doNothing);
    registerMethod("logFlurryEvent", this, &GameLua::logFlurryEvent);
    registerMethod("logFlurryEventWithParam", this, &GameLua::logFlurryEventWithParam);
    registerMethod("logFlurryEventWithParams", this, &GameLua::logFlurryEventWithParams);
    // Four more ad natives, through showInterstitial, bound the same way.
    registerMethod("enableiAds", this, &GameLua::doNothing);
    registerMethod("disableiAds", this, &GameLua::doNothing);
    registerMethod("requestInterstitial", this, &GameLua::doNothing);
    registerMethod("showInterstitial", this, &GameLua::doNothing);
    registerMethod("addNotificationAfter", this, &GameLua::addNotificationAfter);
    registerMethod("removeNotification", this, &GameLua::removeNotification);
    registerMethod("removeAllNotifications", this, &GameLua::removeAllNotifications);
    registerMethod("setNotificationCallback", this, &GameLua::setNotificationCallback);
    registerMethod("enableMotion", this, &GameLua::enableMotion);
    registerMethod("isMotionEnabled", this, &GameLua::isMotionEnabled);
    registerMethod("iapBuyItem", this, &GameLua::iapBuyItem);
    registerMethod("iapInitItemPurchase", this, &GameLua::iapInitItemPurchase);
    registerMethod("iapGetItemCount", this, &GameLua::iapGetItemCount);
    registerMethod("iapGetItemAt", this, &GameLua::iapGetItemAt);
    registerMethod("iapSetItemDescription", this, &GameLua::iapSetItemDescription);
    registerMethod("iapRestoreItems", this, &GameLua::iapRestoreItems);
    registerMethod("iapIsAllowed", this, &GameLua::iapIsAllowed);
    registerMethod("toggleNFC", this, &GameLua::toggleNFC);
    registerMethod("playVideo", this, &GameLua::playVideo);
    registerMethod("getAngle", this, &GameLua::getAngle);
    registerLuaMethod("getIntersectingObjects", this, &GameLua::getIntersectingObjects);
    registerLuaMethod("getRayCastedObjects", this, &GameLua::getRayCastedObjects);
    // Takes a joint name; a hinge or slider past a limit with its motor running gets its motor
    // speed negated.
    registerMethod("checkJointLimits", this, &GameLua::checkJointLimits);
    registerLuaMethod("getWorldPoint", this, &GameLua::getWorldPoint);
    registerLuaMethod("getLocalPoint", this, &GameLua::getLocalPoint);
    registerLuaMethod("printGlobals", this, &GameLua::printGlobals);
    registerLuaMethod("setGameParameters", this, &GameLua::setGameParameters);
    registerLuaMethod("loadLuaFileToObject", this, &GameLua::loadLuaFileToObject);
    // The script name loadLuaFile is bound to loadLuaFileFromScript, not to a member called
    // loadLuaFile.
    registerMethod("loadLuaFile", this, &GameLua::loadLuaFileFromScript);
    registerMethod("setMaxTranslation", this, &GameLua::setMaxTranslation);
    registerMethod("checkMainMenuAd", this, &GameLua::checkMainMenuAd);
    registerMethod("checkInstalledAppsOnline", this, &GameLua::checkInstalledAppsOnline);
    registerMethod("checkInstalledAppsOffline", this, &GameLua::checkInstalledAppsOffline);
    registerMethod("getOSName", this, &GameLua::getOSName);
    registerMethod("getOSVersion", this, &GameLua::getOSVersion);
    registerMethod("getModel", this, &GameLua::getModel);
    registerMethod("getManufacturer", this, &GameLua::getManufacturer);
    registerMethod("getCurrentTime", this, &GameLua::getCurrentTime);
    // Both time differences get the raw state, like the other registerLuaMethod natives.
    registerLuaMethod("getTimeDifference", this, &GameLua::getTimeDifference);
    registerLuaMethod("getTimeDifferenceInSeconds", this, &GameLua::getTimeDifferenceInSeconds);
    registerMethod("exportLuaTableAsJSON", this, &GameLua::exportLuaTableAsJSON);
    registerMethod("importJSONToLuaTable", this, &GameLua::importJSONToLuaTable);
    registerMethod("resetTimer", this, &GameLua::resetTimer);
    registerMethod("logFlurryTimerEvent", this, &GameLua::logFlurryTimerEvent);
    registerMethod("isStoreSupported", this, &GameLua::isStoreSupported);
    registerMethod("showProductInStore", this, &GameLua::showProductInStore);
    // Not in the game's table: scripts' own warnings, as print's lines are debug ones.
    registerMethod("warn", this, &GameLua::warn);
}
