#pragma once

#include <lua/LuaTableVisitor.h>

#include <deque>
#include <string>
#include <string_view>

namespace lua {

// Builds compact JSON text while LuaTable::traverse walks a table. A table
// with string keys becomes an object, one with only number keys an array (the
// keys dropped, the values in iteration order), an empty one {}. A table with
// both becomes an object in which the values under number keys are named by
// their place among them ("1", "2", ...).
class JSONExporter : public LuaTableVisitor {
public:
    JSONExporter();

    std::string getJSON() const { return m_json; }

    void visit(std::string_view name, std::string_view value) override;
    void visit(std::string_view name, double value) override;
    void visit(std::string_view name, bool value) override;
    void visit(std::string_view name) override;
    void visit(int index, std::string_view value) override;
    void visit(int index, double value) override;
    void visit(int index, bool value) override;
    void visit(int index) override;
    void openTable(std::string_view name) override;
    void openTable(int index) override;
    void closeTable() override;
    void start() override;
    void end() override;

private:
    // One open table: its children written both as array elements and as
    // object members, until closeTable knows which it is.
    struct State {
        std::string name;    // the key in the enclosing table,
        bool named = false;  // when that key is a string
        std::string elements;
        std::string members;
        bool hasNamed = false;
        int indexed = 0;
    };

    void addNamed(std::string_view name, const std::string& value);
    void addIndexed(const std::string& value);
    std::string close(const State& state) const;

    std::string m_json;
    std::deque<State> m_stack;
};

}  // namespace lua
