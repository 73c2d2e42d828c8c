/*
 * Parses JSON text with cJSON and walks the tree depth first, making one visitor call per value in
 * document order. Arrays and objects bracket their children with start and end calls. The text
 * overload holds the tree in a unique_ptr, so it is freed even when a visitor throws. The root
 * value itself is never reported: only its children are, so a top-level scalar produces no calls.
 */
#include <util/JSONVisitor.h>

#include <lang/Exception.h>
#include <lang/string.h>

#include <cJSON.h>

#include <memory>
#include <string>

namespace util {

namespace {

// Lets unique_ptr free a whole cJSON tree with cJSON_Delete.
struct TreeDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};

// The quoted rest of a failing text is kept short and escaped: it goes into
// the log.
const size_t MAX_QUOTED = 256;

}  // namespace

void traverseJSON(const char* text, JSONVisitor& visitor) {
    // A null text is no error: nothing is visited and nothing is thrown.
    if (!text) return;
    const char* end = nullptr;
    // Outside text: anything after the value but white space is refused.
    std::unique_ptr<cJSON, TreeDeleter> root(cJSON_ParseWithOpts(text, &end, 1));
    // end points to where the parse stopped, so the message quotes the text from that point,
    // escaped and cut to MAX_QUOTED.
    if (!root) {
        throw lang::Exception(lang::Format("JSON parsing failed here: {0}",
                                           lang::string::shown(end ? end : text, MAX_QUOTED)));
    }
    // For {"a":1} the visitor gets one visit("a", 1.0); for a top-level 5 it gets nothing.
    traverseJSON(root->child, visitor);
}

// Recursion goes one level deeper for each nested array or object.
void traverseJSON(const cJSON* node, JSONVisitor& visitor) {
    for (; node; node = node->next) {
        // Members of arrays have no name, so name is null for them.
        const char* name = node->string;
        // The mask drops cJSON's flag bits, such as IsReference and StringIsConst, so flagged
        // nodes still match their types.
        switch (node->type & 0xFF) {
            case cJSON_False:
                visitor.visit(name, false);
                break;
            case cJSON_True:
                visitor.visit(name, true);
                break;
            case cJSON_NULL:
                visitor.visit(name);
                break;
            case cJSON_Number:
                visitor.visit(name, node->valuedouble);
                break;
            case cJSON_String:
                visitor.visit(name, static_cast<const char*>(node->valuestring));
                break;
            case cJSON_Array:
                visitor.startArray(name);
                traverseJSON(node->child, visitor);
                visitor.endArray();
                break;
            case cJSON_Object:
                visitor.startObject(name);
                traverseJSON(node->child, visitor);
                visitor.endObject();
                break;
            // Raw and invalid nodes are skipped without any call.
            default:
                break;
        }
    }
}

}  // namespace util
