// Resource files of every kind the registry reads from its chunks (sprite
// sheets, composite sprite sets, text files): any bytes either read or throw
// io::IOException, and nothing is allocated beyond what the bytes can hold.

#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include <gr/Context.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <io/detail.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A context that makes nothing: sheets read their records and get no image.
class NullContext : public gr::Context {
public:
    NullContext() : gr::Context(64, 64, ORIENTATION_PORTRAIT) {}
    ~NullContext() override { release2D(); }
    gr::Shader* createShader(const std::string&, int) override { return nullptr; }
    gr::Texture* createTexture(const std::string&) override { return nullptr; }
    gr::Texture* createTexture(int, int, int, const gr::SurfaceFormat&, int) override {
        return nullptr;
    }
    gr::Image* createImage(io::InputStream&, const std::string&) override { return nullptr; }
    gr::Image* createImage(int, int, int, const gr::SurfaceFormat&, int) override {
        return nullptr;
    }
    gr::Primitive* createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int,
                                   int) override {
        return nullptr;
    }
    gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int,
                                       int) override {
        return nullptr;
    }
    PlatformType platform() const override { return PLATFORM_GLES1; }
    void present() override {}
    void clear(unsigned, bool, bool, bool) override {}
    void capture(const std::string&) override {}
    void capture(io::OutputStream&, io::FileFormat) override {}
    gr::Image* capture(gr::Image* image) override { return image; }
};

// Every part name resolves, so that whole composite records are read.
class AnySprite : public game::SpriteProvider {
public:
    AnySprite() : m_sprite(new game::Sprite(nullptr, "any", 0, 0, 4, 4, 1, 1)) {}
    game::Sprite* getSprite(const std::string&) override { return m_sprite.ptr(); }

private:
    lang::Ptr<game::Sprite> m_sprite;
};

// A private bundle folder, removed at exit; plain chars outlive every
// destructor that exit runs.
char s_bundle[] = "/tmp/game-chunk-fuzz-XXXXXX";
char s_file[sizeof s_bundle + 8];

const char* file() {
    static const bool made = [] {
        if (!mkdtemp(s_bundle)) std::abort();
        std::snprintf(s_file, sizeof s_file, "%s/f.res", s_bundle);
        io::detail::setBundlePath(s_bundle);
        std::atexit([] {
            std::remove(s_file);
            std::remove(s_bundle);
        });
        return true;
    }();
    (void)made;
    return s_file;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFile(file(), data, size);
    static NullContext context;
    try {
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, "f.res");
        // Each record took at least 14 bytes of the file.
        if (sheet->getSprites().size() * 14 > size) __builtin_trap();
    } catch (const io::IOException&) {
    }
    try {
        AnySprite provider;
        io::ByteArrayInputStream in(data, static_cast<int>(size));
        lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &provider);
        size_t parts = 0;
        for (const auto& entry : set->getCompoSprites()) parts += entry.second->getSpriteCount();
        if (parts * 6 > size) __builtin_trap();
    } catch (const io::IOException&) {
    }
    try {
        lang::Ptr<game::TextGroupSet> texts = new game::TextGroupSet("f.res");
        texts->loadLocaleCodes();
        const std::vector<std::string> codes = texts->getLocaleCodes();
        for (const std::string& code : codes) texts->loadTextGroup(code);
        texts->releaseTextGroup("ALL");
        texts->loadTextGroup("ALL");
    } catch (const io::IOException&) {
    }
    return 0;
}
