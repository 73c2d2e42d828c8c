// The reference pyramid in a bare world of the Box2D build whose names are in
// scope where this is included.

Run stepWorld(int bodies) {
    auto world = std::make_unique<b2World>(b2Vec2(0.f, GRAVITY));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-GROUND_HALF_WIDTH, 0.f), b2Vec2(GROUND_HALF_WIDTH, 0.f));
    ground->CreateFixture(&edge, 0.f);
    b2PolygonShape box;
    box.SetAsBox(SIZE / 2.f, SIZE / 2.f);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = DENSITY;
    fixture.friction = FRICTION;
    for (const Point& c : pyramid(bodies)) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(c.x, c.y);
        world->CreateBody(&def)->CreateFixture(&fixture);
    }
    const double start = threadMillis();
    for (int frame = 0; frame < FRAMES; ++frame)
        world->Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
    const double millis = (threadMillis() - start) / FRAMES;
    PositionHash hash;
    for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        hash.add(b->GetPosition().x, b->GetPosition().y, b->GetAngle());
    return Run{millis, hash.value()};
}
