#pragma once

#include <string_view>

namespace lua {

// Receives a table's contents from LuaTable::traverse, depth first. Values
// under string keys come by name, values under number keys by index. Names
// and string values come whole, zero bytes included. A table value is
// reported as openTable (by its name or its index), its contents, closeTable.
class LuaTableVisitor {
public:
    virtual ~LuaTableVisitor() = default;

    virtual void visit(std::string_view name, std::string_view value) = 0;
    virtual void visit(std::string_view name, double value) = 0;
    virtual void visit(std::string_view name, bool value) = 0;
    // A nil value; the walk never meets one.
    virtual void visit(std::string_view name) = 0;
    virtual void visit(int index, std::string_view value) = 0;
    virtual void visit(int index, double value) = 0;
    virtual void visit(int index, bool value) = 0;
    virtual void visit(int index) = 0;
    virtual void openTable(std::string_view name) = 0;
    virtual void openTable(int index) = 0;
    virtual void closeTable() = 0;
    virtual void start() = 0;
    virtual void end() = 0;
};

}  // namespace lua
