towers = {"WOOD_BOX", "WOOD_PLANK"}
