filename = "level1.lua"
theme = "default"
world = {
    box1 = {name = "box1", definition = "WOOD_BOX", x = 1, y = 2, angle = 0},
}
