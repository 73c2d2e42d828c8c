#pragma once

namespace lua {

// Receives a table's contents from LuaTable::traverse, depth first. Values
// under string keys come by name, values under number keys by index. A table
// value is reported as openTable (its name, or null under a number key), its
// contents, closeTable.
class LuaTableVisitor {
public:
    virtual ~LuaTableVisitor() = default;

    virtual void visit(const char* name, const char* value) = 0;
    virtual void visit(const char* name, double value) = 0;
    virtual void visit(const char* name, bool value) = 0;
    // A nil value; the walk never meets one.
    virtual void visit(const char* name) = 0;
    virtual void visit(int index, const char* value) = 0;
    virtual void visit(int index, double value) = 0;
    virtual void visit(int index, bool value) = 0;
    virtual void visit(int index) = 0;
    virtual void openTable(const char* name) = 0;
    virtual void closeTable() = 0;
    virtual void start() = 0;
    virtual void end() = 0;
};

}  // namespace lua
