#pragma once

#include <box2d/box2d.h>

#include <vector>

// Collects the body of every fixture along the whole of a ray, once per
// fixture, leaving out static bodies and sensors.
class RayCastCallback : public b2RayCastCallback {
public:
    explicit RayCastCallback(std::vector<b2Body*>* bodies);
    ~RayCastCallback() override = default;

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override;

    std::vector<b2Body*>* m_bodies;
};
