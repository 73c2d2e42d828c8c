-- Two groups; WOOD_BOX is defined in both, and junk is skipped.
wood = {
    {definition = "WOOD_BOX", width = 1},
    {definition = "WOOD_PLANK", width = 4},
    note = {definition = "NOT_A_DEFINITION"},
    "not a table",
}
more_wood = {
    {definition = "WOOD_BOX", width = 2},
}
count = 3
