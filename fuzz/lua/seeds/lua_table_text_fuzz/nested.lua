score = 1200
list = {
    10,20,30,
}
t = {
    1,2,
    x = 5,
    ["a b"] = "text",
}
