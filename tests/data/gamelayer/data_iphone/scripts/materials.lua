wood = {density = 1, friction = 0.5, restitution = 0.1}
rock = {density = 3, friction = 0.8, restitution = 0}
