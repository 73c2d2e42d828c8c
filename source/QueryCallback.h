#pragma once

#include <box2d/box2d.h>

#include <vector>

// Collects the body of every fixture whose box overlaps a query's box, once
// per fixture; static bodies only when asked for.
class QueryCallback : public b2QueryCallback {
public:
    // The point is kept for the caller; the collection does not use it.
    QueryCallback(const b2Vec2& point, std::vector<b2Body*>* bodies, bool includeStatic);
    ~QueryCallback() override = default;

    bool ReportFixture(b2Fixture* fixture) override;

    b2Vec2 m_point;
    std::vector<b2Body*>* m_bodies;
    bool m_includeStatic;
};
