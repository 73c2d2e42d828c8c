#include "RayCastCallback.h"

RayCastCallback::RayCastCallback(std::vector<b2Body*>* bodies) : m_bodies(bodies) {}

float RayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) {
    b2Body* body = fixture->GetBody();
    if (body->GetType() != b2_staticBody && !fixture->IsSensor()) m_bodies->push_back(body);
    // The ray is not shortened: every fixture along it is reported.
    return 1.f;
}
