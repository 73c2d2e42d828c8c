-- How hard each kind of object hits each material: the damage multiplies by
-- damageMultiplier, and a character that smashes through a block keeps that
-- share of its speed times velocityMultiplier.
character = {
    damageMultiplier = { wood = 1.5 },
    velocityMultiplier = { wood = 0.9 },
}
wood = {
    damageMultiplier = { wood = 1.0 },
    velocityMultiplier = {},
}
