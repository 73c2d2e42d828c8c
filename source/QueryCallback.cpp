/*
 * Box2D query callback that adds each reported fixture's body to the caller's vector, and static
 * ones only if asked.
 */
#include "QueryCallback.h"

QueryCallback::QueryCallback(const b2Vec2& point, std::vector<b2Body*>* bodies, bool includeStatic)
    : m_point(point), m_bodies(bodies), m_includeStatic(includeStatic) {}

bool QueryCallback::ReportFixture(b2Fixture* fixture) {
    b2Body* body = fixture->GetBody();
    if (body->GetType() != b2_staticBody || m_includeStatic) m_bodies->push_back(body);
    return true;
}
