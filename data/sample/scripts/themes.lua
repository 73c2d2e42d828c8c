-- The scenery: sky and ground colours, and the layers behind and in front of
-- the objects as { name, sprite, parallax, scale, speed in pixels a frame }.
meadow = {
    skyColor = { r = 150, g = 206, b = 240 },
    groundColor = { r = 112, g = 80, b = 50 },
    bgLayers = {
        { "clouds", "BG_CLOUDS", 0.2, 1, 0.25 },
        { "hills", "BG_HILLS", 0.5, 1, 0 },
    },
    fgLayers = {
        { "grass", "FG_GRASS", 1, 1, 0 },
    },
}
