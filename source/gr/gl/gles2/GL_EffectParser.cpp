#include "GL_EffectParser.h"

#include "GL_Shader.h"

#include <gr/GraphicsException.h>
#include <io/PathName.h>
#include <lang/string.h>

#include <climits>
#include <cstring>

namespace gr {
namespace gles2 {

namespace {

// Each of these characters except space, tab, CR and newline becomes a one-character token of its
// own. The whitespace ones only end a word.
const char kSeparators[] = " \t\n\r#;={}";

bool isSeparator(char c) {
    // std::strchr finds the terminating zero of kSeparators when searching for '\0', so that
    // character is excluded explicitly.
    return c != '\0' && std::strchr(kSeparators, c) != nullptr;
}

// A name or a value: any token but the one-character separator tokens.
bool isWord(const std::string& token) {
    return !token.empty() && !isSeparator(token[0]);
}

// Tokens are quoted escaped and cut short: a file may hold anything.
using lang::string::shown;

// A file named by an effect is named as it is in the messages about it (the
// file system's among them): one whose name would act on the terminal that
// shows them, or flood it, is not read.
bool isFileName(const std::string& name) {
    // A name passes only if shown leaves it unchanged at its full length, with backslashes left
    // out of the comparison. Anything longer than PATH_MAX is refused before the comparison.
    if (name.size() > PATH_MAX) return false;
    std::string plain;
    for (char c : name)
        if (c != '\\') plain += c;
    return lang::string::shown(plain, plain.size()) == plain;
}

// The shader objects of the pass being read until the pass hands them to its
// program; whatever is still here when reading stops is deleted.
class PassShaders {
public:
    // The compiler must outlive this object, because the destructor deletes whatever shaders are
    // still held.
    explicit PassShaders(GL_EffectCompiler& compiler) : m_compiler(compiler) {}
    ~PassShaders() { clear(); }
    PassShaders(const PassShaders&) = delete;
    PassShaders& operator=(const PassShaders&) = delete;

    // 0 means no shader. A nonzero value is a shader object that is still owned here.
    unsigned vertex = 0;
    unsigned pixel = 0;

    void setVertex(unsigned shader) { replace(vertex, shader); }
    void setPixel(unsigned shader) { replace(pixel, shader); }
    void clear() {
        replace(vertex, 0);
        replace(pixel, 0);
    }

private:
    GL_EffectCompiler& m_compiler;

    void replace(unsigned& slot, unsigned shader) {
        // Deletes the old shader unless it is the one being stored again. For example, storing 5
        // over 5 keeps it, while storing 7 over 5 deletes 5.
        if (slot && slot != shader) m_compiler.deleteShader(slot);
        slot = shader;
    }
};

// One walk over the tokens of an effect file.
class Parse {
public:
    // m_scopes starts with one entry for file-level lines. Shader files named by a pass are looked
    // up in the effect file's folder.
    Parse(GL_EffectParser& parser, GL_EffectCompiler& compiler, const std::string& filePath,
          const std::vector<std::string>& tokens, const std::vector<int>& lines, GL_Shader* shader)
        : m_parser(parser),
          m_compiler(compiler),
          m_folder(io::PathName(filePath).parent().path()),
          m_tokens(tokens),
          m_lines(lines),
          m_shader(shader),
          m_scopes(1),
          m_shaders(compiler) {}

    void run() {
        const size_t n = m_tokens.size();
        size_t i = 0;
        while (i < n) {
            const std::string& token = m_tokens[i];
            // Directives are handled before the state check, so they may appear at any level.
            if (token == "#") {
                i = directive(i);
            } else if (m_state == FILE_LEVEL) {
                if (token == "technique") {
                    const std::string& name = open(i, "technique");
                    m_technique = new GL_Technique(name);
                    // The technique is attached before its passes are read. A later error leaves
                    // it on the shader, which readEffect then resets.
                    m_shader->addTechnique(m_technique.ptr());
                    m_scopes.emplace_back();
                    m_state = TECHNIQUE_LEVEL;
                    // Steps past the keyword, the name and "{".
                    i += 3;
                } else if (token == "}") {
                    throw GraphicsException(
                        lang::Format("Line {0}: Unexpected '{1}' encountered", line(i), token));
                } else {
                    property(i, "Line {0}: Unexpected EOF while parsing property");
                    m_shader->addProperty(m_tokens[i], m_tokens[i + 2]);
                    // A property is NAME "=" VALUE ";", which is four tokens.
                    i += 4;
                }
            } else if (m_state == TECHNIQUE_LEVEL) {
                if (token == "pass") {
                    const std::string& name = open(i, "pass");
                    m_pass = new GL_Pass(name);
                    m_technique->addPass(m_pass.ptr());
                    // Defines made inside the pass go into this scope and are dropped when the
                    // pass closes.
                    m_scopes.emplace_back();
                    // Starts the pass with no shaders; any left over are deleted.
                    m_shaders.clear();
                    m_state = PASS_LEVEL;
                    i += 3;
                } else if (token == "}") {
                    // A technique without a pass would draw nothing, silently.
                    if (m_technique->passCount() == 0)
                        throw GraphicsException(
                            lang::Format("Line {0}: Technique '{1}' has no pass", line(i),
                                         shown(m_technique->name())));
                    // Drops the technique's defines, so later techniques no longer see them.
                    m_scopes.pop_back();
                    m_technique.reset();
                    m_state = FILE_LEVEL;
                    ++i;
                } else {
                    throw GraphicsException(
                        lang::Format("Line {0}: Unexpected token '{1}', expecting 'pass'", line(i),
                                     shown(token)));
                }
            } else if (token == "}") {
                closePass(i);
                ++i;
            } else {
                property(i, "Line {0}: Unexpected EOF while parsing pass property");
                passProperty(i);
                i += 4;
            }
        }
        // Any technique or pass still open at the end of the tokens is an error.
        if (m_state != FILE_LEVEL)
            throw GraphicsException(lang::Format("Unexpected EOF while parsing file"));
        // Whatever an effect without a technique draws disappears.
        if (n == 0) throw GraphicsException(lang::Format("The effect file is empty"));
        if (m_shader->techniqueCount() == 0)
            throw GraphicsException(lang::Format("The effect has no technique"));
    }

private:
    enum State { FILE_LEVEL, TECHNIQUE_LEVEL, PASS_LEVEL };

    GL_EffectParser& m_parser;
    GL_EffectCompiler& m_compiler;
    const std::string m_folder;
    const std::vector<std::string>& m_tokens;
    const std::vector<int>& m_lines;
    GL_Shader* m_shader;
    // The directive lines of each open scope, outermost first: the file, then the technique, then
    // the pass.
    std::vector<std::vector<std::string>> m_scopes;
    State m_state = FILE_LEVEL;
    lang::Ptr<GL_Technique> m_technique;
    lang::Ptr<GL_Pass> m_pass;
    PassShaders m_shaders;

    int line(size_t i) const { return i < m_lines.size() ? m_lines[i] : 0; }

    // KEYWORD NAME "{"; returns the name.
    const std::string& open(size_t i, const char* keyword) {
        // The name and "{" must both exist before they are read.
        if (i + 2 >= m_tokens.size())
            throw GraphicsException(
                lang::Format("Line {0}: Unexpected EOF while parsing '{1}'", line(i), keyword));
        const std::string& name = m_tokens[i + 1];
        if (!isWord(name))
            throw GraphicsException(
                lang::Format("Line {0}: Malformed or missing name '{1}' for '{2}'", line(i),
                             shown(name), keyword));
        if (m_tokens[i + 2] != "{")
            throw GraphicsException(lang::Format("Line {0}: Expected '{1}' instead of: {2}",
                                                 line(i), "{", shown(m_tokens[i + 2])));
        return name;
    }

    // NAME "=" VALUE ";"
    void property(size_t i, const char* eofMessage) {
        // All four tokens must exist before any of them is checked.
        if (i + 3 >= m_tokens.size()) throw GraphicsException(lang::Format(eofMessage, line(i)));
        if (!isWord(m_tokens[i]))
            throw GraphicsException(lang::Format("Line {0}: Malformed name '{1}' for property!",
                                                 line(i), shown(m_tokens[i])));
        if (m_tokens[i + 1] != "=")
            throw GraphicsException(
                lang::Format("Line {0}: Malformed property! Expecting '=' instead of {1}", line(i),
                             shown(m_tokens[i + 1])));
        if (!isWord(m_tokens[i + 2])) malformedValue(i);
        if (m_tokens[i + 3] != ";")
            throw GraphicsException(
                lang::Format("Line {0}: Malformed property! Expecting ';' instead of {1}", line(i),
                             shown(m_tokens[i + 3])));
    }

    [[noreturn]] void malformedValue(size_t i) const {
        throw GraphicsException(lang::Format("Line {0}: Malformed value '{1}' for property!",
                                             line(i), shown(m_tokens[i + 2])));
    }

    // The property at token i.
    void passProperty(size_t i) {
        const std::string& name = m_tokens[i];
        const std::string& value = m_tokens[i + 2];
        // Only VertexShader and PixelShader compile anything. Any other name is stored on the pass
        // as text.
        const bool vertex = name == "VertexShader";
        if (!vertex && name != "PixelShader") {
            m_pass->addProperty(name, value);
            return;
        }
        if (!isFileName(value)) malformedValue(i);
        // Every open scope's lines, the file's first.
        std::vector<std::string> lines;
        // For example, "#define A" at file level and "#define B" in the technique make the shader
        // text start with "#define A\n#define B\n", followed by the shader file.
        for (const std::vector<std::string>& scope : m_scopes)
            lines.insert(lines.end(), scope.begin(), scope.end());
        const std::string path = io::PathName(m_folder, value).path();
        std::vector<char> text;
        m_parser.loadAndPreProcess(path, lines, text);
        // A second VertexShader in the same pass replaces the first, and the first shader object
        // is deleted.
        if (vertex)
            m_shaders.setVertex(m_compiler.compileVertexShader(text, path));
        else
            m_shaders.setPixel(m_compiler.compilePixelShader(text, path));
    }

    void closePass(size_t i) {
        // A pass needs both shaders before anything is linked.
        if (!m_shaders.vertex)
            throw GraphicsException(lang::Format("Line {0}: Pass missing vertex shader!", line(i)));
        if (!m_shaders.pixel)
            throw GraphicsException(lang::Format("Line {0}: Pass missing pixel shader!", line(i)));
        const unsigned vertexShader = m_shaders.vertex, pixelShader = m_shaders.pixel;
        // The shader values are zeroed before the call, so that neither the destructor nor the
        // next pass's clear deletes them, even if linking throws.
        m_shaders.vertex = m_shaders.pixel = 0;  // the platform shader owns them from here
        m_compiler.createShaderProgram(*m_pass->platform(), vertexShader, pixelShader);
        m_pass->getState().program = m_pass->platform()->getProgramObject();
        m_pass.reset();
        m_scopes.pop_back();
        m_state = TECHNIQUE_LEVEL;
    }

    // Compares the text after the first 8 characters, which is the length of "#define ". So
    // "#define FOO" makes FOO defined, and every open scope is searched.
    bool defined(const std::string& name) const {
        for (const std::vector<std::string>& scope : m_scopes)
            for (const std::string& line : scope)
                if (line.size() >= 8 && line.compare(8, std::string::npos, name) == 0) return true;
        return false;
    }

    // From token i on, past the first endif (or, with atElse, else) outside
    // any nested ifdef; the skip ends with the tokens when there is none.
    size_t skip(size_t i, bool atElse) const {
        // Tokens are matched by text alone. For "x # ifdef B y # endif # else z" with atElse set,
        // depth goes to 1 at the inner ifdef, back to 0 at its endif, and the skip returns the
        // index of z.
        int depth = 0;
        for (; i < m_tokens.size(); ++i) {
            const std::string& token = m_tokens[i];
            if (token == "ifdef") {
                ++depth;
            } else if (token == "endif") {
                if (depth == 0) return i + 1;
                --depth;
            } else if (atElse && depth == 0 && token == "else") {
                return i + 1;
            }
        }
        return m_tokens.size();
    }

    // Token i is "#"; returns the index after the directive.
    size_t directive(size_t i) {
        static const char* const kEOF =
            "Line {0}: Unexpected EOF while parsing pre-prosessor directive";
        const size_t n = m_tokens.size();
        if (i + 1 >= n) throw GraphicsException(lang::Format(kEOF, line(i)));
        const std::string& word = m_tokens[i + 1];
        if (word == "define" || word == "pragma" || word == "version") {
            if (i + 2 >= n) throw GraphicsException(lang::Format(kEOF, line(i)));
            const std::string& argument = m_tokens[i + 2];
            // The line is recorded in the innermost open scope. It applies to shaders compiled
            // later in that scope and in the scopes nested inside it.
            m_scopes.back().push_back("#" + word + " " + argument);
            // This define also gives the shader a zero TEX0_OFFSET vector.
            if (argument == "ENABLE_MOVEUV")
                m_shader->setVector("TEX0_OFFSET", math::float4(0, 0, 0, 0));
            return i + 3;
        }
        if (word == "ifdef") {
            if (i + 2 >= n) throw GraphicsException(lang::Format(kEOF, line(i)));
            // When the name is defined, reading continues inside the branch. Otherwise it resumes
            // after the matching else or endif.
            return defined(m_tokens[i + 2]) ? i + 3 : skip(i + 3, true);
        }
        // An else is reached only while taking the if branch, so the else branch is skipped up to
        // its endif.
        if (word == "else") return skip(i + 2, false);
        // An endif just closes the branch; nothing is checked against an open ifdef.
        if (word == "endif") return i + 2;
        throw GraphicsException(lang::Format("Line {0}: Unsupported pre-prosessor directive {1}",
                                             line(i), shown(word)));
    }
};

}  // namespace

// The top file gets no prefixed lines, so its own #define lines are only seen by the parser.
void GL_EffectParser::readEffect(GL_Context* context, const std::string& name,
                                 const std::string& filePath, GL_Shader* shader) {
    try {
        std::vector<char> text;
        loadAndPreProcess(filePath, std::vector<std::string>(), text);
        std::vector<std::string> tokens;
        std::vector<int> lines;
        tokenize(text.data(), tokens, lines);
        parse(context, filePath, tokens, lines, shader);
    } catch (const lang::Exception& e) {
        // A failed read leaves the shader reset rather than half built.
        shader->reset();
        throw GraphicsException(
            lang::Format("Error in effect: {0}\n\n{1}", filePath, std::string(e.what())));
    }
    // The name and path are set only after a successful read.
    shader->setName(name);
    shader->setFilePath(filePath);
}

void GL_EffectParser::loadAndPreProcess(const std::string& path,
                                        const std::vector<std::string>& lines,
                                        std::vector<char>& text) {
    // Each prefixed line is followed by a newline, then the file's text follows.
    text.clear();
    for (const std::string& line : lines) {
        text.insert(text.end(), line.begin(), line.end());
        text.push_back('\n');
    }
    std::vector<char> file;
    loadFileContent(path, file);
    text.insert(text.end(), file.begin(), file.end());
    // The file normally brings its own zero byte. One is added only when the text has none, which
    // includes the case of an empty file with no lines.
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    // Includes are spliced after the prefix lines, so included text appears where the #include
    // stood in the file.
    parseIncludes(text, path);
}

void GL_EffectParser::tokenize(char* text, std::vector<std::string>& tokens,
                               std::vector<int>& lines) {
    // lines[k] holds the line number of tokens[k]. Line numbers count newlines seen so far,
    // starting at 1.
    int line = 1;
    for (const char* p = text; *p;) {
        const char c = *p;
        if (c == '\n') {
            ++line;
            ++p;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++p;
        } else if (isSeparator(c)) {
            tokens.emplace_back(1, c);
            lines.push_back(line);
            ++p;
        } else {
            const char* start = p;
            while (*p && !isSeparator(*p)) ++p;
            tokens.emplace_back(start, p);
            lines.push_back(line);
        }
    }
}

void GL_EffectParser::parse(GL_Context*, const std::string& filePath,
                            std::vector<std::string>& tokens, std::vector<int>& lines,
                            GL_Shader* shader) {
    Parse(*this, m_compiler, filePath, tokens, lines, shader).run();
}

// Finds the first "#include" anywhere in the text, even mid-line, and takes the name between the
// first pair of quotes on the same line. Returns 0 when there is none. begin and end span the
// directive up to the line end, not including the newline.
int GL_EffectParser::findIncludeFilename(const char* text, std::string& name, const char*& begin,
                                         const char*& end) {
    const char* directive = std::strstr(text, "#include");
    if (!directive) return 0;
    const char* after = directive + 8;
    const char* lineEnd = after + std::strcspn(after, "\n\r");
    const char* open = std::strchr(after, '"');
    const char* close = open && open < lineEnd ? std::strchr(open + 1, '"') : nullptr;
    if (!close || close >= lineEnd)
        throw GraphicsException(lang::Format("File {0}: Malformed #include!", shown(name)));
    name.assign(open + 1, close);
    begin = directive;
    end = lineEnd;
    return 1;
}

// Each search starts again at the beginning of the text, so includes brought in by an included
// file are expanded too. Every name is resolved in the top file's folder. The list starts with the
// top file's own name, so a file that includes itself throws. Names are compared exactly as
// written, and any repeat, not only a real cycle, is refused.
void GL_EffectParser::parseIncludes(std::vector<char>& text, const std::string& path) {
    const io::PathName file(path);
    const std::string folder = file.parent().path();
    std::vector<std::string> included(1, file.filename());
    std::string name;
    const char* begin = nullptr;
    const char* end = nullptr;
    while (findIncludeFilename(text.data(), name, begin, end)) {
        for (const std::string& seen : included)
            if (seen == name)
                throw GraphicsException(lang::Format(
                    "File {0} contains cyclic dependencies ({1}) which are not supported!", path,
                    shown(name)));
        if (!isFileName(name))
            throw GraphicsException(lang::Format(
                "File {0}: Malformed #include! \"{1}\" is not a file name", path, shown(name)));
        included.push_back(name);
        // Offsets are taken before the vector changes, because erase and insert invalidate begin
        // and end.
        const size_t from = static_cast<size_t>(begin - text.data());
        const size_t to = static_cast<size_t>(end - text.data());
        std::vector<char> content;
        loadFileContent(io::PathName(folder, name).path(), content);
        // The included file's zero byte is dropped, so the text keeps a single terminator at its
        // end.
        if (!content.empty() && content.back() == '\0') content.pop_back();
        // The newline after the directive stays, so the lines that follow keep their line breaks.
        text.erase(text.begin() + static_cast<std::ptrdiff_t>(from),
                   text.begin() + static_cast<std::ptrdiff_t>(to));
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(from), content.begin(),
                    content.end());
    }
}

}  // namespace gles2
}  // namespace gr
