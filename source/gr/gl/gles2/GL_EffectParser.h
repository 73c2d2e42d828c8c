#pragma once

#include "GL_EffectCompiler.h"

#include <string>
#include <vector>

namespace gr {
namespace gles2 {

class GL_Context;
class GL_Shader;

// Reads an effect file into a GL_Shader: resolves its includes, cuts it into
// tokens and walks them through file, technique and pass level, with define,
// pragma and version lines scoped per technique and pass and handed to the
// GLSL sources of the passes after them, ifdef/else/endif skipping, pass
// keys into the passes' render state, and one program linked per pass.
class GL_EffectParser {
public:
    explicit GL_EffectParser(GL_EffectCompiler& compiler = GL_EffectCompiler::standard())
        : m_compiler(compiler) {}

    // The effect file at filePath into shader, which then gets the name and
    // the path. Every failure is a gr::GraphicsException "Error in effect:
    // {0}\n\n{1}" with the path and the cause; the shader is left with no
    // techniques and disabled.
    void readEffect(GL_Context* context, const std::string& name, const std::string& filePath,
                    GL_Shader* shader);

    // The file's text with the lines in front, each followed by a line
    // break, and its includes resolved; ends with a zero byte.
    void loadAndPreProcess(const std::string& path, const std::vector<std::string>& lines,
                           std::vector<char>& text);
    // Cuts the zero-terminated text at blanks and at "#", ";", "=", "{" and
    // "}", which are tokens of their own; lines gets the line (from 1) on
    // which each token starts.
    static void tokenize(char* text, std::vector<std::string>& tokens, std::vector<int>& lines);
    void parse(GL_Context* context, const std::string& filePath, std::vector<std::string>& tokens,
               std::vector<int>& lines, GL_Shader* shader);
    // Finds the first "#include" of the text: the name between its quotes,
    // and the directive from its "#" to the end of its line. 1 when found,
    // else 0. A quote missing on the line throws "File {0}: Malformed
    // #include!" with name as it was given (the include resolved before).
    static int findIncludeFilename(const char* text, std::string& name, const char*& begin,
                                   const char*& end);
    // Replaces each include by the named file from the folder of path, until
    // none is left; a file included twice throws.
    void parseIncludes(std::vector<char>& text, const std::string& path);
    void loadFileContent(const std::string& path, std::vector<char>& text) {
        m_compiler.loadFileContent(path, text);
    }

private:
    GL_EffectCompiler& m_compiler;
};

}  // namespace gles2
}  // namespace gr
