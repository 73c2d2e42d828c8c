-- A small game script: it keeps a log of every call the game makes into it.
-- It runs in the game table: the globals are reached through _G.
calls = {}
collisions = {}

local function log(entry)
    calls[#calls + 1] = entry
end

function updateValues() log("updateValues") end
function updateDailyActiveEvent() log("updateDailyActiveEvent") end
function createStartUpAssets()
    log("createStartUpAssets")
    res.createSpriteSheet("sheet.spr")
    res.createCompoSpriteSet("compos.cmp")
    res.createTextGroupSet(localizationPath .. "/TEXTS_BASIC.txt")
    res.createAudioOutput(2, 16, 44100)
    for _, sound in _G.ipairs({"wood_rolling", "rock_rolling", "light_rolling"}) do
        res.createAudio(audioPath .. "/" .. sound .. ".wav", sound, false)
    end
end
function gameResumed() log("gameResumed") end
function gamePaused() log("gamePaused") end
function draw() log("draw") end

updates = 0
function update(dt, dt2)
    updates = updates + 1
    lastDt = dt
end

-- Destroyed blocks leave the world after every step.
removed = {}
function removeBlocks()
    for name in _G.pairs(objects.deadBlocks or {}) do
        removed[#removed + 1] = name
        removeObject(name)
        objects.deadBlocks[name] = nil
    end
end

function blockCollision(a, b, impact, damaged, flag)
    collisions[#collisions + 1] = {kind = "block", a = a, b = b, impact = impact,
                                   damaged = damaged, flag = flag}
end

function characterCollision(a, b, impact, damage)
    collisions[#collisions + 1] = {kind = "character", a = a, b = b, impact = impact,
                                   damage = damage}
end

animations = {}
function setAnimationByName(name, animation)
    animations[#animations + 1] = name .. ":" .. animation
end

selections = 0
function selectObjectAnimation(name, speed, direction, dt)
    selections = selections + 1
    lastSelection = {name = name, speed = speed, direction = direction, dt = dt}
end

function latestVersionNumberReceived(latest, url)
    version = {latest = latest, url = url}
end

function setInstalledApps(names, lifetime, response)
    installed = {names = names, lifetime = lifetime}
end
