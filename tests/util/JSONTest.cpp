/*
 * Checks JSONObject's member lookups, its null object and its move ownership. Also checks
 * traverseJSON's visitor calls and error messages, using Recorder, which turns every visitor call
 * into one comparable line.
 */
#include "../HostileText.h"

#include <util/JSONObject.h>
#include <util/JSONVisitor.h>

#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(JSONObject, Members) {
    util::JSONObject doc(R"({"Name":"ad","n":3.9,"s":"x","o":{"deep":7}})");
    ASSERT_FALSE(doc.isNull());
    // getInt truncates 3.9 to 3 and gives the default for a string member. getString finds "Name"
    // by "name" and returns null for a number.
    EXPECT_EQ(doc.getInt("n", -1), 3);
    EXPECT_EQ(doc.getInt("s", -1), -1);
    EXPECT_EQ(doc.getInt("missing", 42), 42);
    ASSERT_NE(doc.getString("name"), nullptr);
    EXPECT_STREQ(doc.getString("name"), "ad");
    EXPECT_EQ(doc.getString("n"), nullptr);

    // "O" finds the member stored as "o", so object lookups ignore case too.
    util::JSONObject inner = doc.getObject("O");
    EXPECT_FALSE(inner.isNull());
    EXPECT_EQ(inner.getInt("deep", 0), 7);
    // A null object answers every lookup with the default, and nested getObject stays null.
    util::JSONObject none = doc.getObject("nothing");
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.getObject("x").isNull());
    EXPECT_EQ(none.getInt("x", 5), 5);
    EXPECT_EQ(none.getString("x"), nullptr);
}

TEST(JSONObject, BadTextIsNull) {
    // Truncated text, a null pointer and empty text each give a null object rather than an
    // exception.
    EXPECT_TRUE(util::JSONObject("{\"a\":").isNull());
    EXPECT_TRUE(util::JSONObject(nullptr).isNull());
    EXPECT_TRUE(util::JSONObject("").isNull());
}

TEST(JSONObject, MovedObjectOwnsTheTreeOnce) {
    util::JSONObject a(R"({"k":"v"})");
    util::JSONObject b(std::move(a));
    // The moved-from object becomes null. Move assignment then replaces c's array with the moved
    // tree.
    EXPECT_TRUE(a.isNull());
    EXPECT_STREQ(b.getString("k"), "v");
    util::JSONObject c("[]");
    c = std::move(b);
    EXPECT_STREQ(c.getString("k"), "v");
}

// Records each call as one line.
class Recorder : public util::JSONVisitor {
public:
    std::vector<std::string> calls;

    void visit(const char* name, const char* value) override {
        calls.push_back(label(name) + " string " + value);
    }
    // std::to_string writes six decimals, so 1.5 records as "1.500000".
    void visit(const char* name, double value) override {
        calls.push_back(label(name) + " number " + std::to_string(value));
    }
    void visit(const char* name, bool value) override {
        calls.push_back(label(name) + (value ? " true" : " false"));
    }
    void visit(const char* name) override { calls.push_back(label(name) + " null"); }
    void startObject(const char* name) override { calls.push_back(label(name) + " {"); }
    void endObject() override { calls.push_back("}"); }
    void startArray(const char* name) override { calls.push_back(label(name) + " ["); }
    void endArray() override { calls.push_back("]"); }

private:
    // Unnamed values, such as array elements, are labelled "-".
    static std::string label(const char* name) { return name ? name : "-"; }
};

TEST(TraverseJSON, ReportsMembersOfTheRootInOrder) {
    Recorder r;
    // The root object gets no start or end call; only its members are visited. Nested objects and
    // arrays are bracketed, and the empty {} inside the array gives "- {" then "}".
    util::traverseJSON(R"({"a":1.5,"o":{"b":"x","c":null,"l":[true,false,{}]},"z":"end"})", r);
    const std::vector<std::string> expected = {
        "a number 1.500000", "o {", "b string x", "c null", "l [", "- true",
        "- false",           "- {", "}",          "]",      "}",   "z string end"};
    EXPECT_EQ(r.calls, expected);
}

TEST(TraverseJSON, RootArrayAndScalarRoot) {
    Recorder r;
    // A root array's elements are visited without brackets. A scalar root or null text produces no
    // calls.
    util::traverseJSON("[1, 2]", r);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"- number 1.000000", "- number 2.000000"}));

    Recorder scalar;
    util::traverseJSON("\"text\"", scalar);
    util::traverseJSON("12", scalar);
    util::traverseJSON(static_cast<const char*>(nullptr), scalar);
    EXPECT_TRUE(scalar.calls.empty());
}

TEST(TraverseJSON, ParseErrorQuotesTheRestOfTheText) {
    const struct {
        const char* text;
        const char* rest;
    } cases[] = {
        {R"({"a":1, "b" 1})", "1}"},
        // Nothing but white space may follow the value.
        {"[1]x", "x"},
        {"{}}", "}"},
        {"[][]", "[]"},
        {"[1] \n\t 2", "2"},
    };
    // Each failure quotes the text from where parsing stopped, e.g. "[1]x" gives "x". The visitor
    // gets no calls before the error, and JSONObject is null for the same text.
    for (const auto& c : cases) {
        Recorder r;
        try {
            util::traverseJSON(c.text, r);
            ADD_FAILURE() << c.text;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("JSON parsing failed here: ") + c.rest);
        }
        EXPECT_TRUE(r.calls.empty()) << c.text;
        EXPECT_TRUE(util::JSONObject(c.text).isNull()) << c.text;
    }
    Recorder spaced;
    // Trailing spaces, carriage returns, newlines and tabs are accepted, and the one element is
    // still visited.
    util::traverseJSON("[1] \r\n\t ", spaced);
    EXPECT_EQ(spaced.calls.size(), 1u);
    EXPECT_FALSE(util::JSONObject(" {\"a\":1}\n").isNull());
}

// The rest of a text that does not parse is quoted as text to read.
TEST(TraverseJSON, TheRestOfAFailingTextIsShownAsText) {
    // "[1, " followed by any hostile word never parses. The message must start with the fixed
    // prefix and show the word only as text.
    for (const hostile::Word& word : hostile::words()) {
        SCOPED_TRACE(word.what);
        const std::string text = "[1, " + word.text;
        Recorder r;
        try {
            util::traverseJSON(text.c_str(), r);
            ADD_FAILURE();
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("JSON parsing failed here: ", 0), 0u);
            EXPECT_TRUE(hostile::showsOnlyText(e.what(), hostile::told(word)));
        }
    }
}

// A visitor that fails in the middle of the walk: the tree must still be freed
// (the sanitizer build reports a leak otherwise).
TEST(TraverseJSON, ThrowingVisitorFreesTheTree) {
    // Throws at the first array start, the one under "b". The exception reaches the caller
    // unchanged.
    class Thrower : public Recorder {
        void startArray(const char*) override { throw std::runtime_error("stop"); }
    } thrower;
    EXPECT_THROW(util::traverseJSON(R"({"a":{"b":[1,2,3]}})", thrower), std::runtime_error);
}

}  // namespace
