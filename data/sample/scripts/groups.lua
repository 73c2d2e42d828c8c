-- Groups of block definitions, as a level editor would offer them.
wooden = { "WOOD_POST", "WOOD_BEAM", "WOOD_BOX", "BARREL" }
