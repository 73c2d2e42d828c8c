-- The particle kinds: what flies off when things hit and break. Speeds and
-- gravity are pixels a second, angles degrees.
particles = {
    splinter = {
        sprites = { "SPLINTER_1", "SPLINTER_2" },
        minVel = 60, maxVel = 180,
        minAngleVel = -8, maxAngleVel = 8,
        minScaleBegin = 0.8, maxScaleBegin = 1.2,
        minScaleEnd = 0.6, maxScaleEnd = 0.9,
        lifeTime = 0.9,
        gravityX = 0, gravityY = 400,
        minAngleEmitter = 200, maxAngleEmitter = 340,
        minAngle = 0, maxAngle = 360,
    },
    dust = {
        sprites = { "DUST" },
        minVel = 10, maxVel = 40,
        minAngleVel = -1, maxAngleVel = 1,
        minScaleBegin = 0.6, maxScaleBegin = 1.0,
        minScaleEnd = 1.6, maxScaleEnd = 2.2,
        lifeTime = 0.6,
        gravityX = 0, gravityY = -20,
        minAngleEmitter = 180, maxAngleEmitter = 360,
        minAngle = 0, maxAngle = 360,
    },
}
