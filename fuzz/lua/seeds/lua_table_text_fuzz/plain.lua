level = {
    name = "x",
    blocks = {
        {
            x = 1.25,y = -3,
        },
    },
}
volume = 0.5
audioEnabled = true
