-- The sample level: a wooden tower of two storeys, a crate inside and a
-- barrel on its roof, and a sling on the left. A shot low into the tower's
-- left post topples it; its blocks break as they fall on each other and on
-- the ground. Positions are physics units with the ground line at y = 0 and
-- y growing downwards.
filename = "level1.lua"
theme = "meadow"
shots = 3
-- Where the character sits before it is pulled back.
sling = { x = 4.0, y = -3.0 }
character = "HERO"
-- The top-left corner of the 480 x 320 view the level is laid out for, in
-- pixels: on every screen the game shows at least this view.
view = { x = 0, y = -260 }
world = {
    { name = "ground", definition = "Ground", x = 12, y = 1, width = 80, height = 2 },
    { name = "postLeft", definition = "WOOD_POST", x = 15.2, y = -1.5 },
    { name = "postRight", definition = "WOOD_POST", x = 17.8, y = -1.5 },
    { name = "crate", definition = "WOOD_BOX", x = 16.5, y = -0.7 },
    { name = "floor", definition = "WOOD_BEAM", x = 16.5, y = -3.3 },
    { name = "postLeftTop", definition = "WOOD_POST", x = 15.2, y = -5.1 },
    { name = "postRightTop", definition = "WOOD_POST", x = 17.8, y = -5.1 },
    { name = "roof", definition = "WOOD_BEAM", x = 16.5, y = -6.9 },
    { name = "barrel", definition = "BARREL", x = 16.5, y = -7.9 },
}
