#pragma once

struct cJSON;

namespace util {

// Receives the values of a JSON document from traverseJSON, in document order.
// name is the member name inside an object and null for array elements.
class JSONVisitor {
public:
    virtual ~JSONVisitor() = default;

    virtual void visit(const char* name, const char* value) = 0;
    virtual void visit(const char* name, double value) = 0;
    virtual void visit(const char* name, bool value) = 0;
    // null
    virtual void visit(const char* name) = 0;
    virtual void startObject(const char* name) = 0;
    virtual void endObject() = 0;
    virtual void startArray(const char* name) = 0;
    virtual void endArray() = 0;
};

// Parses the text and walks the members of its root (the root itself is not
// reported; a scalar root gives no call). Null text does nothing. Text that
// does not parse, or holds more than white space after the value, throws
// lang::Exception "JSON parsing failed here: {0}" with the text from the
// failing position.
void traverseJSON(const char* text, JSONVisitor& visitor);
// Walks a chain of sibling nodes.
void traverseJSON(const cJSON* first, JSONVisitor& visitor);

}  // namespace util
