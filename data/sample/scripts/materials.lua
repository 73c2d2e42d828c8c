-- How each material of the sample game behaves in the physics world. A
-- density of 0 makes a body that never moves.
wood = { density = 1.0, friction = 0.6, restitution = 0.1 }
immovable = { density = 0, friction = 0.9, restitution = 0.1 }
character = { density = 4.0, friction = 0.5, restitution = 0.35 }
