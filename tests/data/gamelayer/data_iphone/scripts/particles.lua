smoke = {count = 12}
