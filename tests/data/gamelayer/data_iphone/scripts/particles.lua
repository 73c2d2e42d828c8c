smoke = {count = 12}
particles = {
    spark = {sprites = {"red"}, lifeTime = 1, minVel = 10, maxVel = 10,
             minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1},
}
