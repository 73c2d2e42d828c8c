-- The characters the player flings: round, heavy and bouncy.
characters = {
    {
        definition = "HERO",
        type = "circle",
        sprite = "CHARACTER",
        radius = 0.6,
        material = "character",
        damageFactors = "character",
        z = 3,
    },
}
