filename = "level1.lua"
theme = "default"
