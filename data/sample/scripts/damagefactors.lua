-- How hard each kind of object hits each material: the damage multiplies by
-- damageMultiplier, and a character that smashes through a block keeps that
-- share of its speed times velocityMultiplier.
-- The heavy stone's hits count for half: it knocks the wood over more than it
-- breaks it, and the falls break the rest.
character = {
    damageMultiplier = { wood = 0.5 },
    velocityMultiplier = { wood = 0.9 },
}
wood = {
    damageMultiplier = { wood = 1.0 },
    velocityMultiplier = {},
}
