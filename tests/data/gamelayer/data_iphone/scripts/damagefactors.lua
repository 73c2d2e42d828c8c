character = {damageMultiplier = {wood = 1.5}, velocityMultiplier = {wood = 1}}
