static = {
    {definition = "Ground", type = "box", material = "rock"},
}
