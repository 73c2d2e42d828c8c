theme = "default"
