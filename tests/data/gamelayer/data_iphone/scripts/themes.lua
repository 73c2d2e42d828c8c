default = {skyColor = {r = 10, g = 20, b = 30}}
