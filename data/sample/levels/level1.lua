-- The sample level: a small wooden shelter with a barrel on its roof, and a
-- sling on the left. Positions are physics units with the ground line at
-- y = 0 and y growing downwards.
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
    { name = "postLeft", definition = "WOOD_POST", x = 16.6, y = -1.5 },
    { name = "postRight", definition = "WOOD_POST", x = 19.4, y = -1.5 },
    { name = "crate", definition = "WOOD_BOX", x = 18.0, y = -0.7 },
    { name = "roof", definition = "WOOD_BEAM", x = 18.0, y = -3.3 },
    { name = "barrel", definition = "BARREL", x = 18.0, y = -4.3 },
}
