#pragma once

#include <lua/LuaTable.h>

#include <util/JSONVisitor.h>

#include <deque>

namespace lua {

// Fills a Lua table while util::traverseJSON walks parsed JSON: object members
// are set by name, array elements at the indices from 1, nested objects and
// arrays become nested tables, and null removes a field. The root's members
// land in the target; when the root is an array, its elements are set at the
// target's indices from 1. All sets are raw.
class JSONImporter : public util::JSONVisitor {
public:
    explicit JSONImporter(LuaTable& target);
    ~JSONImporter() override;
    JSONImporter(const JSONImporter&) = delete;
    JSONImporter& operator=(const JSONImporter&) = delete;

    void visit(const char* name, const char* value) override;
    void visit(const char* name, double value) override;
    void visit(const char* name, bool value) override;
    void visit(const char* name) override;
    void startObject(const char* name) override;
    void endObject() override;
    void startArray(const char* name) override;
    void endArray() override;

private:
    // One open JSON object or array.
    struct State {
        LuaTable table;
        // -1 for an object (values by name); for an array the next index.
        int index;
        // Where an object's values without a name go (the root array's).
        int unnamed;
    };

    // The key the next value takes: a name, or an index (advanced here).
    template <class Set>
    void set(const char* name, Set setValue);
    void open(const char* name, bool array);

    // The root state holds the target; states left open by a failed walk go
    // with the importer, and their references with them.
    std::deque<State> m_stack;
};

}  // namespace lua
