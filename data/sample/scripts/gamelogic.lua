-- The sample game: one level of wooden blocks and a character that the player
-- pulls back on a sling and lets go. Blocks take damage, crack, break and
-- fall; clearing them all wins, running out of shots loses, and the best
-- score is saved.
--
-- The game runs this script with its own table as the environment: the
-- natives, res, particles and the shared fields are bare names here, and the
-- standard library is reached through _G. Lines that start with "Summary "
-- report the run to the shell's summary.

local math, pairs, ipairs, tostring, string, error, type, pcall =
    _G.math, _G.pairs, _G.ipairs, _G.tostring, _G.string, _G.error, _G.type, _G.pcall

local LEVEL = "level1"
local TEXTS = "TEXTS_BASIC"
-- The game's audio output; the sounds are made at the same rate and size.
local AUDIO_CHANNELS, AUDIO_BITS, AUDIO_RATE = 2, 16, 44100
local SOUNDS = { "hit", "break", "launch", "stretch", "won", "lost",
                 "wood_rolling", "rock_rolling", "light_rolling" }

-- The view a level is laid out for, in pixels. A screen of another shape
-- shows all of it: more sky above it when narrower, more of the level to the
-- right when wider.
local VIEW_WIDTH, VIEW_HEIGHT = 480, 320
-- Pull and launch, in physics units.
local GRAB_RADIUS = 1.6
local PULL_RADIUS = 2.4
local LAUNCH_SPEED = 9
-- A shot is over once the character and the blocks have been at rest (see
-- atRest; the speed is in physics units a second) for this long, or at the
-- limit.
local REST_SPEED = 1.0
local SETTLE_TIME = 1.0
local SHOT_TIME_LIMIT = 8.0
local WIN_BONUS_PER_SHOT = 1000
local BREAK_SCORE = 500

-- Fields the natives read.
physicsToWorld = 20
scoreTable = { blocks = { score = 0 } }
deadBlocks = {}
rubberBandPos = { x = 0, y = 0 }
g_sight_lance_animation = 0

local state = "start"
local level
local sling
local view = { x = 0, y = 0, scale = 1 }
local blocks = {}
local blocksTotal, blocksDestroyed = 0, 0
local attempts = 0
local shotsLeft = 0
local character, characterNumber = nil, 0
local grab = nil
local pull = { x = 0, y = 0 }
local stretched = false
local flight = { time = 0, still = 0, trail = 0, hit = false }
local outcome = { won = false, time = 0, newBest = false, notSaved = false, score = 0 }
local lastHitSound = -1
local clock = 0

-- The data the game cannot run without, checked at start so that a missing
-- or foreign file stops it with its name rather than leaving a half level.
local REQUIRED_TABLES = {
    "/materials.lua", "/damagefactors.lua", "/characters.lua", "/blocks_wood.lua",
    "/themes.lua", "/particles.lua",
}

local function say(text)
    print(text)
end

local function dataError(file, problem)
    error("The sample game's data folder is incomplete: " .. file .. " " .. problem, 0)
end

local function requireFile(file)
    if not checkForLuaFile(file) then dataError(file, "is missing") end
end

local function checkData()
    for _, name in ipairs(REQUIRED_TABLES) do
        local file = scriptPath .. name
        requireFile(file)
        local probe = {}
        loadLuaFileToObject(file, probe, "table")
        if type(probe.table) ~= "table" then
            dataError(file, "does not read: it is not enciphered with this key, or is damaged")
        end
    end
    requireFile(levelPath .. "/" .. LEVEL .. ".lua")
    for _, file in ipairs({ imagePath .. "/sheet.dat", imagePath .. "/sheet.png",
                            fontPath .. "/font.dat", fontPath .. "/font.png",
                            localizationPath .. "/" .. TEXTS .. ".dat" }) do
        requireFile(file)
    end
    for _, name in ipairs(SOUNDS) do requireFile(audioPath .. "/" .. name .. ".wav") end
end

function updateValues()
    settings.plays = (settings.plays or 0) + 1
    -- Sound is on until the player turns it off; that choice is saved.
    if type(settings.audioEnabled) ~= "boolean" then settings.audioEnabled = true end
end

function updateDailyActiveEvent()
end

function createStartUpAssets()
    checkData()
    -- Each attempt in a world of its own: one that kept the last attempt's
    -- history would play the level again otherwise than the first time.
    setGameParameters({ deterministicPhysics = true })
    res.createAudioOutput(AUDIO_CHANNELS, AUDIO_BITS, AUDIO_RATE)
    res.createSpriteSheet(imagePath .. "/sheet.dat")
    res.createBitmapFont(fontPath .. "/font.dat")
    res.useFont("font")
    res.createTextGroupSet(localizationPath .. "/" .. TEXTS .. ".dat")
    for _, name in ipairs(SOUNDS) do
        res.createAudio(audioPath .. "/" .. name .. ".wav", name, false)
    end
end

function gameResumed()
end

function gamePaused()
end

-- Nothing of this game sets the parameters that ask for these two.
function setAnimationByName(name, animation)
end

function selectObjectAnimation(name, speed, direction, dt)
end

-- Coordinates: physics units in the world, pixels on the screen.

local function toScreen(x, y)
    return (x * physicsToWorld - view.x) * view.scale, (y * physicsToWorld - view.y) * view.scale
end

local function toWorld(px, py)
    return (px / view.scale + view.x) / physicsToWorld, (py / view.scale + view.y) / physicsToWorld
end

local function play(name, volume)
    res.playAudio(name, volume or 1, false, 1)
end

local function score()
    return scoreTable.blocks.score
end

local function addScore(points)
    scoreTable.blocks.score = scoreTable.blocks.score + points
end

-- Objects.

local function definitionOf(entry)
    local definition = blockTable.blocks[entry.definition]
    if type(definition) ~= "table" then
        error(level.filename .. ": no block definition named " .. tostring(entry.definition), 0)
    end
    local material = blockTable.materials[definition.material]
    if type(material) ~= "table" then
        error(level.filename .. ": no material named " .. tostring(definition.material), 0)
    end
    return definition, material
end

local function createObject(entry, controllable)
    local definition, material = definitionOf(entry)
    local sprite = definition.sprite or ""
    local z = definition.z or 1
    if definition.type == "circle" then
        createCircle(entry.name, sprite, entry.x, entry.y, entry.radius or definition.radius,
                     material.density, material.friction, material.restitution, true,
                     controllable, z)
    else
        createBox(entry.name, sprite, entry.x, entry.y, entry.width or definition.width,
                  entry.height or definition.height, material.density, material.friction,
                  material.restitution, true, controllable, z)
    end
    local object = objects.world[entry.name]
    object.material = definition.material
    object.definition = entry.definition
    object.damageFactors = definition.damageFactors
    -- From the centre to the farthest point, for atRest.
    local width, height = entry.width or definition.width, entry.height or definition.height
    object.reach = definition.type == "circle" and (entry.radius or definition.radius)
        or math.sqrt(width * width + height * height) / 2
    if definition.strength then
        object.strength = definition.strength
        object.defence = definition.defence or 0
        blocks[entry.name] = { definition = definition, cracked = false }
        blocksTotal = blocksTotal + 1
        -- Hits make blocks wobble.
        setObjectParameter(entry.name, 6, 1)
        setObjectParameter(entry.name, 7, 1)
    end
    setMaterial(entry.name, definition.material == "character" and "kovachar_tev"
                or definition.material)
    return object
end

local function placeCharacter()
    if character then
        local old = objects.world[character]
        if old then _G.particles.addParticles("dust", 6, old.x * 20, old.y * 20, 20, 20, 0, 1, true) end
        removeObject(character)
    end
    characterNumber = characterNumber + 1
    character = "hero" .. characterNumber
    createObject({ name = character, definition = level.character, x = sling.x, y = sling.y }, true)
    setStatic(character, true)
    setObjectParameter(character, 6, 1)
    setObjectParameter(character, 7, 2)
    rubberBandPos.x, rubberBandPos.y = sling.x, sling.y
    pull.x, pull.y = 0, 0
    grab = nil
    state = "aiming"
end

local function startLevel()
    blocks, blocksTotal, blocksDestroyed = {}, 0, 0
    character, characterNumber = nil, 0
    scoreTable.blocks.score = 0
    for name in pairs(deadBlocks) do deadBlocks[name] = nil end
    loadLevel(levelPath .. "/" .. LEVEL)
    level = loadedObjects
    sling = level.sling
    view.scale = math.min(screenWidth / VIEW_WIDTH, screenHeight / VIEW_HEIGHT)
    view.x = level.view.x
    view.y = level.view.y - (screenHeight / view.scale - VIEW_HEIGHT)
    setTheme(level.theme)
    setTopLeft(view.x, view.y)
    setWorldScale(view.scale)
    -- Objects past these limits count as fallen off the level.
    setLevelLimits(-5, -40, 40, 0)
    setParticleSystemLimits(-100, 900)
    for _, entry in ipairs(level.world) do createObject(entry, false) end
    shotsLeft = level.shots
    placeCharacter()
    setPhysicsEnabled(true)
    outcome = { won = false, time = 0, newBest = false, notSaved = false, score = 0 }
    attempts = attempts + 1
    say("Summary attempt: " .. attempts)
    say("Summary level: " .. LEVEL)
    say("Summary blocks destroyed: 0 of " .. blocksTotal)
end

-- Damage, breaking and the score.

local function showDamage(name)
    local block = blocks[name]
    local object = objects.world[name]
    if not block or not object or block.cracked then return end
    if object.strength < block.definition.strength / 2 and block.definition.damagedSprite then
        setSprite(name, block.definition.damagedSprite)
        block.cracked = true
    end
end

local function destroyed(name)
    blocks[name] = nil
    objects.world[name] = nil
    blocksDestroyed = blocksDestroyed + 1
    addScore(BREAK_SCORE)
    say("Block " .. name .. " broke")
    say("Summary blocks destroyed: " .. blocksDestroyed .. " of " .. blocksTotal)
end

function removeBlocks()
    for name, object in pairs(deadBlocks) do
        deadBlocks[name] = nil
        if blocks[name] then
            local width = (object.width or (object.radius or 0.5) * 2) * 20
            local height = (object.height or (object.radius or 0.5) * 2) * 20
            _G.particles.addParticles("splinter", 10, object.x * 20, object.y * 20, width, height,
                                   object.angle or 0, 1, false)
            _G.particles.addParticles("dust", 4, object.x * 20, object.y * 20, width, height, 0, 1,
                                   false)
            play("break")
            removeObject(name)
            destroyed(name)
        end
    end
end

local function hitSound(impact)
    if impact < 0.4 or clock - lastHitSound < 0.08 then return end
    lastHitSound = clock
    play("hit", math.min(1, impact / 4))
end

function blockCollision(a, b, impact, damaged, flag)
    hitSound(impact)
    if damaged then
        showDamage(a)
        showDamage(b)
    end
end

function characterCollision(name, target, impact, damage)
    hitSound(impact)
    if damage > 0 then addScore(damage * 10) end
    showDamage(target)
    if name == character and not flight.hit and state == "flying" then
        flight.hit = true
        local object = objects.world[character]
        addPuffToTrajectory(1, object.x * 20, object.y * 20)
    end
end

-- Aiming and the shot.

local function touchPosition(id)
    local touch = touches[id]
    if touch then return toWorld(touch.x, touch.y) end
end

local function launch()
    local object = objects.world[character]
    local vx, vy = -pull.x * LAUNCH_SPEED, -pull.y * LAUNCH_SPEED
    setStatic(character, false)
    applyImpulse(character, vx * object.mass, vy * object.mass, object.x, object.y)
    startNewTrajectory()
    play("launch")
    shotsLeft = shotsLeft - 1
    flight = { time = 0, still = 0, trail = 0, hit = false }
    state = "flying"
end

local function aim()
    if state == "aiming" then
        for id in pairs(touches) do
            local x, y = touchPosition(id)
            local dx, dy = x - sling.x, y - sling.y
            if dx * dx + dy * dy < GRAB_RADIUS * GRAB_RADIUS then
                grab = id
                stretched = false
                state = "pulling"
                break
            end
        end
    end
    if state ~= "pulling" then return end
    if touches[grab] then
        local x, y = touchPosition(grab)
        local dx, dy = x - sling.x, y - sling.y
        local length = math.sqrt(dx * dx + dy * dy)
        if length > PULL_RADIUS then dx, dy = dx * PULL_RADIUS / length, dy * PULL_RADIUS / length end
        pull.x, pull.y = dx, dy
        setPosition(character, sling.x + dx, sling.y + dy)
        rubberBandPos.x, rubberBandPos.y = sling.x + dx, sling.y + dy
        if not stretched and length > 0.6 then
            stretched = true
            play("stretch", 0.6)
        end
    elseif pull.x * pull.x + pull.y * pull.y < 0.3 * 0.3 then
        -- Let go without pulling: back on the sling.
        setPosition(character, sling.x, sling.y)
        state = "aiming"
    else
        launch()
    end
end

-- Things roll and rock on slowly for seconds before they sleep: an object
-- none of whose points moves at REST_SPEED is at rest, and so is one off
-- the screen to the left or right or fallen off the level.
local function atRest(name)
    local object = objects.world[name]
    local x = object.x * physicsToWorld
    if object.frozen or x < view.x or x > view.x + screenWidth / view.scale then return true end
    return getVelocity(name) < REST_SPEED and
        math.abs(getAngularVelocity(name)) * object.reach < REST_SPEED
end

local function allAtRest()
    if not atRest(character) then return false end
    for name in pairs(blocks) do
        if not atRest(name) then return false end
    end
    return true
end

local function shotOver()
    return flight.still >= SETTLE_TIME or flight.time >= SHOT_TIME_LIMIT
end

local function follow(dt)
    local object = objects.world[character]
    flight.time = flight.time + dt
    flight.trail = flight.trail + dt
    if not flight.hit and flight.trail >= 0.05 then
        flight.trail = 0
        addToTrajectory(1, object.x * 20, object.y * 20)
    end
    if allAtRest() then
        flight.still = flight.still + dt
    else
        flight.still = 0
    end
    if shotOver() and shotsLeft > 0 and blocksTotal > blocksDestroyed then
        placeCharacter()
    end
end

-- Blocks knocked off the level count as broken.
local function dropFallen()
    for name in pairs(blocks) do
        local object = objects.world[name]
        if object and object.frozen then
            removeObject(name)
            destroyed(name)
        end
    end
end

-- A best score that cannot be saved (a full disk, a folder that may not be
-- written) does not end the game: the player is told, and the best shown
-- stays the saved one, which the next start shows too. The next win above
-- it tries again.
local function saveBest(points)
    local saved = highscores[LEVEL]
    highscores[LEVEL] = points
    local ok, problem = pcall(saveLuaFile, "highscores.lua", "highscores", true)
    if not ok then
        highscores[LEVEL] = saved
        outcome.notSaved = true
        warn("The new best score " .. points .. " could not be saved: " .. tostring(problem))
    end
end

local function finish(won)
    state = "over"
    outcome.won = won
    outcome.time = 0
    if won then addScore(shotsLeft * WIN_BONUS_PER_SHOT) end
    outcome.score = score()
    local best = highscores[LEVEL] or 0
    outcome.newBest = won and outcome.score > best
    if outcome.newBest then saveBest(outcome.score) end
    bi_data.finished = (bi_data.finished or 0) + 1
    if won then bi_data.won = (bi_data.won or 0) + 1 end
    play(won and "won" or "lost")
    say("Summary outcome: " .. (won and "won" or "lost") .. ", score " .. outcome.score ..
        (outcome.newBest and " (new best)" or ""))
end

local function checkOutcome()
    if state == "over" then return end
    if blocksTotal > 0 and blocksDestroyed >= blocksTotal then
        finish(true)
    elseif state == "flying" and shotsLeft == 0 and shotOver() then
        finish(false)
    end
end

local touchedBefore = false

-- The menu key turns the sound off and on; the settings keep the choice for
-- the next start, saved as it is made, so that no way of ending the game
-- loses it. Settings that cannot be saved do not end the game: the player is
-- told, and the save at the end tries again. Once it is on again, the game
-- layer starts the output at its next frame; turned off, the output stops at
-- once, and what was playing is dropped rather than heard again later.
local function switchSound()
    settings.audioEnabled = not settings.audioEnabled
    if not settings.audioEnabled then
        res.stopAllAudio()
        res.stopAudioOutput()
    end
    say(settings.audioEnabled and "Sound turned on" or "Sound turned off")
    local ok, problem = pcall(saveLuaFile, "settings.lua", "settings", true)
    if not ok then
        warn("The sound choice (" .. (settings.audioEnabled and "on" or "off") ..
             ") could not be saved: " .. tostring(problem))
    end
end

function update(dt)
    clock = clock + dt
    if keyPressed.KEY_BACK then requestExit() end
    if keyPressed.KEY_MENU then switchSound() end
    if state == "start" then startLevel() end
    if state == "over" then
        outcome.time = outcome.time + dt
        -- A new touch after a moment plays again.
        if touchcount > 0 and not touchedBefore and outcome.time > 1 then state = "start" end
    else
        aim()
        if state == "flying" then follow(dt) end
        dropFallen()
        checkOutcome()
    end
    touchedBefore = touchcount > 0
    g_sight_lance_animation = g_sight_lance_animation + dt
    updateBackgroundAndForegroundScrollingNative(dt, false)
end

-- Drawing.

local function worldState()
    setRenderState(-view.x, -view.y, view.scale, view.scale, 0)
end

local function screenState()
    setRenderState(0, 0, 1, 1, 0)
end

local function band(arm)
    if state ~= "aiming" and state ~= "pulling" then return end
    local x1, y1 = toScreen(sling.x + arm, sling.y + 0.05)
    local x2, y2 = toScreen(rubberBandPos.x, rubberBandPos.y)
    drawLine2D(x1, y1, x2, y2, 3 * view.scale, 70, 40, 26, 255)
end

local function text(id, x, y, vertical, horizontal)
    res.drawString(TEXTS, id, x, y, vertical or "TOP", horizontal or "LEFT")
end

-- The screen's texts are laid out in pixels of the view, as the level is,
-- and drawn at its scale.
local function viewState()
    setRenderState(0, 0, view.scale, view.scale, 0)
end

-- The end banner, in pixels of the view: the top of each line of 16 pixels,
-- with room between them. It is opaque, so the flight path beneath it does
-- not show through the text.
local BANNER_HEIGHT = 128
local BANNER_LINES = { title = 14, score = 44, newBest = 68, notSaved = 92, again = 98 }
-- The line that says the new best was not saved takes this much more room,
-- so the lines below it and the banner's bottom move down by it.
local NOT_SAVED_ROOM = 24

local function hud()
    local w, h = screenWidth / view.scale, screenHeight / view.scale
    viewState()
    text(res.getString(TEXTS, "SCORE") .. " " .. score(), 8, 6)
    text(res.getString(TEXTS, "BEST") .. " " .. (highscores[LEVEL] or 0), 8, 26)
    text(res.getString(TEXTS, "SHOTS") .. " " .. shotsLeft, w - 8, 6, "TOP", "RIGHT")
    if state == "aiming" and characterNumber == 1 then
        text("HINT", w / 2, h * 0.22, "TOP", "HCENTER")
    end
    if state == "over" then
        local extra = outcome.notSaved and NOT_SAVED_ROOM or 0
        local height = BANNER_HEIGHT + extra
        local top = math.floor((h - height) / 2)
        drawRect(0.17, 0.24, 0.31, 1, 0, top * view.scale, screenWidth,
                 (top + height) * view.scale, false)
        viewState()
        local function line(id, y) text(id, w / 2, top + y, "TOP", "HCENTER") end
        line(outcome.won and "WON" or "LOST", BANNER_LINES.title)
        line(res.getString(TEXTS, "SCORE") .. " " .. outcome.score, BANNER_LINES.score)
        if outcome.newBest then line("NEW_BEST", BANNER_LINES.newBest) end
        if outcome.notSaved then line("NOT_SAVED", BANNER_LINES.notSaved) end
        if outcome.time > 1 then line("AGAIN", BANNER_LINES.again + extra) end
    end
end

function draw()
    if state == "start" then return end
    drawBackgroundNative()
    screenState()
    band(-0.35)
    worldState()
    res.drawSprite("SLING_BACK", sling.x * 20, 0)
    drawGameNative()
    screenState()
    band(0.35)
    worldState()
    res.drawSprite("SLING_FRONT", sling.x * 20, 0)
    drawForegroundNative()
    if state == "pulling" then
        worldState()
        drawSightLanceNative(-pull.x * LAUNCH_SPEED, -pull.y * LAUNCH_SPEED)
    end
    hud()
end
