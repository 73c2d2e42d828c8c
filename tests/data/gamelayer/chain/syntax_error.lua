answer = = 42
